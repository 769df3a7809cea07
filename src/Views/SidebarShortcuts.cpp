/*
 * Shows the session's shortcuts in a scrolling list: pills that run them, or, while editing_ is
 * set, rows with a remove button, followed by an add form and a reset link. The callback given to
 * ActiveSessionFollower subscribes to a session's shortcutsChanged and fills the list; from then
 * on that signal leads to rebuildRows, which makes the rows anew. Clicks and the form change the
 * session, not the rows. Row parts register a recolouring step with inks_, so a new theme reaches
 * them without a rebuild.
 */
#include "Views/SidebarShortcuts.h"

#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Services/Text.h"
#include "Views/ActiveSessionFollower.h"
#include "Views/ColorOpacity.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainSymbolButton.h"
#include "Views/PlainTextButton.h"
#include "Views/SidebarHover.h"
#include "Views/SidebarPill.h"
#include "Views/SidebarStyle.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WidgetColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

// rebuildRows gives this name to the buttons and removeButtons finds them by it, so both must use
// the same text.
const char *const kRemoveButtonName = "removeShortcut";

// The id is written without braces and with its letters in capitals, so one beginning ab12 gives
// "sc.AB12" and so on. The hover compares ids exactly, so the form must not vary between callers.
QString hoverIDOf(const Shortcut &shortcut) {
    return QStringLiteral("sc.") + shortcut.id.toString(QUuid::WithoutBraces).toUpper();
}

// HexArgb writes the alpha too; the plain name of a colour leaves it out, and a translucent fill
// would come out solid.
QString fieldStyle(const SidebarStyle &style) {
    return QStringLiteral(
               "QLineEdit { border: none; border-radius: 7px; padding: 5px 8px; background: %1; color: %2; }")
        .arg(style.hoverFill.name(QColor::HexArgb), style.text.name(QColor::HexArgb));
}

} // namespace

SidebarShortcuts::SidebarShortcuts(SessionStore &store, SidebarHover &hover, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), hover_(hover), theme_(theme) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *header = makeHeader();
    column->addWidget(header);

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(10, 0, 10, 0);
    list->setSpacing(3);
    // The rows have a host and layout of their own, so rebuildRows can empty that layout without
    // touching the form and the link below it.
    rowsHost_ = new QWidget(content);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(3);
    list->addWidget(rowsHost_);
    // makeAddForm takes its parent from rowsHost_, which therefore has to exist by now.
    list->addWidget(makeAddForm());
    resetLink_ = new PlainTextButton({}, content);
    resetLink_->setCursor(Qt::PointingHandCursor);
    resetLink_->setFocusPolicy(Qt::NoFocus);
    resetLink_->setContentsMargins(10, 4, 10, 4);
    connect(resetLink_, &QAbstractButton::clicked, this, [this] {
        // The session is looked up at the click, so the reset goes to the one being followed then.
        if (TerminalViewModel *vm = session()) {
            vm->setShortcuts(Shortcut::defaults());
        }
    });
    list->addWidget(resetLink_, 0, Qt::AlignLeft);
    list->addStretch(1);
    scroll_ = makePlainScrollArea(content, this);
    // The callback measures afresh at each call and gives rectangles in the coordinates of
    // content, top to bottom: the rows, then the form and the link where they are shown.
    keepRowsWhole(scroll_, [this, content] {
        QList<QRect> rows;
        for (QWidget *row : this->rows()) {
            // isHidden looks at the row's own state. isVisible would also be false while a parent
            // is not on screen, and the list of rows would come out empty.
            if (!row->isHidden()) {
                rows.append(QRect(row->mapTo(content, QPoint(0, 0)), row->size()));
            }
        }
        for (QWidget *after : {addForm_, static_cast<QWidget *>(resetLink_)}) {
            if (!after->isHidden()) {
                rows.append(QRect(after->mapTo(content, QPoint(0, 0)), after->size()));
            }
        }
        return rows;
    });
    // The scroll area fills what it holds with the window colour; the
    // sidebar's own background must show through the list.
    content->setAutoFillBackground(false);
    // The keyboard stays with the terminal; only a click puts it in a field.
    scroll_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(scroll_, 1);
    // The shortcuts take what height the sidebar has left, down to their
    // header and one row: they ask for nothing more, so every other part of
    // the sidebar keeps its own height first.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    setMinimumHeight(header->sizeHint().height() + kSmallestListHeight);

    // Comes after the header, the form and the link, because the callback runs rebuildRows, which
    // needs the rows' layout and the reset link.
    follower_ = new ActiveSessionFollower(
        store_,
        [this](TerminalViewModel &vm) {
            QList<QMetaObject::Connection> connections;
            connections << connect(&vm, &TerminalViewModel::shortcutsChanged, this, &SidebarShortcuts::rebuildRows);
            // The subscription only tells of later changes, so the rows for the list this session
            // already has are built here.
            rebuildRows();
            return connections;
        },
        this);
    applyTheme();
    // The toggle was made with an invalid colour and the form is not hidden yet; this call settles
    // both.
    setEditing(false);
}

