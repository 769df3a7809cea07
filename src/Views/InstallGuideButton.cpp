/*
 * Builds a push button around a provider's guide address. The address is parsed once, at
 * construction, and the result decides both whether the button is enabled and whether a click is
 * connected to the desktop's URL handler.
 */
#include "Views/InstallGuideButton.h"

#include "Views/IconRegistry.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QDesktopServices>
#include <QUrl>

namespace korvane {

InstallGuideButton::InstallGuideButton(const CLIProvider &provider, const QColor &ink,
                                       const std::optional<QColor> &prominentTint, QWidget *parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("installGuide"));
    setAutoDefault(false);
    setFont(UIFont::system(11));
    setText(QStringLiteral("Install Guide"));
    // The icon matches the text: white on the filled form, the given ink on the other.
    const QColor textColor = prominentTint ? QColor(Qt::white) : ink;
    setIcon(IconRegistry::icon(QStringLiteral("arrow.up.right.square"), textColor));
    if (prominentTint) {
        WidgetColors::setProminent(this, *prominentTint);
    } else {
        WidgetColors::setInk(this, ink);
    }
    const std::optional<QUrl> url = guideURL(provider);
    setEnabled(url.has_value());
    if (url) {
        connect(this, &QPushButton::clicked, this, [url = *url] { QDesktopServices::openUrl(url); });
    }
}

std::optional<QUrl> InstallGuideButton::guideURL(const CLIProvider &provider) {
    const QUrl url(provider.docsURL, QUrl::StrictMode);
    // An address without a scheme parses as relative, and would not tell the desktop which program
    // should open it.
    if (!url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    return url;
}

} // namespace korvane
