/*
 * Lines up the controls of the window's top bar in one row and passes theme changes on to them.
 * The bar keeps neither the store nor the theme: both go straight to the children.
 */
#include "Views/TopBar.h"

#include "Models/BuiltScreens.h"
#include "Views/DeviceLaunchMenu.h"
#include "Views/NavButtons.h"
#include "Views/SearchBarPill.h"
#include "Views/SessionStoreStageHub.h"
#include "Views/SplitLayoutPicker.h"

#include <QHBoxLayout>

namespace korvane {

TopBar::TopBar(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), nav_(new NavButtons(store, theme, this)), search_(new SearchBarPill(store, theme, this)),
      picker_(new SplitLayoutPicker(*new SessionStoreStageHub(store, this), this)),
      devices_(new DeviceLaunchMenu(store, theme, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(nav_, 0, Qt::AlignVCenter);
    row->addWidget(search_, 0, Qt::AlignVCenter);
    row->addWidget(picker_, 0, Qt::AlignVCenter);
    row->addWidget(devices_, 0, Qt::AlignVCenter);
    // The pill opens the search palette; it shows only where that exists.
    search_->setVisible(BuiltScreens::contains(AppScreen::searchPalette));
}

void TopBar::setTheme(const Theme &theme) {
    nav_->setTheme(theme);
    search_->setTheme(theme);
    devices_->setTheme(theme);
}

} // namespace korvane