TerminalViewModel *SidebarShortcuts::session() const {
    // Before follower_ is set, for instance in a callback from the follower's own constructor, the
    // store is asked instead.
    return follower_ != nullptr ? follower_->session() : store_.active();
}

QWidget *SidebarShortcuts::makeHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 0, 18, 6);
    row->setSpacing(4);
    title_ = new QLabel(tr("SHORTCUTS"), header);
    title_->setObjectName(QStringLiteral("sidebarCaption"));
    QFont titleFont = SidebarStyle::font(9, QFont::Black);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title_->setFont(titleFont);
    row->addWidget(title_);
    row->addStretch(1);
    editToggle_ = new PlainSymbolButton(QStringLiteral("pencil"), 11, QColor(), tr("Edit shortcuts"), header);
    editToggle_->setFixedSize(22, 22);
    editToggle_->setFocusPolicy(Qt::NoFocus);
    // The flag is read at the click, so one connection serves for both starting and ending the
    // editing.
    connect(editToggle_, &QAbstractButton::clicked, this, [this] { setEditing(!editing_); });
    row->addWidget(editToggle_);
    return header;
}

QWidget *SidebarShortcuts::makeAddForm() {
    addForm_ = new QWidget(rowsHost_->parentWidget());
    auto *form = new QVBoxLayout(addForm_);
    form->setContentsMargins(6, 4, 6, 4);
    form->setSpacing(4);
    labelField_ = new QLineEdit(addForm_);
    labelField_->setPlaceholderText(tr("Label"));
    labelField_->setFont(SidebarStyle::font(11));
    labelField_->setFocusPolicy(Qt::ClickFocus);
    form->addWidget(labelField_);
    auto *commandRow = new QHBoxLayout;
    commandRow->setSpacing(6);
    commandField_ = new QLineEdit(addForm_);
    commandField_->setPlaceholderText(tr("command"));
    commandField_->setFont(UIFont::monospaced(11));
    commandField_->setFocusPolicy(Qt::ClickFocus);
    commandRow->addWidget(commandField_, 1);
    addButton_ = new PlainSymbolButton(QStringLiteral("plus.circle.fill"), 14, theme_.color(ThemeColor::green),
                                       QString(), addForm_);
    addButton_->setFocusPolicy(Qt::NoFocus);
    commandRow->addWidget(addButton_);
    form->addLayout(commandRow);

    // Return in the label field does nothing; in the command field it adds,
    // as the button does (the session refuses blank texts itself).
    connect(commandField_, &QLineEdit::returnPressed, this, &SidebarShortcuts::addFromFields);
    connect(addButton_, &QAbstractButton::clicked, this, &SidebarShortcuts::addFromFields);
    connect(labelField_, &QLineEdit::textChanged, this, &SidebarShortcuts::updateAddButton);
    connect(commandField_, &QLineEdit::textChanged, this, &SidebarShortcuts::updateAddButton);
    updateAddButton();
    return addForm_;
}

// The button and Return both end here. The fields are cleared even when there is no session, and
// clearing a filled field emits textChanged, so updateAddButton turns the button off again.
void SidebarShortcuts::addFromFields() {
    if (TerminalViewModel *vm = session()) {
        vm->addShortcut(labelField_->text(), commandField_->text(), QStringLiteral("terminal"));
    }
    labelField_->clear();
    commandField_->clear();
}

void SidebarShortcuts::updateAddButton() {
    // Both texts need something besides spaces and tabs: a label of two spaces with the command
    // "ls" leaves the button off. This governs the button alone; Return calls addFromFields
    // without asking it.
    addButton_->setEnabled(!text::trimmedSpacesAndTabs(labelField_->text()).isEmpty() &&
                           !text::trimmedSpacesAndTabs(commandField_->text()).isEmpty());
}

void SidebarShortcuts::setEditing(bool editing) {
    // Rows are built differently in the two modes, so a real flip rebuilds them, after editing_ is
    // set because rebuildRows reads it. rebuildRows ends by updating the reset link, so the other
    // branch has only that left to do.
    const bool changed = editing != editing_;
    editing_ = editing;
    const SidebarStyle style(theme_);
    editToggle_->setSymbol(editing_ ? QStringLiteral("checkmark") : QStringLiteral("pencil"),
                           editing_ ? style.text : style.muted, editing_ ? tr("Done editing") : tr("Edit shortcuts"));
    addForm_->setVisible(editing_);
    if (changed) {
        rebuildRows();
    } else {
        updateResetLink();
    }
}

void SidebarShortcuts::updateResetLink() {
    const TerminalViewModel *vm = session();
    // Whole records, ids included: a list saved in an earlier run differs
    // from this run's defaults even when the texts match.
    resetLink_->setVisible(editing_ && vm != nullptr && vm->shortcuts() != Shortcut::defaults());
}

void SidebarShortcuts::rebuildRows() {
    // Later, not now: the change may come from a row's own button.
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        // Relies on this layout holding nothing but widgets: for a spacer or a nested layout
        // widget() would be null. Hiding clears the old row away before its deferred deletion.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    if (TerminalViewModel *vm = session()) {
        for (const Shortcut &shortcut : vm->shortcuts()) {
            if (!editing_) {
                // A shortcut is run, not selected, so the pill never takes the active fill.
                auto *pill = new SidebarPill(hoverIDOf(shortcut), shortcut.icon, shortcut.label, false, hover_, theme_,
                                             rowsHost_);
                pill->setObjectName(QStringLiteral("shortcutRow"));
                inks_.add(pill, theme_, [pill](const Theme &now) { pill->setTheme(now); });
                // The click may come when the session is already gone; the guarded pointer is then
                // null and nothing happens. The shortcut is captured as a copy, so it does not
                // depend on the session's list.
                QPointer<TerminalViewModel> target(vm);
                connect(pill, &QAbstractButton::clicked, this, [target, shortcut] {
                    if (target) {
                        target->runShortcut(shortcut);
                    }
                });
                rowsLayout_->addWidget(pill);
                continue;
            }
            auto *row = new QWidget(rowsHost_);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(10, 7, 10, 7);
            line->setSpacing(9);
            auto *remove = new PlainSymbolButton(QStringLiteral("minus.circle.fill"), 12, QColor(),
                                                 tr("Remove ") + shortcut.label, row);
            // The button is made with an invalid colour and takes its red from this step. Symbol
            // and tooltip are read back from the button, so the step changes the colour alone.
            inks_.add(remove, theme_, [remove](const Theme &now) {
                remove->setSymbol(remove->symbol(), withOpacity(now.color(ThemeColor::red), 0.85), remove->toolTip());
            });
            remove->setObjectName(QLatin1String(kRemoveButtonName));
            remove->setFocusPolicy(Qt::NoFocus);
            QPointer<TerminalViewModel> target(vm);
            connect(remove, &QAbstractButton::clicked, this, [target, shortcut] {
                if (target) {
                    target->removeShortcut(shortcut);
                }
            });
            line->addWidget(remove);
            auto *icon = new SymbolLabel(shortcut.icon, 11, QColor(), row);
            inks_.add(icon, theme_, [icon](const Theme &now) { icon->setTint(SidebarStyle(now).text); });
            icon->setFixedWidth(16);
            line->addWidget(icon);
            QLabel *label = WidgetColors::label(shortcut.label, SidebarStyle::font(12.5, QFont::Medium), QColor(), row);
            inks_.add(label, theme_,
                      [label](const Theme &now) { WidgetColors::setInk(label, SidebarStyle(now).text); });
            // The label takes the spare width, which keeps the button and the icon at the leading
            // end.
            line->addWidget(label, 1);
            rowsLayout_->addWidget(row);
        }
    }
    // Runs without a session too: the list is empty then and the link is hidden.
    updateResetLink();
}

QAbstractButton *SidebarShortcuts::editToggle() const {
    return editToggle_;
}

QAbstractButton *SidebarShortcuts::addButton() const {
    return addButton_;
}

// Goes by the layout and not by the host's children: replaced rows remain children until their
// deferred deletion, but have already left the layout.
QList<QWidget *> SidebarShortcuts::rows() const {
    QList<QWidget *> result;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        result.append(rowsLayout_->itemAt(i)->widget());
    }
    return result;
}

QList<QAbstractButton *> SidebarShortcuts::removeButtons() const {
    QList<QAbstractButton *> result;
    for (QWidget *row : rows()) {
        // Pills hold no button of this name, so the result is empty outside editing.
        if (auto *button = row->findChild<QAbstractButton *>(QLatin1String(kRemoveButtonName))) {
            result.append(button);
        }
    }
    return result;
}

void SidebarShortcuts::setTheme(const Theme &theme) {
    if (!(theme == theme_)) {
        theme_ = theme;
        applyTheme();
        // Called with the flag it already has, which recolours the toggle's symbol without
        // rebuilding the rows. theme_ is set before this, since setEditing takes its colours from
        // it.
        setEditing(editing_);
        inks_.repaint(theme_);
    }
}

void SidebarShortcuts::applyTheme() {
    const SidebarStyle style(theme_);
    WidgetColors::setReadableInk(title_, style.mutedText);
    editToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 6px; background: %1; padding: 0px; }")
            .arg(style.separator.name(QColor::HexArgb)));
    labelField_->setStyleSheet(fieldStyle(style));
    commandField_->setStyleSheet(fieldStyle(style));
    addButton_->setSymbol(QStringLiteral("plus.circle.fill"), theme_.color(ThemeColor::green), QString());
    // The cast holds because the constructor makes resetLink_ as a PlainTextButton. The link is
    // created without text and gets its words here, so this must run once even if the theme never
    // changes.
    static_cast<PlainTextButton *>(resetLink_)
        ->setRuns({{tr("Reset to defaults"), SidebarStyle::font(9.5), style.mutedText.ink}});
    WidgetColors::setReadableInk(resetLink_, style.mutedText);
}

} // namespace korvane
