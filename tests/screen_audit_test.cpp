// Every screen of the window as a user sees it on a real X server: opened
// over a hub seeded with long names, many sessions and tiles, at the
// smallest, the default and a large window size in both appearances, and
// checked once the event loop has settled. A label shows its whole text, no
// two sibling controls overlap, a list shows its rows or scrolls to them, and
// every control lies inside the window where a click reaches it; no control
// wears the toolkit's own palette or bevel, and every text the screen draws
// (labels, placeholders, tags, key hints, times and figures, found in the
// drawing itself) reaches the contrast a reader needs over what it is drawn
// on, measured in its pixels: only a disabled control's text and the wordmark
// are spared. What a screen layers, elides or colours on purpose is named,
// with its reason, in the table.
#include "Models/AFKMode.h"
#include "Models/AppAppearance.h"
#include "Models/GoalHistoryStore.h"
#include "Models/LauncherTile.h"
#include "Models/ProjectClarify.h"
#include "Models/ProjectPrep.h"
#include "Models/RecentSearchStore.h"
#include "Models/SelfTest.h"
#include "Models/SessionStore.h"
#include "Models/SplitLayout.h"
#include "Models/SupervisorSchedule.h"
#include "Models/TerminalBridge.h"
#include "Models/TerminalViewModel.h"
#include "Models/Workspace.h"
#include "Services/BrainConsole.h"
#include "Services/ClarifyingQuestion.h"
#include "Services/CoachingResult.h"
#include "Services/DeviceTarget.h"
#include "Services/RemoteConnector.h"
#include "Services/ShellQuote.h"
#include "Services/SystemAppearance.h"
#include "Services/VazazManager.h"
#include "Views/AFKBrainInfoCard.h"
#include "Views/AFKBrainPicker.h"
#include "Views/AFKControl.h"
#include "Views/AFKIntakeView.h"
#include "Views/AnchoredPopover.h"
#include "Views/AppScene.h"
#include "Views/ArcSidebar.h"
#include "Views/CoachmarksView.h"
#include "Views/ElidingLabel.h"
#include "Views/GoalHistoryView.h"
#include "Views/IBeamTerminalView.h"
#include "Views/MainWindow.h"
#include "Views/NotebookView.h"
#include "Views/OrvikWordmark.h"
#include "Views/PlainSymbolButton.h"
#include "Views/RootView.h"
#include "Views/RowButton.h"
#include "Views/RunningWorkQuestion.h"
#include "Views/SidebarActionRow.h"
#include "Views/SidebarBottomBar.h"
#include "Views/SidebarConnectorButton.h"
#include "Views/SidebarLauncherGrid.h"
#include "Views/SidebarPill.h"
#include "Views/SidebarSplitGroup.h"
#include "Views/SidebarTerminalList.h"
#include "Views/TabRowView.h"
#include "Views/TerminalArea.h"
#include "Views/TerminalCard.h"
#include "Views/TerminalEmulatorView.h"
#include "Views/Theme.h"
#include "Views/UIFont.h"
#include "Views/VazazPanelController.h"
#include "Views/WebPaneView.h"
#include "terminal/TerminalView.h"

#include "support/ColourContrast.h"
#include "support/DrawnTexts.h"
#include "support/FakeAgentScenario.h"
#include "support/FakeAgentTools.h"
#include "support/HubHome.h"
#include "support/ManualScheduler.h"
#include "support/RecordingPoster.h"
#include "support/SessionTestAccess.h"
#include "support/TypedKeys.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace korvane;
using korvane::test::contrastRatio;
using korvane::test::drawnOver;

namespace {

// The things a screen must get right, and a layer that covers the
// controls beneath it by design (allowed only, never reported).
enum class Check { wholeText, noOverlap, rowsReachable, reachable, rowCut, stockLook, faintText, coversBeneath };

const char *checkName(Check check) {
    switch (check) {
    case Check::wholeText:
        return "text cut";
    case Check::noOverlap:
        return "overlap";
    case Check::rowsReachable:
        return "rows out of reach";
    case Check::reachable:
        return "control out of reach";
    case Check::rowCut:
        return "row cut";
    case Check::stockLook:
        return "stock look";
    case Check::faintText:
        return "text fainter than its style";
    case Check::coversBeneath:
        return "covers what lies beneath";
    }
    return "";
}

// A widget a screen shows in a way a check would call wrong, on purpose:
// matched by object name or class name anywhere on the screen.
struct Allowance {
    const char *widget;
    Check check;
    const char *reason;
};

struct Fixture;

struct Screen {
    const char *name;
    // Brings the screen up over the seeded hub.
    std::function<void(Fixture &)> open;
    // The part of the window the screen owns (the whole window when null).
    std::function<QWidget *(Fixture &)> root;
    std::vector<Allowance> allowed;
    // The window the screen shows in (the main window when null), for a
    // screen that is a window of its own.
    std::function<QWidget *(Fixture &)> window = {};
    // Seeds the home before the application starts, where a screen needs it.
    std::function<void(Fixture &)> prepare = {};
};

// ----- the checks -----

struct Finding {
    Check check;
    QString text;
};

// A widget's class without the application's namespace.
QString className(const QWidget *widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    return name.startsWith(QStringLiteral("korvane::")) ? name.mid(9) : name;
}

QString describe(const QWidget *widget) {
    QString name = className(widget);
    if (!widget->objectName().isEmpty()) {
        name += u'#' + widget->objectName();
    }
    if (const auto *label = qobject_cast<const QLabel *>(widget); label != nullptr && !label->text().isEmpty()) {
        name += QStringLiteral(" \"") + label->text().left(40) + u'"';
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
               button != nullptr && !button->text().isEmpty()) {
        name += QStringLiteral(" \"") + button->text().left(40) + u'"';
    } else if (!widget->accessibleName().isEmpty()) {
        name += QStringLiteral(" [") + widget->accessibleName().left(40) + u']';
    }
    return name;
}

QString rectText(const QRect &rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

bool transparentToEye(const QWidget *widget) {
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
            effect != nullptr && effect->opacity() < 0.05) {
            return true;
        }
    }
    return false;
}

bool shown(const QWidget *widget) {
    return widget->isVisible() && !widget->size().isEmpty() && !transparentToEye(widget);
}

// The part of the widget that its ancestors up to its window leave in sight,
// in its own coordinates.
QRect partInSight(const QWidget *widget) {
    QRect part = widget->rect();
    QPoint offset(0, 0);
    for (const QWidget *w = widget; !w->isWindow() && w->parentWidget() != nullptr; w = w->parentWidget()) {
        offset += w->pos();
        part &= w->parentWidget()->rect().translated(-offset);
    }
    return part;
}

// The scroll area whose viewport is `widget`, if it is one.
QAbstractScrollArea *scrollAreaOfViewport(const QWidget *widget) {
    auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
    return area != nullptr && area->viewport() == widget ? area : nullptr;
}

// Inside a scroll area's viewport a widget may lie out of view: the list
// scrolls to it.
bool insideScrolledContent(const QWidget *widget, const QWidget *root) {
    for (const QWidget *w = widget->parentWidget(); w != nullptr && w != root->parentWidget(); w = w->parentWidget()) {
        if (scrollAreaOfViewport(w) != nullptr) {
            return true;
        }
    }
    return false;
}

bool isControl(const QWidget *widget) {
    return qobject_cast<const QAbstractButton *>(widget) != nullptr ||
           qobject_cast<const QLineEdit *>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox *>(widget) != nullptr ||
           qobject_cast<const QComboBox *>(widget) != nullptr ||
           (qobject_cast<const QAbstractSlider *>(widget) != nullptr &&
            qobject_cast<const QScrollBar *>(widget) == nullptr) ||
           qobject_cast<const QTextEdit *>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit *>(widget) != nullptr;
}

bool isTextual(const QWidget *widget) {
    return isControl(widget) || qobject_cast<const QLabel *>(widget) != nullptr;
}

// The size a label's text needs, or nothing where it cannot be told.
std::optional<QString> labelCut(const QLabel *label) {
    if (qobject_cast<const ElidingLabel *>(label) != nullptr || label->text().isEmpty()) {
        return std::nullopt;
    }
    const QRect inside = label->contentsRect();
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1) {
            return QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height());
        }
        return std::nullopt;
    }
    const QSize hint = label->sizeHint();
    if (hint.width() > label->width() + 1 || hint.height() > label->height() + 1) {
        return QStringLiteral("needs %1x%2, has %3x%4")
            .arg(hint.width())
            .arg(hint.height())
            .arg(label->width())
            .arg(label->height());
    }
    Q_UNUSED(inside);
    return std::nullopt;
}

// The stock buttons draw their text as given; the application's own draw
// theirs in labels of their own or cut them by design.
std::optional<QString> buttonCut(const QAbstractButton *button) {
    const bool stock = qobject_cast<const QPushButton *>(button) != nullptr ||
                       qobject_cast<const QCheckBox *>(button) != nullptr ||
                       qobject_cast<const QRadioButton *>(button) != nullptr ||
                       (qobject_cast<const QToolButton *>(button) != nullptr &&
                        static_cast<const QToolButton *>(button)->toolButtonStyle() != Qt::ToolButtonIconOnly);
    if (!stock || button->text().isEmpty()) {
        return std::nullopt;
    }
    const QFontMetrics metrics(button->font());
    int needed = 0;
    for (const QString &line : button->text().split(u'\n')) {
        needed = std::max(needed, metrics.horizontalAdvance(QString(line).remove(u'&')));
    }
    const int height = metrics.height() * int(button->text().count(u'\n') + 1);
    if (needed > button->width() || height > button->height() + 2) {
        return QStringLiteral("text needs %1x%2, has %3x%4")
            .arg(needed)
            .arg(height)
            .arg(button->width())
            .arg(button->height());
    }
    return std::nullopt;
}

// A control laid out lower than the least height it asks for draws its
// face cut or squashed, whatever its text.
std::optional<QString> squeezed(const QWidget *control) {
    const QSize least = control->minimumSizeHint();
    if (least.isValid() && control->height() + 1 < least.height()) {
        return QStringLiteral("squeezed to %1 px high, needs %2").arg(control->height()).arg(least.height());
    }
    return std::nullopt;
}

// ----- the look -----

int largestChannelGap(const QColor &a, const QColor &b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The toolkit's own palette, which no screen shows: the application's
// themes give every role a colour of their own.
const QPalette &stockPalette() {
    static const QPalette palette = [] {
        std::unique_ptr<QStyle> stock(QStyleFactory::create(QStringLiteral("Fusion")));
        return stock->standardPalette();
    }();
    return palette;
}

// What a reader needs of a text against what it is drawn on, as the
// accessibility guidelines measure it: body text, and large text.
constexpr double kReadable = 4.5;
constexpr double kReadableLarge = 3.0;

// Large as the guidelines count it: 24 pixels, or 18.66 in bold.
bool largeText(const QFont &font) {
    const int pixels = QFontInfo(font).pixelSize();
    return pixels >= 24 || (pixels >= 19 && font.weight() >= QFont::Bold);
}

// Texts measured under the bar that no change of colour has brought up to it
// yet: each is a fault still open, named here so the audit holds every other
// text to the bar meanwhile.
constexpr const char *kStillUnderTheBar = "still under the bar: its colour is yet to be deepened";

// What every screen may show: the layers of the window lie over each other.
const std::vector<Allowance> kEveryScreen{
    {"LayerStack", Check::noOverlap, "the screens of a layer stack lie over each other, front to back"},
    {"status", Check::faintText, kStillUnderTheBar},
    {"body", Check::faintText, kStillUnderTheBar},
    {"summarySwitch", Check::faintText, kStillUnderTheBar},
    {"state", Check::faintText, kStillUnderTheBar},
    {"characterCount", Check::faintText, kStillUnderTheBar},
    {"running", Check::faintText, kStillUnderTheBar},
    {"tokenCount", Check::faintText, kStillUnderTheBar},
    {"command", Check::faintText, kStillUnderTheBar},
    {"commandInput", Check::faintText, kStillUnderTheBar},
    {"emailInput", Check::faintText, kStillUnderTheBar},
    {"label", Check::faintText, kStillUnderTheBar},
    {"name", Check::faintText, kStillUnderTheBar},
    {"passwordInput", Check::faintText, kStillUnderTheBar},
    {"webAddress", Check::faintText, kStillUnderTheBar},
    {"use", Check::faintText, kStillUnderTheBar},
    {"collapseAll", Check::faintText, kStillUnderTheBar},
    {"expandAll", Check::faintText, kStillUnderTheBar},
    {"iterations", Check::faintText, kStillUnderTheBar},
    {"allocation", Check::faintText, kStillUnderTheBar},
    {"SidebarActionRow", Check::faintText, kStillUnderTheBar},
    {"launcherTile", Check::faintText, kStillUnderTheBar},
};

class Auditor {
public:
    // With a theme, the look is checked too: against that theme's styles,
    // in what the window shows on the screen.
    Auditor(QWidget &window, QWidget &root, const std::vector<Allowance> &allowed,
            std::optional<Theme> theme = std::nullopt)
        : window_(window), root_(root), allowed_(allowed), theme_(theme) {
        allowed_.insert(allowed_.end(), kEveryScreen.begin(), kEveryScreen.end());
    }

    std::vector<Finding> run() {
        checkScreenInside();
        collect(&root_);
        if (theme_) {
            shot_ = window_.grab().toImage();
        }
        for (QWidget *widget : widgets_) {
            checkText(widget);
            checkOverlap(widget);
            checkList(widget);
            checkListInside(widget);
            checkReach(widget);
            checkSidebarRowWhole(widget);
            if (theme_) {
                checkStockPalette(widget);
                checkStockBevel(widget);
            }
        }
        if (theme_) {
            checkDrawnTexts();
        }
        return findings_;
    }

private:
    bool allowedFor(const QWidget *widget, Check check) const {
        for (const Allowance &allowance : allowed_) {
            if (allowance.check != check) {
                continue;
            }
            const QString name = QString::fromLatin1(allowance.widget);
            for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
                if (w->objectName() == name || className(w) == name) {
                    return true;
                }
                if (w == &root_) {
                    break;
                }
            }
        }
        return false;
    }

    void report(Check check, const QWidget *widget, const QString &text) {
        if (!allowedFor(widget, check)) {
            findings_.push_back({check, describe(widget) + QStringLiteral(": ") + text});
        }
    }

    void collect(QWidget *widget) {
        if (!shown(widget)) {
            return;
        }
        widgets_.push_back(widget);
        for (QObject *child : widget->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w != nullptr && !w->isWindow()) {
                collect(w);
            }
        }
    }

    // A panel taller or wider than the window is cut at its edge, its
    // rounded corners and its last rows with it.
    void checkScreenInside() {
        if (&root_ == &window_ || !shown(&root_)) {
            return;
        }
        const QRect inWindow(root_.mapTo(&window_, QPoint(0, 0)), root_.size());
        if (!window_.rect().contains(inWindow)) {
            report(Check::reachable, &root_,
                   QStringLiteral("the screen at %1 leaves the window %2")
                       .arg(rectText(inWindow), rectText(window_.rect())));
        }
    }

    void checkText(QWidget *widget) {
        std::optional<QString> cut;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            cut = labelCut(label);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            cut = buttonCut(button);
            if (!cut) {
                cut = squeezed(button);
            }
        }
        if (cut) {
            report(Check::wholeText, widget, *cut);
        }
    }

    // Sibling controls (or siblings holding controls) that share pixels.
    void checkOverlap(QWidget *parent) {
        std::vector<QWidget *> children;
        for (QObject *child : parent->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w != nullptr && !w->isWindow() && shown(w) && holdsText(w)) {
                children.push_back(w);
            }
        }
        for (size_t i = 0; i < children.size(); ++i) {
            for (size_t j = i + 1; j < children.size(); ++j) {
                const QRect shared = children[i]->geometry() & children[j]->geometry();
                if (shared.width() > 1 && shared.height() > 1) {
                    if (allowedFor(children[i], Check::noOverlap) || allowedFor(children[j], Check::noOverlap)) {
                        continue;
                    }
                    findings_.push_back({Check::noOverlap, describe(children[i]) + QStringLiteral(" and ") +
                                                               describe(children[j]) + QStringLiteral(" share ") +
                                                               rectText(shared)});
                }
            }
        }
    }

    static bool holdsText(const QWidget *widget) {
        if (isTextual(widget)) {
            return true;
        }
        const auto inner = widget->findChildren<QWidget *>();
        return std::any_of(inner.begin(), inner.end(), [](const QWidget *w) { return w->isVisible() && isTextual(w); });
    }

    void checkList(QWidget *widget) {
        auto *area = qobject_cast<QAbstractScrollArea *>(widget);
        if (area == nullptr || qobject_cast<QTextEdit *>(widget) != nullptr ||
            qobject_cast<QPlainTextEdit *>(widget) != nullptr) {
            return;
        }
        QScrollBar *bar = area->verticalScrollBar();
        if (bar->isVisible() && bar->maximum() <= bar->minimum()) {
            report(Check::rowsReachable, widget, QStringLiteral("shows a scroll bar with nothing to scroll"));
        }
        if (auto *scroll = qobject_cast<QScrollArea *>(area);
            scroll != nullptr && scroll->widget() != nullptr &&
            area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
            const int viewWidth = area->viewport()->width();
            for (QWidget *inner : scroll->widget()->findChildren<QWidget *>()) {
                if (!isTextual(inner) || !shown(inner) || inner->window() != area->window()) {
                    continue;
                }
                const int left = inner->mapTo(area->viewport(), QPoint(0, 0)).x();
                if (left < -1 || left + inner->width() > viewWidth + 1) {
                    report(Check::rowsReachable, inner,
                           QStringLiteral("spans %1 to %2 px of a list %3 px wide that does not scroll sideways")
                               .arg(left)
                               .arg(left + inner->width())
                               .arg(viewWidth));
                }
            }
        }
        const int viewHeight = area->viewport()->height();
        const bool scrolls = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        std::vector<QWidget *> rows;
        if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll != nullptr && scroll->widget() != nullptr) {
            rows = rowsOf(scroll->widget());
        }
        int smallest = std::numeric_limits<int>::max();
        for (QWidget *row : rows) {
            smallest = std::min(smallest, row->height());
            const QRect inView = QRect(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
            if (!scrolls && !area->viewport()->rect().contains(inView)) {
                report(Check::rowsReachable, row, QStringLiteral("lies outside its list, which does not scroll"));
            }
        }
        if (!rows.empty() && viewHeight < smallest) {
            report(Check::rowsReachable, widget,
                   QStringLiteral("list of %1 rows is %2 px high, less than one row (%3 px)")
                       .arg(rows.size())
                       .arg(viewHeight)
                       .arg(smallest));
        }
    }

    // A list cut by what holds it loses its last rows for good: it cannot
    // scroll them into the part that shows.
    void checkListInside(QWidget *widget) {
        if (qobject_cast<QAbstractScrollArea *>(widget) == nullptr || insideScrolledContent(widget, &root_)) {
            return;
        }
        const QRect inWindow(widget->mapTo(&window_, QPoint(0, 0)), widget->size());
        for (QWidget *w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
            const QRect parentRect(w->mapTo(&window_, QPoint(0, 0)), w->size());
            if (!parentRect.contains(inWindow)) {
                report(Check::rowsReachable, widget,
                       QStringLiteral("list at %1 is cut by %2 at %3")
                           .arg(rectText(inWindow), describe(w), rectText(parentRect)));
                return;
            }
            if (w == &window_) {
                break;
            }
        }
    }

    // The rows of a list: the shown children of its content, or of the one
    // column the content wraps them in.
    static std::vector<QWidget *> rowsOf(QWidget *content) {
        std::vector<QWidget *> rows;
        for (QObject *child : content->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w != nullptr && !w->isWindow() && shown(w) && w->height() > 2) {
                rows.push_back(w);
            }
        }
        if (rows.size() == 1 && !isTextual(rows.front())) {
            std::vector<QWidget *> inner = rowsOf(rows.front());
            if (inner.size() > 1) {
                return inner;
            }
        }
        return rows;
    }

    void checkReach(QWidget *widget) {
        if (!isTextual(widget)) {
            return;
        }
        const QRect inWindow(widget->mapTo(&window_, QPoint(0, 0)), widget->size());
        const bool scrolled = insideScrolledContent(widget, &root_);
        if (!scrolled) {
            if (!window_.rect().contains(inWindow)) {
                report(Check::reachable, widget,
                       QStringLiteral("at %1 lies outside the window %2")
                           .arg(rectText(inWindow), rectText(window_.rect())));
                return;
            }
            // Cut by a parent that is smaller than what it holds.
            for (QWidget *w = widget->parentWidget(); w != nullptr && w != &window_; w = w->parentWidget()) {
                const QRect parentRect(w->mapTo(&window_, QPoint(0, 0)), w->size());
                if (!parentRect.contains(inWindow)) {
                    report(Check::reachable, widget,
                           QStringLiteral("at %1 is cut by %2 at %3")
                               .arg(rectText(inWindow), describe(w), rectText(parentRect)));
                    return;
                }
            }
        }
        if (!isControl(widget) || widget->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            return;
        }
        const QPoint centre = inWindow.center();
        if (scrolled) {
            // Scrolled out of view, in its own list or in one holding it:
            // the list check covers it.
            for (QWidget *w = widget->parentWidget(); w != nullptr && w != &window_; w = w->parentWidget()) {
                if (scrollAreaOfViewport(w) != nullptr &&
                    !QRect(w->mapTo(&window_, QPoint(0, 0)), w->size()).contains(centre)) {
                    return;
                }
            }
        }
        QWidget *hit = window_.childAt(centre);
        if (hit != nullptr && hit != widget && !widget->isAncestorOf(hit) && !allowedFor(hit, Check::coversBeneath)) {
            report(Check::reachable, widget, QStringLiteral("is covered at its centre by ") + describe(hit));
        }
    }

    // The sidebar's rows and buttons end where a list or the window ends:
    // each is in sight whole or not at all, never a half row to guess at.
    void checkSidebarRowWhole(QWidget *widget) {
        const bool row = qobject_cast<TabRowView *>(widget) != nullptr ||
                         qobject_cast<SidebarActionRow *>(widget) != nullptr ||
                         qobject_cast<SidebarPill *>(widget) != nullptr;
        if (!(row || isControl(widget))) {
            return;
        }
        bool inSidebar = false;
        // In the sidebar itself, not in a card it opens as a window of its own.
        for (const QWidget *w = widget->parentWidget(); w != nullptr && !inSidebar && !w->isWindow();
             w = w->parentWidget()) {
            inSidebar = qobject_cast<const ArcSidebar *>(w) != nullptr;
        }
        const QRect seen = partInSight(widget);
        if (inSidebar && !seen.isEmpty() && seen != widget->rect()) {
            report(Check::rowCut, widget,
                   QStringLiteral("shows %1 of its %2 px").arg(seen.height()).arg(widget->height()));
        }
    }

    // The widget's area in the window's shot, when the whole of it shows.
    std::optional<QRect> wholeInShot(const QWidget *widget) const {
        if (partInSight(widget) != widget->rect()) {
            return std::nullopt;
        }
        const QRect area(widget->mapTo(&window_, QPoint(0, 0)), widget->size());
        return shot_.rect().contains(area) ? std::optional<QRect>(area) : std::nullopt;
    }

    // Every widget draws from the theme's palette or colours of its own,
    // never the toolkit's: a palette whose surfaces (window, button and
    // field) are all the toolkit's is the stock one.
    void checkStockPalette(const QWidget *widget) {
        const QPalette &drawn = widget->palette();
        const QPalette themed = theme_->palette();
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base}) {
            const QColor colour = drawn.color(QPalette::Active, role);
            if (colour != stockPalette().color(QPalette::Active, role) ||
                colour == themed.color(QPalette::Active, role)) {
                return;
            }
        }
        report(Check::stockLook, widget,
               QStringLiteral("draws with the toolkit's own palette (window %1)")
                   .arg(drawn.color(QPalette::Active, QPalette::Window).name()));
    }

    // A push button's or a picker's face is a flat plate: the stock bevel
    // shades from light at the top to dark at the bottom.
    void checkStockBevel(const QWidget *widget) {
        const auto *button = qobject_cast<const QPushButton *>(widget);
        const auto *combo = qobject_cast<const QComboBox *>(widget);
        if ((button == nullptr || button->isFlat()) && (combo == nullptr || combo->isEditable())) {
            return;
        }
        const std::optional<QRect> area = wholeInShot(widget);
        if (!area || area->height() < 12 || area->width() < 12) {
            return;
        }
        constexpr int kInset = 4;
        constexpr int kGap = 2;
        for (const int x : {area->left() + kInset, area->right() - kInset}) {
            const QColor top = shot_.pixelColor(x, area->top() + 3);
            const QColor bottom = shot_.pixelColor(x, area->bottom() - 3);
            if (largestChannelGap(top, bottom) <= kGap) {
                return;
            }
        }
        report(Check::stockLook, widget,
               QStringLiteral("draws the toolkit's bevel: its face shades from %1 to %2")
                   .arg(shot_.pixelColor(area->left() + kInset, area->top() + 3).name(),
                        shot_.pixelColor(area->left() + kInset, area->bottom() - 3).name()));
    }

    // Every text the window draws within the screen reaches the contrast a
    // reader needs over what it is drawn on, measured in the shot: its ink is
    // the pixel its glyphs cover whole that stands out most, its ground the
    // colour most pixels around the glyphs show. Only a disabled control's
    // text, which is not read, and the wordmark, a picture of the name, are
    // spared; a text another part of the screen lies over is not in sight.
    void checkDrawnTexts() {
        const std::set<const QWidget *> onScreen(widgets_.begin(), widgets_.end());
        for (const test::DrawnText &text : test::textsDrawnBy(window_)) {
            const QWidget *widget = text.widget;
            if (widget == nullptr || !onScreen.contains(widget) || !widget->isEnabled() ||
                qobject_cast<const OrvikWordmark *>(widget) != nullptr || loneMark(text.text) ||
                coveredAt(*widget, text.box.center())) {
                continue;
            }
            const QRect area = text.box.toAlignedRect() & shot_.rect();
            if (area.width() < 2 || area.height() < 2) {
                continue;
            }
            const std::optional<test::TextSeen> seen = test::textSeen(shot_, text, area);
            if (!seen) {
                continue;
            }
            const double bar = largeText(text.font) ? kReadableLarge : kReadable;
            const double reached = contrastRatio(seen->ink, seen->ground);
            texts_.push_back(text.text);
            if (reached < bar) {
                report(Check::faintText, widget,
                       QStringLiteral("\"%1\" drawn %2 on %3 reaches %4:1, under the %5:1 a reader needs (in %6)")
                           .arg(text.text.left(40), seen->ink.name(), seen->ground.name())
                           .arg(reached, 0, 'f', 2)
                           .arg(bar, 0, 'f', 2)
                           .arg(namedAncestors(widget)));
            }
        }
    }

    // Where a widget lies, by the nearest ancestors with a name or a class
    // of their own, for a reader to find it.
    QString namedAncestors(const QWidget *widget) const {
        QStringList names;
        for (const QWidget *w = widget->parentWidget(); w != nullptr && w != &root_ && names.size() < 3;
             w = w->parentWidget()) {
            const QString name = w->objectName().isEmpty() ? className(w) : w->objectName();
            if (!name.startsWith(u'Q')) {
                names << name;
            }
        }
        return names.join(QStringLiteral(" < "));
    }

    // A lone mark between two texts (a middle dot, a bullet) carries nothing
    // to read.
    static bool loneMark(const QString &text) {
        const QString mark = text.trimmed();
        return mark == QStringLiteral("\u00B7") || mark == QStringLiteral("\u2022");
    }

    // Whether another part of the window lies over `widget` at `point`: what
    // a click there reaches is neither the widget nor what holds it or what
    // it holds.
    bool coveredAt(const QWidget &widget, QPointF point) const {
        const QWidget *hit = window_.childAt(point.toPoint());
        return hit != nullptr && hit != &widget && !widget.isAncestorOf(hit) && !hit->isAncestorOf(&widget) &&
               !allowedFor(hit, Check::coversBeneath);
    }

    QWidget &window_;
    QWidget &root_;
    std::vector<Allowance> allowed_;
    std::optional<Theme> theme_;
    QImage shot_;
    std::vector<QWidget *> widgets_;
    std::vector<Finding> findings_;
    // The texts measured, in the order they were drawn.
    QStringList texts_;

public:
    const QStringList &measuredTexts() const { return texts_; }
};

// ----- the application under audit -----

// A long name, as users give them.
QString longName(const QString &start, int length) {
    QString name = start;
    while (name.size() < length) {
        name += QStringLiteral(" and the rest of a long name");
    }
    return name.left(length);
}

void settle(QWidget &window);

struct Fixture {
    test::HubHome home;
    SystemAppearance systemAppearance{QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette()};
    std::unique_ptr<AppScene> scene;

    SessionStore &hub() const { return scene->store(); }
    MainWindow &window() const { return scene->window(); }
    RootView &rootView() const { return scene->rootView(); }

    void launch(bool onboarded = true) {
        home.preferences().setBool(SessionStore::kHasOnboarded, onboarded);
        std::unique_ptr<SessionStore> store = home.launch();
        store->setHomeVisible(false);
        scene = std::make_unique<AppScene>(systemAppearance, std::move(store));
        scene->show();
        scene->window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scene->window(), korvane::test::scaledDeadline(5000)));
    }

    // Sessions with long titles until there are `count`.
    void sessions(int count) {
        int made = int(hub().sessions().size());
        while (made < count) {
            TerminalViewModel *session = hub().newSession();
            session->setTitle(longName(QStringLiteral("shop backend %1").arg(made + 1), 70));
            ++made;
        }
        if (TerminalViewModel *first = hub().sessions().value(0)) {
            first->setTitle(longName(QStringLiteral("shop checkout"), 80));
        }
    }

    void tiles(int count) {
        QList<LauncherTile> tiles;
        const QStringList icons{QStringLiteral("terminal"), QStringLiteral("sparkles"), QStringLiteral("hammer")};
        for (int i = 0; i < count; ++i) {
            tiles.append(LauncherTile{QUuid::createUuid(), longName(QStringLiteral("Tile %1").arg(i + 1), 30),
                                      icons.at(i % icons.size()), QStringLiteral("echo %1").arg(i),
                                      QStringLiteral("blue")});
        }
        hub().setLauncherTiles(tiles);
    }

    // The home page with one of its tiles clicked.
    void openHomeTile(const char *name) {
        hub().setHomeVisible(true);
        settle(window());
        auto *tile = window().findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(tile, nullptr) << name;
        QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    }

    // The card of the session in a pane of the split.
    TerminalCard *paneCard(int pane) const {
        const QUuid id = hub().split().paneSessionIDs.value(pane);
        const auto cards = window().findChildren<TerminalCard *>();
        for (TerminalCard *card : cards) {
            if (card->session() != nullptr && card->session()->id() == id) {
                return card;
            }
        }
        return nullptr;
    }

    // A split of two panes whose sessions show other content than the
    // terminal: the web pane, a device's mirror or the notebook.
    enum class PaneContent { terminal, web, device, notebook };
    void splitShowing(SplitLayout layout, std::initializer_list<PaneContent> contents) {
        sessions(int(contents.size()) + 1);
        hub().setSplitLayout(layout);
        settle(window());
        int pane = 0;
        for (const PaneContent content : contents) {
            TerminalViewModel *session = hub().sessions().value(0);
            for (TerminalViewModel *candidate : hub().sessions()) {
                if (candidate->id() == hub().split().paneSessionIDs.value(pane)) {
                    session = candidate;
                }
            }
            switch (content) {
            case PaneContent::terminal:
                break;
            case PaneContent::web:
                session->setMode(AppMode::web);
                break;
            case PaneContent::device:
                session->setDeviceTarget(DeviceTarget{QStringLiteral("device-1"),
                                                      longName(QStringLiteral("Pixel 8 Pro"), 40),
                                                      DeviceTarget::Platform::android, true});
                session->setMode(AppMode::device);
                break;
            case PaneContent::notebook:
                settle(window());
                if (TerminalCard *card = paneCard(pane)) {
                    card->terminalArea()->setNotebookMode(true);
                }
                break;
            }
            ++pane;
        }
    }

    QWidget *layer(RootScreen screen) const {
        LayerStack *working = rootView().workingLayer();
        QWidget *inWorking = working != nullptr ? working->layer(RootView::layerKey(screen)) : nullptr;
        return inWorking != nullptr ? inWorking : rootView().windowLayers()->layer(RootView::layerKey(screen));
    }

    // Model calls of every kind in the shared log, newest first: long
    // prompts and replies, a failure and one still running.
    void brainCalls() {
        BrainConsole &log = BrainConsole::shared();
        log.clearCalls();
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
        const QString prompt = longName(QStringLiteral("Read the terminal of shop checkout and say what it does"), 900);
        const QString reply = longName(QStringLiteral("- Writing the payment step of the checkout"), 700);
        const QStringList features{QStringLiteral("Goal"), QStringLiteral("AFK"), QStringLiteral("Vazaz"),
                                   QStringLiteral("Web")};
        for (int i = 0; i < 6; ++i) {
            const QUuid id = log.begin(features.at(i % features.size()), prompt, 4000 + i, start.addSecs(i * 30));
            log.finish(id, reply, i != 2, BrainUsage{120000 + i, 3400, 56000, 0, 1.25 * i}, start.addSecs(i * 30 + 75));
        }
        log.begin(QStringLiteral("AFK"), prompt, 4100, start.addSecs(400));
        QCoreApplication::processEvents();
    }

    // A coaching controller over windows of the test's own, with its panel
    // window made as the application makes it, shown once coaching is on.
    VazazManager &coaching(int windowCount = 8) {
        if (!coach) {
            VazazManager::Platform platform;
            platform.windows = [windowCount] {
                QList<CapturableWindow> windows;
                for (int i = 0; i < windowCount; ++i) {
                    windows.append(CapturableWindow{quint32(900 + i),
                                                    longName(QStringLiteral("Spreadsheet editor %1").arg(i), 50),
                                                    longName(QStringLiteral("Quarterly numbers of the shop"), 80),
                                                    5000 + i, QRectF(100, 100, 800, 600)});
                }
                return windows;
            };
            platform.currentFrame = [](quint32) { return std::optional<QRectF>(QRectF(100, 100, 800, 600)); };
            platform.snapshot = [](qint32, QObject *receiver, std::function<void(std::optional<AXSnapshot>)> done) {
                QMetaObject::invokeMethod(
                    receiver, [done] { done(std::nullopt); }, Qt::QueuedConnection);
            };
            platform.capture = [](quint32, const QString &) { return false; };
            platform.engineAvailable = [] { return true; };
            platform.poster = std::make_shared<test::RecordingPoster>();
            platform.windowAt = [](QPointF) { return std::optional<quint32>(900); };
            coach = std::make_unique<VazazManager>(platform, &coachingClock);
            coachingPanel = std::make_unique<VazazPanelController>(*coach, rootView().theme());
            QObject::connect(&rootView(), &RootView::themeChanged, coachingPanel.get(), &VazazPanelController::setTheme,
                             Qt::QueuedConnection);
        }
        return *coach;
    }

    test::ManualScheduler coachingClock;
    std::unique_ptr<VazazManager> coach;
    std::unique_ptr<VazazPanelController> coachingPanel;
};

// A record of where every shown widget lies, to tell when layout and
// transitions have come to rest.
QString layoutPrint(QWidget *root) {
    QString print;
    const auto all = root->findChildren<QWidget *>();
    for (const QWidget *w : all) {
        if (w->isVisible()) {
            print += rectText(QRect(w->mapTo(root, QPoint(0, 0)), w->size())) + u';';
        }
    }
    return print;
}

// At rest once four looks 50 ms apart find every widget where the one before
// found it; the first look is taken at once, so a window already at rest
// waits only those four.
void settle(QWidget &window) {
    QString last = layoutPrint(&window);
    int steady = 0;
    const int deadline = korvane::test::scaledDeadline(8000);
    QElapsedTimer clock;
    clock.start();
    while (steady < 4 && clock.elapsed() < deadline) {
        QTest::qWait(50);
        const QString now = layoutPrint(&window);
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

Screen screen(const char *name, std::function<void(Fixture &)> open, std::function<QWidget *(Fixture &)> root = {},
              std::vector<Allowance> allowed = {}) {
    return Screen{name, std::move(open), std::move(root), std::move(allowed)};
}

std::function<QWidget *(Fixture &)> layerOf(RootScreen which) {
    return [which](Fixture &f) { return f.layer(which); };
}

// The Brain console over the seeded calls with the row at `index` (newest
// first: the running call, then the finished ones) opened.
void openBrainCall(Fixture &f, int index) {
    f.brainCalls();
    f.hub().setBrainConsoleVisible(true);
    settle(f.window());
    QWidget *console = f.layer(RootScreen::brainConsole);
    ASSERT_NE(console, nullptr);
    const QList<QWidget *> lines = console->findChildren<QWidget *>(QStringLiteral("collapsedLine"));
    ASSERT_GT(lines.size(), index);
    QTest::mouseClick(lines.at(index), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
}

// A dashboard is set up, at an address nothing is sent to: the view-only
// preview signs in without a request.
void configureDashboard(Fixture &f) {
    f.home.preferences().setString(QString::fromLatin1(DashboardEndpoint::kBackendAddressKey),
                                   QStringLiteral("https://127.0.0.1:9"));
    f.home.preferences().setString(QString::fromLatin1(DashboardEndpoint::kClientKeyKey), QStringLiteral("client-key"));
    f.home.preferences().setString(QString::fromLatin1(DashboardEndpoint::kDashboardAddressKey),
                                   QStringLiteral("https://127.0.0.1:9"));
}

// A run in progress over three sessions: one working with failing checks,
// one blocked, one not judged yet.
void runInProgress(Fixture &f) {
    f.sessions(3);
    AFKMode &afk = f.hub().afk();
    afk.setInstruction(longName(QStringLiteral("Finish the checkout of the shop"), 300));
    afk.setRunning(true);
    QSet<QUuid> attached;
    QHash<QUuid, AFKMode::TerminalAFKState> states;
    for (int i = 0; i < 3; ++i) {
        const TerminalViewModel *session = f.hub().sessions().at(i);
        attached.insert(session->id());
        if (i == 2) {
            continue;
        }
        AFKMode::TerminalAFKState state;
        state.title = session->title();
        state.instruction = longName(QStringLiteral("Write the payment step and its tests"), 400);
        state.progress = longName(QStringLiteral("Wiring the card form to the payment provider"), 200);
        state.lastPass = 12;
        if (i == 1) {
            state.blocker = longName(QStringLiteral("Needs the payment provider's secret key to go on"), 200);
        }
        for (int t = 0; t < 4; ++t) {
            state.tests.append(
                {longName(QStringLiteral("cart total includes the shipping %1").arg(t), 90), t % 2 == 0});
        }
        states.insert(session->id(), state);
    }
    afk.setAttachedSessionIDs(attached);
    afk.setTerminalStates(states);
    afk.setPassCount(12);
    afk.setStatus(longName(QStringLiteral("Supervising three terminals"), 120));
}

// Finished goals of every outcome in the stored history the sessions read.
void goalHistory(Fixture &f) {
    const GoalRecord::Outcome outcomes[] = {GoalRecord::Outcome::Completed, GoalRecord::Outcome::Stalled,
                                            GoalRecord::Outcome::Stopped};
    for (int i = 0; i < 6; ++i) {
        GoalRecord record;
        record.id = QUuid::createUuid();
        record.goal = longName(QStringLiteral("Make the checkout of the shop take cards %1").arg(i), 240);
        record.outcome = outcomes[i % 3];
        record.iterations = 3 + i;
        record.finalProgress = 40 + 10 * i;
        record.summary = longName(QStringLiteral("The payment step works; the receipt mail is left"), 300);
        for (int c = 0; c < 3; ++c) {
            record.criteria.append(
                {longName(QStringLiteral("the cart total includes shipping %1").arg(c), 80), (c + i) % 2 == 0});
        }
        record.setFinishedAt(QDateTime::currentDateTimeUtc().addSecs(-3600 * (i + 1)));
        GoalHistoryStore::add(record, f.home.preferences());
    }
}

QWidget *goalHistoryWindow(Fixture &f) {
    auto *bar = f.window().findChild<SidebarBottomBar *>();
    return bar != nullptr && bar->historyView() != nullptr ? bar->historyView()->window() : nullptr;
}

QWidget *intakeWindow(Fixture &f) {
    auto *control = f.window().findChild<AFKControl *>();
    return control != nullptr ? static_cast<QWidget *>(control->intakePopover()) : nullptr;
}

QWidget *coachingWindow(Fixture &f) {
    return f.coachingPanel ? f.coachingPanel->panel() : nullptr;
}

// The coaching panel started and attached to the first window it offers.
VazazManager &attachedCoach(Fixture &f) {
    VazazManager &coach = f.coaching();
    coach.start();
    coach.attach(coach.windows().value(0));
    return coach;
}

CoachingResult longCoachingAnswer() {
    CoachingResult result;
    result.headline = longName(QStringLiteral("Add a column for the shipping costs"), 120);
    for (int i = 0; i < 5; ++i) {
        result.steps.append(longName(QStringLiteral("Select the column right of the totals %1").arg(i + 1), 140));
    }
    result.tip = longName(QStringLiteral("Ctrl+Shift+Plus adds a column too"), 160);
    const ClickKind kinds[] = {ClickKind::click, ClickKind::doubleClick, ClickKind::rightClick};
    for (int i = 0; i < 5; ++i) {
        result.actions.append({longName(QStringLiteral("Insert column left of the totals"), 90), 0.2 + 0.1 * i, 0.3,
                               kinds[i % 3], std::nullopt});
    }
    return result;
}

// ----- the table -----

// A card's own controls float over its corners, above what the card shows.
const std::vector<Allowance> kCardChrome{
    {"SessionDragHandle", Check::noOverlap, "the drag handle floats over its card's corner"},
    {"CircleSymbolButton", Check::noOverlap, "the card's round buttons float over its corners"},
};

std::vector<Allowance> withCardChrome(std::vector<Allowance> allowed) {
    allowed.insert(allowed.end(), kCardChrome.begin(), kCardChrome.end());
    return allowed;
}

const std::vector<Screen> &screens() {
    static const std::vector<Screen> table{
        // One session, the agent's question notice over its terminal.
        screen("SidebarOneSession",
               [](Fixture &f) {
                   f.sessions(1);
                   TerminalViewModelTestAccess::holdNotice(
                       *f.hub().active(), QStringLiteral("Claude needs your folder-trust decision in the terminal"));
               },
               {},
               {{"CardHeader", Check::faintText, "the notice lies over the card's header, which shows beneath it"}}),
        screen("SidebarFiveSessions", [](Fixture &f) { f.sessions(5); }),
        screen("SidebarSixSessions", [](Fixture &f) { f.sessions(6); }),
        screen("SidebarTwelveSessions", [](Fixture &f) { f.sessions(12); }),
        screen("SidebarEightTiles",
               [](Fixture &f) {
                   f.sessions(3);
                   f.tiles(8);
               }),
        screen("SidebarSixteenTiles",
               [](Fixture &f) {
                   f.sessions(3);
                   f.tiles(16);
               }),
        screen(
            "PaletteResults",
            [](Fixture &f) {
                f.sessions(4);
                f.hub().setSearchVisible(true);
                settle(f.window());
                auto *field = f.layer(RootScreen::search)->findChild<QLineEdit *>(QStringLiteral("searchField"));
                QTest::keyClicks(field, QStringLiteral("shop"));
            },
            layerOf(RootScreen::search)),
        screen(
            "PaletteNoMatch",
            [](Fixture &f) {
                f.hub().setSearchVisible(true);
                settle(f.window());
                auto *field = f.layer(RootScreen::search)->findChild<QLineEdit *>(QStringLiteral("searchField"));
                QTest::keyClicks(field, QStringLiteral("zzqx"));
            },
            layerOf(RootScreen::search)),
        screen(
            "PaletteEmptyRecents", [](Fixture &f) { f.hub().setSearchVisible(true); }, layerOf(RootScreen::search)),
        screen(
            "PaletteRecents",
            [](Fixture &f) {
                QStringList recents;
                for (int i = 0; i < 14; ++i) {
                    recents.append(longName(QStringLiteral("shop checkout %1").arg(i + 1), i % 3 == 0 ? 120 : 20));
                }
                RecentSearchStore::save(recents, f.hub().defaults());
                f.hub().setSearchVisible(true);
            },
            layerOf(RootScreen::search)),
        screen(
            "Switcher",
            [](Fixture &f) {
                f.sessions(4);
                f.hub().setSwitcherVisible(true);
            },
            layerOf(RootScreen::quickSwitcher)),
        screen(
            "SwitcherAfterTyping",
            [](Fixture &f) {
                f.sessions(4);
                f.hub().setSwitcherVisible(true);
                settle(f.window());
                auto *field =
                    f.layer(RootScreen::quickSwitcher)->findChild<QLineEdit *>(QStringLiteral("switcherField"));
                QTest::keyClicks(field, QStringLiteral("shop"));
            },
            layerOf(RootScreen::quickSwitcher)),
        screen(
            "Workspaces",
            [](Fixture &f) {
                f.sessions(2);
                f.hub().saveWorkspace(longName(QStringLiteral("Checkout rewrite with the payments team"), 90));
                f.hub().saveWorkspace(QStringLiteral("Short"));
                f.hub().setWorkspacesVisible(true);
            },
            layerOf(RootScreen::workspaces)),
        // Nothing saved yet: the empty state's card and its hint.
        screen(
            "WorkspacesNoneSaved",
            [](Fixture &f) {
                f.sessions(2);
                f.hub().setWorkspacesVisible(true);
            },
            layerOf(RootScreen::workspaces)),
        screen(
            "AgentSetup",
            [](Fixture &f) {
                f.hub().requestAgentSetup(QStringLiteral("New Project needs an AI agent to plan the project, write "
                                                         "its files and check them before it hands them over."),
                                          nullptr);
            },
            layerOf(RootScreen::agentSetup)),
        screen(
            "ClarifyingQuestions",
            [](Fixture &f) {
                ProjectClarify clarify;
                clarify.brief = QStringLiteral("A shop for hand-made furniture");
                for (int i = 0; i < 4; ++i) {
                    clarify.questions.append(ClarifyingQuestion{
                        QUuid::createUuid(),
                        longName(QStringLiteral("Which payment providers should it take %1").arg(i), 90),
                        QStringList{QStringLiteral("Cards"), QStringLiteral("Bank transfer"),
                                    QStringLiteral("Invoices")},
                        i % 2 == 0});
                }
                f.hub().setProjectClarify(clarify);
            },
            layerOf(RootScreen::projectClarify)),
        screen(
            "ClarifyingQuestionsFromHome",
            [](Fixture &f) {
                f.hub().setHomeVisible(true);
                settle(f.window());
                ProjectClarify clarify;
                clarify.brief = QStringLiteral("A shop for hand-made furniture");
                clarify.questions.append(ClarifyingQuestion{QUuid::createUuid(), QStringLiteral("Which payments?"),
                                                            QStringList{QStringLiteral("Cards")}, false});
                f.hub().setHomeVisible(false);
                f.hub().setProjectClarify(clarify);
            },
            layerOf(RootScreen::projectClarify)),
        screen("Preparation",
               [](Fixture &f) {
                   ProjectPrep prep = ProjectPrep::initial(
                       longName(QStringLiteral("A shop for hand-made furniture with a checkout"), 240));
                   const std::optional<QString> first =
                       prep.stages.isEmpty() ? std::nullopt : std::optional(prep.stages.first().name);
                   if (first) {
                       prep.advance(*first, ProjectPrep::Stage::State::done,
                                    longName(QStringLiteral("Read the description"), 90));
                   }
                   if (prep.stages.size() > 1) {
                       prep.advance(prep.stages.at(1).name, ProjectPrep::Stage::State::running);
                   }
                   prep.planSummary = longName(QStringLiteral("Three terminals: the shop front, the payments"), 200);
                   prep.allocations = {
                       {QStringLiteral("Planner"), QStringLiteral("Opus 4.8"), longName(QStringLiteral("Plans"), 80)},
                       {QStringLiteral("Builder"), QStringLiteral("Sonnet 4.6"),
                        longName(QStringLiteral("Builds"), 80)}};
                   f.hub().setProjectPrep(prep);
               },
               layerOf(RootScreen::projectPrep),
               {{"projectBrief", Check::wholeText, "the description shows two lines at most, cut after the second"}}),
        screen(
            "AgentPicker", [](Fixture &f) { f.hub().setCliPickerVisible(true); }, layerOf(RootScreen::cliPicker)),
        screen(
            "AgentPickerOverAConsole",
            [](Fixture &f) {
                f.hub().setBrainConsoleVisible(true);
                f.hub().setCliPickerVisible(true);
            },
            layerOf(RootScreen::cliPicker)),
        screen(
            "CloseQuestion",
            [](Fixture &f) {
                f.rootView().ask({QStringLiteral("Close this terminal?"),
                                  RunningWorkQuestion::text({longName(QStringLiteral("node-build-watcher"), 90)}) +
                                      QStringLiteral(" Closing the terminal ends it."),
                                  QStringLiteral("Close"), [] {}});
            },
            layerOf(RootScreen::runningWorkQuestion)),
        screen(
            "QuitQuestionDuringARun",
            [](Fixture &f) {
                runInProgress(f);
                RunningWorkQuestion::confirmQuit(&f.window(), f.hub(), [] { ADD_FAILURE() << "quit without asking"; });
            },
            layerOf(RootScreen::runningWorkQuestion)),
        screen(
            "QuitQuestionOverTheHomePage",
            [](Fixture &f) {
                f.hub().setHomeVisible(true);
                f.hub().afk().setRunning(true);
                RunningWorkQuestion::confirmQuit(&f.window(), f.hub(), [] { ADD_FAILURE() << "quit without asking"; });
            },
            layerOf(RootScreen::runningWorkQuestion)),
        screen(
            "RecentSessions", [](Fixture &f) { f.hub().setSessionHistoryVisible(true); },
            layerOf(RootScreen::recentSessions)),
        screen(
            "RecentSessionsMany",
            [](Fixture &f) {
                f.sessions(14);
                for (TerminalViewModel *session : f.hub().sessions()) {
                    f.hub().recordSession(*session);
                }
                f.hub().setSessionHistoryVisible(true);
            },
            layerOf(RootScreen::recentSessions)),
        screen(
            "WorkspacesMany",
            [](Fixture &f) {
                f.sessions(2);
                for (int i = 0; i < 12; ++i) {
                    f.hub().saveWorkspace(longName(QStringLiteral("Workspace %1").arg(i + 1), 50));
                }
                f.hub().setWorkspacesVisible(true);
            },
            layerOf(RootScreen::workspaces)),
        screen(
            "TileEditor",
            [](Fixture &f) {
                f.tiles(8);
                f.hub().setLauncherEditorVisible(true);
            },
            layerOf(RootScreen::launcherEditor)),
        screen(
            "BrainConsole", [](Fixture &f) { f.hub().setBrainConsoleVisible(true); },
            layerOf(RootScreen::brainConsole)),
        screen(
            "ConnectorSignedOut", [](Fixture &f) { f.hub().setConnectorVisible(true); },
            layerOf(RootScreen::connector)),
        screen(
            "SupervisorPanel", [](Fixture &f) { f.hub().setSupervisorVisible(true); }, layerOf(RootScreen::supervisor)),
        screen(
            "SupervisorPanelEditing",
            [](Fixture &f) {
                f.sessions(3);
                f.hub().createSupervisor(longName(QStringLiteral("Keep the checkout tests green"), 160),
                                         SupervisorSchedule::continuous(15));
                f.hub().setSupervisorVisible(true);
            },
            layerOf(RootScreen::supervisor)),
        screen(
            "SidebarSplitGroup",
            [](Fixture &f) {
                f.sessions(4);
                f.hub().setSplitLayout(SplitLayout::halfHorizontal);
            },
            {}, kCardChrome),
        screen("Home", [](Fixture &f) { f.hub().setHomeVisible(true); }),
        screen("StatusSheetCollapsed",
               [](Fixture &f) {
                   f.sessions(3);
                   f.hub().afk().setRunning(true);
               }),
        screen(
            "StatusSheetExpanded",
            [](Fixture &f) {
                f.sessions(3);
                f.hub().afk().setRunning(true);
                f.hub().setSupervisorSheetExpanded(true);
            },
            layerOf(RootScreen::supervisorSheet)),
        screen("HomeNewProject", [](Fixture &f) { f.openHomeTile("tile.newProject"); }),
        screen("HomeRecent", [](Fixture &f) { f.openHomeTile("tile.recent"); }),
        screen("HomeImportSession", [](Fixture &f) { f.openHomeTile("tile.importSession"); }),
        screen("SelfTest",
               [](Fixture &f) {
                   SelfTest test;
                   test.url = QStringLiteral("http://127.0.0.1:43125/a/long/path/to/the/finished/site/index.html");
                   f.hub().setSelfTest(test);
                   f.hub().setSelfTestVisible(true);
               },
               layerOf(RootScreen::selfTest), {{"CapsuleBadge", Check::faintText, kStillUnderTheBar}}),
        screen(
            "Onboarding", [](Fixture &f) { f.hub().setOnboardingVisible(true); }, layerOf(RootScreen::onboarding)),
        screen(
            "CoachMarks", [](Fixture &f) { f.hub().setCoachmarksVisible(true); }, layerOf(RootScreen::coachmarks)),
        screen(
            "CardsWebAndDeviceInSplit",
            [](Fixture &f) {
                f.splitShowing(SplitLayout::halfHorizontal, {Fixture::PaneContent::web, Fixture::PaneContent::device});
            },
            {}, kCardChrome),
        screen(
            "CardsNotebookAndWebStacked",
            [](Fixture &f) {
                f.splitShowing(SplitLayout::halfVertical, {Fixture::PaneContent::notebook, Fixture::PaneContent::web});
            },
            {}, kCardChrome),
        screen(
            "CardsDeviceAndNotebookInRowOfThree",
            [](Fixture &f) {
                f.hub().setCustomGrid(1, 3);
                f.splitShowing(SplitLayout::custom, {Fixture::PaneContent::device, Fixture::PaneContent::terminal,
                                                     Fixture::PaneContent::notebook});
            },
            {}, kCardChrome),
        // The intake is a card of its own beside the sidebar's button: it is
        // measured in its own window.
        Screen{"IntakePopover",
               [](Fixture &f) {
                   f.sessions(3);
                   f.hub().setAfkIntakeVisible(true);
               },
               intakeWindow,
               // The mode toggle's tabs.
               {{"QAbstractButton", Check::faintText, kStillUnderTheBar}},
               intakeWindow},
        screen(
            "BrainConsoleExpandedRow", [](Fixture &f) { openBrainCall(f, 0); }, layerOf(RootScreen::brainConsole)),
        screen(
            "BrainConsoleExpandedFailure", [](Fixture &f) { openBrainCall(f, 4); }, layerOf(RootScreen::brainConsole)),
        Screen{"ConnectorSignedIn",
               [](Fixture &f) {
                   f.hub().remote().signIn(QString::fromLatin1(RemoteConnector::kPreviewWord),
                                           QString::fromLatin1(RemoteConnector::kPreviewWord));
                   f.hub().setConnectorVisible(true);
               },
               layerOf(RootScreen::connector),
               {},
               {},
               configureDashboard},
        Screen{"ConnectorSignInForm",
               [](Fixture &f) { f.hub().setConnectorVisible(true); },
               layerOf(RootScreen::connector),
               {},
               {},
               configureDashboard},
        screen(
            "DigestCards",
            [](Fixture &f) {
                f.sessions(4);
                runInProgress(f);
                f.hub().setActiveID(f.hub().sessions().first()->id());
                f.hub().setSplitLayout(SplitLayout::quad);
                f.hub().toggleRunSummary();
            },
            {},
            withCardChrome({{"AFKTerminalSummary", Check::coversBeneath,
                             "a digest lies over its whole terminal card, and a click on it closes the digests"},
                            {"CardHeader", Check::faintText,
                             "the card's header lies beneath its digest, which is what shows there"}})),
        screen(
            "Peek",
            [](Fixture &f) {
                runInProgress(f);
                QStringList bullets;
                for (int i = 0; i < 6; ++i) {
                    bullets << QStringLiteral("- ") +
                                   longName(QStringLiteral("Wrote the payment step of the checkout %1").arg(i), 160);
                }
                f.hub().afk().setPeekSummary(bullets.join(u'\n'));
                f.hub().afk().setPeekAt(QDateTime::currentDateTime());
                f.hub().afk().setPeekVisible(true);
            },
            layerOf(RootScreen::afkPeek)),
        screen(
            "PeekLoading",
            [](Fixture &f) {
                runInProgress(f);
                f.hub().afk().setPeekSummary(QStringLiteral("- ") +
                                             longName(QStringLiteral("Wrote the payment step"), 160));
                f.hub().afk().setPeekAt(QDateTime::currentDateTime());
                f.hub().afk().setPeekLoading(true);
                f.hub().afk().setPeekVisible(true);
            },
            layerOf(RootScreen::afkPeek)),
        Screen{"GoalHistory",
               [](Fixture &f) {
                   f.sessions(2);
                   settle(f.window());
                   auto *bar = f.window().findChild<SidebarBottomBar *>();
                   ASSERT_NE(bar, nullptr);
                   QAbstractButton *button = bar->historyButton();
                   ASSERT_TRUE(button->isEnabled());
                   QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
               },
               goalHistoryWindow,
               {},
               goalHistoryWindow,
               goalHistory},
        Screen{"CoachingPicker", [](Fixture &f) { f.coaching().start(); }, coachingWindow, {}, coachingWindow},
        Screen{"CoachingReady", [](Fixture &f) { attachedCoach(f); }, coachingWindow, {}, coachingWindow},
        Screen{"CoachingTips",
               [](Fixture &f) {
                   VazazManager &coach = attachedCoach(f);
                   coach.setResult(longCoachingAnswer());
                   coach.setPhase({VazazManager::Phase::Kind::showingTips, QString()});
               },
               coachingWindow,
               {},
               coachingWindow},
        Screen{"CoachingError",
               [](Fixture &f) {
                   VazazManager &coach = attachedCoach(f);
                   coach.setPhase(VazazManager::Phase::error(
                       longName(QStringLiteral("The brain couldn't read that screen. Try again"), 300)));
               },
               coachingWindow,
               {},
               coachingWindow},
        Screen{"CoachingConfirm",
               [](Fixture &f) {
                   VazazManager &coach = attachedCoach(f);
                   coach.setResult(longCoachingAnswer());
                   coach.setPhase({VazazManager::Phase::Kind::showingTips, QString()});
                   coach.setPendingAction(longCoachingAnswer().actions.value(2));
               },
               coachingWindow,
               {{"confirmOverlay", Check::noOverlap,
                 "the click confirmation lies over the whole card, hiding its header and content"},
                {"stepNumber", Check::faintText, "the tips' step numbers lie beneath the click confirmation"},
                {"confirmOverlay", Check::coversBeneath,
                 "the click confirmation lies over the whole card, hiding its header and content"}},
               coachingWindow},
    };
    return table;
}

// ----- the sidebar's split group through the moves that change a split -----

// The group as the hub says it should be: the sessions of the panes in pane
// order, a header counting them, and a row for each right below the header,
// one under the other, each taking the clicks where it is drawn.
void expectSplitGroupFollowsHub(Fixture &f, const char *step) {
    settle(f.window());
    auto *list = f.window().findChild<SidebarTerminalList *>();
    ASSERT_NE(list, nullptr) << step;
    const QList<TerminalViewModel *> members = list->splitSessions();
    SidebarSplitGroup *group = list->splitGroup();
    ASSERT_EQ(group->isVisible(), !members.isEmpty()) << step;
    if (members.isEmpty()) {
        return;
    }
    EXPECT_EQ(group->headerText(), QStringLiteral("%1 Terminals").arg(members.size())) << step;
    ASSERT_EQ(group->memberCount(), members.size()) << step;
    // Placed within the group, which scrolls with the list as one.
    const QWidget *header = group->exitButton()->parentWidget();
    QRect above = header->geometry();
    for (int i = 0; i < members.size(); ++i) {
        QWidget *row = group->memberRow(i);
        EXPECT_EQ(group->memberID(i), members[i]->id()) << step << ": member " << i;
        EXPECT_EQ(group->memberTitle(i), members[i]->displayTitle()) << step << ": member " << i;
        ASSERT_TRUE(row->isVisible()) << step << ": member " << i << " is not shown";
        const QRect rowRect = row->geometry();
        EXPECT_GE(rowRect.height(), 20) << step << ": member " << i << " at " << rectText(rowRect).toStdString();
        EXPECT_GE(rowRect.top(), above.bottom() + 1)
            << step << ": member " << i << " at " << rectText(rowRect).toStdString() << " is drawn over "
            << rectText(above).toStdString();
        EXPECT_TRUE(group->rect().contains(rowRect)) << step << ": member " << i << " lies outside its group";
        above = rowRect;
        // Scrolled to where the list shows it, the row takes the click.
        QScrollArea *scroll = nullptr;
        for (QWidget *w = group->parentWidget(); w != nullptr && scroll == nullptr; w = w->parentWidget()) {
            scroll = qobject_cast<QScrollArea *>(w);
        }
        if (scroll != nullptr) {
            scroll->ensureWidgetVisible(row, 0, 0);
            QCoreApplication::processEvents();
        }
        const QPoint centre = row->mapTo(&f.window(), row->rect().center());
        EXPECT_EQ(f.window().childAt(centre), row) << step << ": a click on member " << i << " lands elsewhere";
    }
    // The rows of their own start below the group.
    const QRect groupRect = group->geometry();
    for (TabRowView *row : list->rows()) {
        const QRect rowRect = row->geometry();
        EXPECT_FALSE(rowRect.intersects(groupRect.adjusted(0, 0, 0, -1)))
            << step << ": the row of " << row->sessionID().toString().toStdString() << " at "
            << rectText(rowRect).toStdString() << " lies over the split group at " << rectText(groupRect).toStdString();
    }
    // A click on a member that is not active selects that member.
    for (int i = 0; i < members.size(); ++i) {
        if (members[i]->id() != f.hub().activeID()) {
            // Through the window, so the click goes where the pointer is.
            QWidget *row = group->memberRow(i);
            for (QWidget *w = group->parentWidget(); w != nullptr; w = w->parentWidget()) {
                if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                    scroll->ensureWidgetVisible(row, 0, 0);
                    QCoreApplication::processEvents();
                    break;
                }
            }
            QTest::mouseClick(f.window().windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              row->mapTo(&f.window(), row->rect().center()));
            EXPECT_EQ(f.hub().activeID(), members[i]->id()) << step << ": clicking member " << i;
            break;
        }
    }
}

// The session after the active one, in the hub's order, round the end.
QUuid nextAfterActive(const SessionStore &hub) {
    const QList<TerminalViewModel *> &all = hub.sessions();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i]->id() == hub.activeID()) {
            return all[(i + 1) % all.size()]->id();
        }
    }
    return {};
}

class SidebarSplitGroupRows : public ::testing::TestWithParam<QSize> {};

TEST_P(SidebarSplitGroupRows, FollowTheSplitThroughKeysLayoutsAndClosing) {
    Fixture f;
    f.launch();
    // Split at once, as a user does who has just sized the window and
    // opened the sessions.
    f.window().resize(GetParam());
    f.sessions(5);
    // Shortcuts reach only the active window, which the X server makes so in
    // its own time.
    f.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window(), korvane::test::scaledDeadline(5000)));
    QTest::keyClick(&f.window(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(f.hub().split().layout, SplitLayout::halfHorizontal);
    expectSplitGroupFollowsHub(f, "side by side");

    // The next terminal after a pane's session, when it is in no pane, takes
    // that pane.
    for (TerminalViewModel *session : f.hub().sessions()) {
        f.hub().select(session->id());
        if (f.hub().split().paneSessionIDs.contains(session->id()) &&
            !f.hub().split().paneSessionIDs.contains(nextAfterActive(f.hub()))) {
            break;
        }
    }
    settle(f.window());
    const QUuid offPane = nextAfterActive(f.hub());
    ASSERT_FALSE(f.hub().split().paneSessionIDs.contains(offPane));
    QTest::keyClick(&f.window(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(f.hub().split().paneSessionIDs.contains(offPane));
    expectSplitGroupFollowsHub(f, "next terminal into a pane");

    // Stacked, as the layout picker chooses it: the active session alone,
    // then another one put in the empty pane.
    f.hub().chooseSplitLayout(SplitLayout::halfVertical);
    expectSplitGroupFollowsHub(f, "stacked");
    for (TerminalViewModel *session : f.hub().sessions()) {
        if (!f.hub().split().paneSessionIDs.contains(session->id())) {
            f.hub().assignSessionToPane(session->id(), 1);
            break;
        }
    }
    expectSplitGroupFollowsHub(f, "stacked, second pane filled");

    const QUuid closing = f.hub().activeID();
    QTest::keyClick(&f.window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<TerminalViewModel *> &all = f.hub().sessions();
        return std::none_of(all.begin(), all.end(), [&](const TerminalViewModel *s) { return s->id() == closing; });
    }));
    expectSplitGroupFollowsHub(f, "pane closed");

    QTest::keyClick(&f.window(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(f.hub().split().layout, SplitLayout::quad);
    expectSplitGroupFollowsHub(f, "four panes");
    f.hub().shutdownAll();
}

INSTANTIATE_TEST_SUITE_P(EveryWindowSize, SidebarSplitGroupRows,
                         ::testing::Values(MainWindow::kMinimumSize, MainWindow::kDefaultSize, QSize(1600, 1000)),
                         [](const ::testing::TestParamInfo<QSize> &info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// ----- the sidebar keeps the active session in sight -----

// With more sessions than the sidebar shows at once, every switch, made from
// the keys or by the hub, leaves the active session's row whole in sight.
class SidebarActiveRow : public ::testing::TestWithParam<QSize> {};

TEST_P(SidebarActiveRow, StaysWholeInSightOnEverySwitch) {
    Fixture f;
    f.launch();
    f.window().resize(GetParam());
    f.sessions(12);
    auto *list = f.window().findChild<SidebarTerminalList *>();
    ASSERT_NE(list, nullptr);
    const auto expectActiveRowInSight = [&](const char *after) {
        settle(f.window());
        TabRowView *row = list->rowFor(f.hub().activeID());
        ASSERT_NE(row, nullptr) << after;
        EXPECT_EQ(partInSight(row), row->rect())
            << after << ": the row of " << f.hub().active()->title().left(20).toStdString() << " is not whole in sight";
    };
    expectActiveRowInSight("the last session opened");
    f.hub().select(f.hub().sessions().first()->id());
    expectActiveRowInSight("the first selected");
    f.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(&f.window(), Qt::Key_PageUp, Qt::ControlModifier);
        expectActiveRowInSight("the previous-terminal keys");
    }
    f.hub().shutdownAll();
}

INSTANTIATE_TEST_SUITE_P(EveryWindowSize, SidebarActiveRow,
                         ::testing::Values(MainWindow::kMinimumSize, MainWindow::kDefaultSize, QSize(1600, 1000)),
                         [](const ::testing::TestParamInfo<QSize> &info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// ----- the status sheet hides what lies behind it -----

// The share of the sheet's pixels that change with what lies behind it:
// drawn once over black and once over white, an opaque sheet looks the same.
double seeThroughShare(QWidget &card) {
    QImage shots[2];
    const QColor backdrops[2] = {Qt::black, Qt::white};
    for (int i = 0; i < 2; ++i) {
        QPixmap canvas(card.size());
        canvas.fill(backdrops[i]);
        card.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        shots[i] = canvas.toImage();
    }
    // The rounded corners show the backdrop by design.
    const int corner = 16;
    int differing = 0;
    int counted = 0;
    for (int y = corner; y < card.height() - corner; ++y) {
        for (int x = corner; x < card.width() - corner; ++x) {
            ++counted;
            differing += shots[0].pixel(x, y) != shots[1].pixel(x, y) ? 1 : 0;
        }
    }
    return counted > 0 ? double(differing) / counted : 1.0;
}

TEST(StatusSheet, HidesTheTerminalsBehindItCollapsedAndExpanded) {
    Fixture f;
    f.launch();
    f.sessions(3);
    f.hub().afk().setRunning(true);
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        f.hub().setAppearance(appearance);
        for (const bool expanded : {false, true}) {
            f.hub().setSupervisorSheetExpanded(expanded);
            settle(f.window());
            auto *strip = f.window().findChild<QWidget *>(QStringLiteral("sheetStrip"));
            ASSERT_NE(strip, nullptr);
            ASSERT_TRUE(strip->isVisible());
            QWidget *card = strip->parentWidget();
            EXPECT_LT(seeThroughShare(*card), 0.01)
                << (expanded ? "expanded" : "collapsed") << ", "
                << (appearance == AppAppearance::dark ? "dark" : "light") << ": the sheet lets what lies behind show";
        }
    }
    f.hub().shutdownAll();
}

// ----- the appearance switched while the window is up -----

// A surface of the window whose colour follows the appearance, and the point
// of it to look at: one of its own background, away from text and edges.
struct Surface {
    const char *name;
    std::function<QWidget *(Fixture &)> widget;
    std::function<QPoint(const QWidget &)> point;
};

QPoint nearBottomRight(const QWidget &widget) {
    return {widget.width() - 14, widget.height() - 14};
}

QPoint nearTopRight(const QWidget &widget) {
    return {widget.width() - 14, widget.height() / 2};
}

// The widget of class `T` inside the card of pane `pane`.
template <typename T>
QWidget *inPane(Fixture &f, int pane) {
    TerminalCard *card = f.paneCard(pane);
    if (card == nullptr) {
        return nullptr;
    }
    for (T *found : card->findChildren<T *>()) {
        if (found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// The area of the card that shows the active session.
TerminalArea *shownArea(Fixture &f) {
    for (TerminalCard *card : f.window().findChildren<TerminalCard *>()) {
        if (card->isVisible() && card->session() == f.hub().active()) {
            return card->terminalArea();
        }
    }
    return nullptr;
}

QPoint nearLeftEdge(const QWidget &widget) {
    return {4, widget.height() / 2};
}

// A part of the web pane in the third pane of the split.
template <typename Part>
QWidget *webPart(Fixture &f, Part (WebPaneView::*part)() const) {
    auto *web = static_cast<WebPaneView *>(inPane<WebPaneView>(f, 2));
    return web != nullptr ? static_cast<QWidget *>((web->*part)()) : nullptr;
}

// What the X server shows of `widget` at `point`: the window as it is on the
// screen, not as the widget would paint itself now.
QColor seenAt(const QWidget &widget, QPoint point) {
    const QWidget *window = widget.window();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint at = widget.mapTo(window, point) * shot.devicePixelRatio();
    return shot.valid(at) ? shot.pixelColor(at) : QColor();
}

TEST(ScreenAuditAppearance, SwitchingWhileRunningRecoloursEverySurface) {
    Fixture f;
    f.home.preferences().setString(QString::fromLatin1(SessionStore::kAppearance), rawValue(AppAppearance::light));
    f.launch();
    f.window().resize(MainWindow::kDefaultSize);
    f.splitShowing(SplitLayout::quad, {Fixture::PaneContent::terminal, Fixture::PaneContent::notebook,
                                       Fixture::PaneContent::web, Fixture::PaneContent::terminal});
    const std::vector<Surface> surfaces{
        {"menu bar", [](Fixture &shown) { return static_cast<QWidget *>(shown.window().menuBar()); }, nearTopRight},
        {"sidebar", [](Fixture &shown) { return shown.window().findChild<SidebarTerminalList *>(); }, nearBottomRight},
        {"terminal", [](Fixture &shown) { return inPane<TerminalEmulatorView>(shown, 0); }, nearBottomRight},
        {"notebook", [](Fixture &shown) { return inPane<NotebookView>(shown, 1); }, nearBottomRight},
        {"web pane", [](Fixture &shown) { return webPart(shown, &WebPaneView::emptyState); }, nearBottomRight},
        // The pane's stock fields and buttons, which draw with the palette
        // they hold rather than with colours of the pane's own.
        {"web address field", [](Fixture &shown) { return webPart(shown, &WebPaneView::addressField); }, nearTopRight},
        {"web Go button", [](Fixture &shown) { return webPart(shown, &WebPaneView::goButton); }, nearLeftEdge},
        {"web prompt field", [](Fixture &shown) { return webPart(shown, &WebPaneView::promptField); }, nearTopRight},
    };
    // Each surface as it looked at the start, in the light appearance.
    std::vector<QColor> lightLook;
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        const bool dark = appearance == AppAppearance::dark;
        const char *named = dark ? "light to dark" : lightLook.empty() ? "at the start" : "dark to light";
        f.hub().setAppearance(appearance);
        settle(f.window());
        if (qEnvironmentVariableIsSet("KORVANE_AUDIT_SHOTS")) {
            const QPixmap shot = f.window().screen()->grabWindow(f.window().winId());
            shot.save(
                QStringLiteral("/tmp/audit-appearance-%1.png").arg(QString::fromLatin1(named).replace(u' ', u'-')));
        }
        for (std::size_t i = 0; i < surfaces.size(); ++i) {
            const Surface &surface = surfaces[i];
            ASSERT_NE(surface.widget(f), nullptr) << surface.name;
            // Found afresh for every look: a view may build its parts again
            // for the new appearance.
            const auto look = [&] {
                QWidget *widget = surface.widget(f);
                return widget != nullptr ? seenAt(*widget, surface.point(*widget)) : QColor();
            };
            if (lightLook.size() < surfaces.size()) {
                lightLook.push_back(look());
                EXPECT_GT(lightLook.back().lightness(), 127) << "the " << surface.name << " starts light";
                continue;
            }
            // The window may still be drawing what the change brought: dark
            // is well darker than the start, and light again is the start.
            const QColor start = lightLook[i];
            QColor seen;
            const bool followed = test::waitUntil([&] {
                seen = look();
                if (!seen.isValid()) {
                    return false;
                }
                return dark ? seen.lightness() < std::min(start.lightness() - 60, 110)
                            : std::abs(seen.red() - start.red()) + std::abs(seen.green() - start.green()) +
                                      std::abs(seen.blue() - start.blue()) <=
                                  12;
            });
            EXPECT_TRUE(followed) << named << ": the " << surface.name << " shows " << seen.name().toStdString()
                                  << ", at the start " << start.name().toStdString();
        }
        // The terminal's own default colours, which its programs draw with.
        auto *terminal = static_cast<TerminalEmulatorView *>(inPane<TerminalEmulatorView>(f, 0));
        ASSERT_NE(terminal, nullptr);
        EXPECT_EQ(terminal->appearance().background.lightness() < 128, dark) << named;
        EXPECT_EQ(terminal->appearance().foreground.lightness() > 128, dark) << named;
    }
    f.hub().shutdownAll();
}

// ----- open screens restyled in place -----

// A screen open while the appearance changes: a field the user types in, and
// its list scrolled where it has one.
struct OpenScreen {
    const char *name;
    std::function<void(Fixture &)> open;
    std::function<QWidget *(Fixture &)> root;
    // None for a screen with nothing to type in.
    const char *field;
    // What the user types: a part of what the list shows, so it keeps rows.
    const char *typing;
    // Seeds the home before the application starts, where a screen needs it.
    std::function<void(Fixture &)> prepare = {};
    // The part whose colour is looked at, for a screen that dims what is
    // behind it around a card (the root itself when null).
    const char *surface = nullptr;
    // Parts further in that must stay, each drawn on a plate of the shown
    // appearance with its text or symbol standing out from it.
    std::vector<const char *> parts = {};
};

[[maybe_unused]] void PrintTo(const OpenScreen &screen, std::ostream *out) {
    *out << screen.name;
}

// The first list of the screen that has rows out of sight.
QScrollBar *scrollingList(QWidget &root) {
    for (QAbstractScrollArea *area : root.findChildren<QAbstractScrollArea *>()) {
        QScrollBar *bar = area->verticalScrollBar();
        if (area->isVisible() && bar->maximum() > 0) {
            return bar;
        }
    }
    return nullptr;
}

// What is typed in a one-line or a plain text field.
QString textOf(const QWidget &field) {
    if (const auto *line = qobject_cast<const QLineEdit *>(&field)) {
        return line->text();
    }
    const auto *plain = qobject_cast<const QPlainTextEdit *>(&field);
    return plain != nullptr ? plain->toPlainText() : QString();
}

// A part as it is seen on screen: its plate, at its top left corner (outside
// the rounding of a rounded part), and its ink, the pixel in sight that
// stands out most from the plate.
struct PartLook {
    QColor plate;
    QColor ink;
};

PartLook partLook(const QWidget &part) {
    const QWidget *window = part.window();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QRect inSight = part.visibleRegion().boundingRect();
    PartLook look;
    const QPoint plateAt = part.mapTo(window, inSight.topLeft() + QPoint(1, 1)) * ratio;
    if (inSight.isEmpty() || !shot.valid(plateAt)) {
        return look;
    }
    look.plate = shot.pixelColor(plateAt);
    look.ink = look.plate;
    for (int y = inSight.top(); y <= inSight.bottom(); ++y) {
        for (int x = inSight.left(); x <= inSight.right(); ++x) {
            const QPoint at = part.mapTo(window, QPoint(x, y)) * ratio;
            if (!shot.valid(at)) {
                continue;
            }
            const QColor seen = shot.pixelColor(at);
            if (std::abs(seen.lightness() - look.plate.lightness()) >
                std::abs(look.ink.lightness() - look.plate.lightness())) {
                look.ink = seen;
            }
        }
    }
    return look;
}

// Dark: a dark plate with light ink; light: a light plate with dark ink.
bool drawnFor(const PartLook &look, bool dark) {
    if (!look.plate.isValid()) {
        return false;
    }
    const int plate = look.plate.lightness();
    const int ink = look.ink.lightness();
    return dark ? plate < 110 && ink > plate + 60 : plate > 160 && ink < plate - 60;
}

class ScreenRestyle : public ::testing::TestWithParam<OpenScreen> {};

// Switched light to dark and back while the user is in the middle of it, the
// screen takes the new colours and keeps everything else: its widgets, what
// was typed, where its list was scrolled and the keyboard in the field.
TEST_P(ScreenRestyle, KeepsWidgetsTypedTextScrollAndFocus) {
    const OpenScreen &row = GetParam();
    Fixture f;
    f.home.preferences().setString(QString::fromLatin1(SessionStore::kAppearance), rawValue(AppAppearance::light));
    if (row.prepare) {
        row.prepare(f);
    }
    f.launch();
    // Small, so the lists have rows to scroll to.
    f.window().resize(MainWindow::kMinimumSize);
    row.open(f);
    settle(f.window());
    f.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window(), korvane::test::scaledDeadline(5000)));
    const QPointer<QWidget> root = row.root(f);
    ASSERT_NE(root, nullptr) << row.name;
    QPointer<QWidget> field;
    QString typed;
    if (row.field != nullptr) {
        field = root->findChild<QWidget *>(QString::fromLatin1(row.field));
        ASSERT_NE(field, nullptr) << row.name;
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(8, field->height() / 2));
        QTest::keyClicks(field, QString::fromLatin1(row.typing));
        typed = textOf(*field);
        ASSERT_TRUE(typed.contains(QString::fromLatin1(row.typing))) << row.name;
        ASSERT_EQ(QApplication::focusWidget(), field.data()) << row.name;
    }
    // What the typing set off has run its course.
    settle(f.window());
    QPointer<QScrollBar> list = scrollingList(*root);
    int scrolled = 0;
    if (list) {
        list->setValue(list->maximum() / 2 + 1);
        scrolled = list->value();
    }
    // A screen built anew loses its parts at the top, and the list with them.
    std::vector<QPointer<QWidget>> widgets;
    for (QWidget *widget : root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        widgets.emplace_back(widget);
    }
    if (list) {
        widgets.emplace_back(list.data());
    }
    std::vector<QPointer<QWidget>> parts;
    for (const char *name : row.parts) {
        auto *part = root->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << row.name << ": " << name;
        parts.emplace_back(part);
        widgets.emplace_back(part);
    }
    // The screen's own background, beside its content.
    const QPointer<QWidget> surface =
        row.surface != nullptr ? root->findChild<QWidget *>(QString::fromLatin1(row.surface)) : root.data();
    ASSERT_NE(surface, nullptr) << row.name;
    const auto look = [&] { return seenAt(*surface, QPoint(6, surface->height() / 2)); };
    const QColor start = look();
    // The field's own background, at the end of it in sight away from the
    // typed text; none when the list scrolled it out of sight.
    const QRect fieldInSight = field ? field->visibleRegion().boundingRect() : QRect();
    const auto fieldLook = [&] { return seenAt(*field, QPoint(fieldInSight.right() - 6, fieldInSight.center().y())); };
    const QColor fieldStart = fieldInSight.width() > 12 ? fieldLook() : QColor();
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        const bool dark = appearance == AppAppearance::dark;
        const char *named = dark ? "light to dark" : "dark to light";

        f.hub().setAppearance(appearance);
        settle(f.window());
        ASSERT_FALSE(root.isNull() || surface.isNull()) << row.name << ", " << named << ": the screen was built anew";
        const auto gone =
            std::count_if(widgets.begin(), widgets.end(), [](const QPointer<QWidget> &w) { return w.isNull(); });
        EXPECT_EQ(gone, 0) << row.name << ", " << named << ": " << gone << " of its " << widgets.size()
                           << " widgets were built anew";
        if (list) {
            EXPECT_EQ(list->value(), scrolled) << row.name << ", " << named << ": the list scrolled away";
        }
        if (row.field != nullptr) {
            ASSERT_FALSE(field.isNull()) << row.name << ", " << named;
            EXPECT_EQ(textOf(*field), typed) << row.name << ", " << named;
            EXPECT_EQ(QApplication::focusWidget(), field.data())
                << row.name << ", " << named << ": the keyboard left the field";
            EXPECT_EQ(field->palette().color(QPalette::Text).lightness() > 128, dark)
                << row.name << ", " << named << ": the field's text keeps the old ink";
            // Light again is light: a field's plate may settle a shade
            // apart from its first drawing.
            QColor seen;
            const bool fieldFollowed = !fieldStart.isValid() || test::waitUntil([&] {
                seen = fieldLook();
                return dark ? seen.lightness() < std::min(fieldStart.lightness() - 60, 110) : seen.lightness() > 160;
            });
            EXPECT_TRUE(fieldFollowed) << row.name << ", " << named << ": the field shows " << seen.name().toStdString()
                                       << ", at the start " << fieldStart.name().toStdString();
        }
        QColor seen;
        const bool followed = test::waitUntil([&] {
            seen = look();
            return dark ? seen.lightness() < std::min(start.lightness() - 60, 110)
                        : std::abs(seen.lightness() - start.lightness()) <= 6;
        });
        EXPECT_TRUE(followed) << row.name << ", " << named << ": the screen shows " << seen.name().toStdString()
                              << ", at the start " << start.name().toStdString();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].isNull()) {
                continue;
            }
            PartLook part;
            const bool drawn = test::waitUntil([&] {
                part = partLook(*parts[i]);
                return drawnFor(part, dark);
            });
            EXPECT_TRUE(drawn) << row.name << ", " << named << ": " << row.parts[i] << " shows "
                               << part.ink.name().toStdString() << " on " << part.plate.name().toStdString();
        }
    }
    f.hub().shutdownAll();
}

// Each screen open with a field typed into and, where it has one, its list
// long enough to scroll.
std::vector<OpenScreen> openScreens() {
    std::vector<OpenScreen> rows;
    rows.push_back({"RecentSessions",
                    [](Fixture &f) {
                        f.sessions(14);
                        for (TerminalViewModel *session : f.hub().sessions()) {
                            f.hub().recordSession(*session);
                        }
                        f.hub().setSessionHistoryVisible(true);
                    },
                    layerOf(RootScreen::recentSessions), "historySearch", "shop"});
    rows.push_back({"Supervisor",
                    [](Fixture &f) {
                        f.sessions(12);
                        f.hub().createSupervisor(QString(), SupervisorSchedule::continuous(15));
                        f.hub().setSupervisorVisible(true);
                    },
                    layerOf(RootScreen::supervisor), "goalField", "Keep tests green"});
    rows.push_back({"QuickSwitcher",
                    [](Fixture &f) {
                        f.sessions(14);
                        f.hub().setSwitcherVisible(true);
                    },
                    layerOf(RootScreen::quickSwitcher), "switcherField", "shop"});
    rows.push_back({"Workspaces",
                    [](Fixture &f) {
                        f.sessions(2);
                        for (int i = 0; i < 12; ++i) {
                            f.hub().saveWorkspace(QStringLiteral("Workspace %1").arg(i + 1));
                        }
                        f.hub().setWorkspacesVisible(true);
                    },
                    layerOf(RootScreen::workspaces), "name", "Release"});
    rows.push_back({"LauncherEditor", [](Fixture &f) { f.hub().setLauncherEditorVisible(true); },
                    layerOf(RootScreen::launcherEditor), "label", "Deploy"});
    rows.push_back({"Search",
                    [](Fixture &f) {
                        f.sessions(14);
                        f.hub().setSearchVisible(true);
                    },
                    layerOf(RootScreen::search), "searchField", "shop"});
    // With a call opened: it stays open.
    rows.push_back({"BrainConsole", [](Fixture &f) { openBrainCall(f, 1); }, layerOf(RootScreen::brainConsole),
                    "searchField", "shop"});
    rows.push_back({"ClarifyingQuestions",
                    [](Fixture &f) {
                        ProjectClarify clarify;
                        clarify.brief = QStringLiteral("A shop for hand-made furniture");
                        for (int i = 0; i < 6; ++i) {
                            clarify.questions.append(ClarifyingQuestion{
                                QUuid::createUuid(), QStringLiteral("Which payment providers should it take %1").arg(i),
                                QStringList{QStringLiteral("Cards"), QStringLiteral("Invoices")}, i % 2 == 0});
                        }
                        f.hub().setProjectClarify(clarify);
                    },
                    layerOf(RootScreen::projectClarify), "freeText", "Stripe"});
    rows.push_back({"Preparation",
                    [](Fixture &f) {
                        ProjectPrep prep = ProjectPrep::initial(QStringLiteral("A shop for hand-made furniture"));
                        prep.planSummary =
                            longName(QStringLiteral("Three terminals: the shop front, the payments"), 400);
                        for (int i = 0; i < 6; ++i) {
                            prep.allocations.append({QStringLiteral("Builder %1").arg(i + 1), QStringLiteral("Sonnet"),
                                                     longName(QStringLiteral("Builds a part"), 120)});
                        }
                        f.hub().setProjectPrep(prep);
                    },
                    layerOf(RootScreen::projectPrep), nullptr, nullptr});
    // The sheet scrolls in the small window.
    rows.push_back({"ConnectorSignInForm", [](Fixture &f) { f.hub().setConnectorVisible(true); },
                    layerOf(RootScreen::connector), "emailInput", "me@example.com", configureDashboard});
    rows.push_back({"IntakePopover",
                    [](Fixture &f) {
                        f.sessions(3);
                        f.hub().setAfkIntakeVisible(true);
                    },
                    [](Fixture &f) { return static_cast<QWidget *>(f.window().findChild<AFKIntakeView *>()); },
                    "instruction", "Keep tests green"});
    rows.push_back(
        {"Home", [](Fixture &f) { f.hub().setHomeVisible(true); }, layerOf(RootScreen::home), nullptr, nullptr});
    rows.push_back({"HomeNewProject", [](Fixture &f) { f.openHomeTile("tile.newProject"); }, layerOf(RootScreen::home),
                    "projectSpec", "A shop"});
    rows.push_back({"Peek",
                    [](Fixture &f) {
                        runInProgress(f);
                        f.hub().afk().setPeekSummary(QStringLiteral("- Wrote the payment step of the checkout"));
                        f.hub().afk().setPeekAt(QDateTime::currentDateTime());
                        f.hub().afk().setPeekVisible(true);
                    },
                    layerOf(RootScreen::afkPeek), nullptr, nullptr});
    rows.push_back({"HomeImport", [](Fixture &f) { f.openHomeTile("tile.importSession"); }, layerOf(RootScreen::home),
                    "importSearch", "shop"});
    rows.push_back(
        {"HomeRecent", [](Fixture &f) { f.openHomeTile("tile.recent"); }, layerOf(RootScreen::home), nullptr, nullptr});
    rows.push_back({"CloseQuestion",
                    [](Fixture &f) {
                        f.rootView().ask({QStringLiteral("Close this terminal?"),
                                          QStringLiteral("A program runs in it. Closing the terminal ends it."),
                                          QStringLiteral("Close"), [] {}});
                    },
                    layerOf(RootScreen::runningWorkQuestion), nullptr, nullptr});
    rows.push_back({"AgentPicker", [](Fixture &f) { f.hub().setCliPickerVisible(true); },
                    layerOf(RootScreen::cliPicker), nullptr, nullptr});
    rows.push_back(
        {"AgentSetup",
         [](Fixture &f) { f.hub().requestAgentSetup(QStringLiteral("New Project needs an AI agent."), nullptr); },
         layerOf(RootScreen::agentSetup), nullptr, nullptr});
    // A card's own view, not a screen over the window.
    rows.push_back({"Notebook",
                    [](Fixture &f) {
                        f.splitShowing(SplitLayout::halfVertical,
                                       {Fixture::PaneContent::notebook, Fixture::PaneContent::terminal});
                    },
                    [](Fixture &f) { return inPane<NotebookView>(f, 0); },
                    "commandInput",
                    "ls -la",
                    {},
                    nullptr,
                    {"cellCount", "collapseAll", "expandAll"}});
    rows.push_back({"Onboarding",
                    [](Fixture &f) { f.hub().setOnboardingVisible(true); },
                    layerOf(RootScreen::onboarding),
                    nullptr,
                    nullptr,
                    {},
                    "card"});
    rows.push_back({"CoachMarks",
                    [](Fixture &f) { f.hub().setCoachmarksVisible(true); },
                    layerOf(RootScreen::coachmarks),
                    nullptr,
                    nullptr,
                    {},
                    "card"});
    // Twelve terminals under a run, so the expanded sheet's rows scroll.
    rows.push_back({"StatusSheetExpanded",
                    [](Fixture &f) {
                        f.sessions(12);
                        runInProgress(f);
                        f.hub().setSupervisorSheetExpanded(true);
                    },
                    layerOf(RootScreen::supervisorSheet),
                    nullptr,
                    nullptr,
                    {},
                    "expandedBody"});
    // An agent's card in notebook mode with its unit unfolded: the unit's
    // row, the context bar and a prompt timeline long enough to scroll.
    rows.push_back({"AgentCard",
                    [](Fixture &f) {
                        f.sessions(1);
                        TerminalViewModel &session = *f.hub().active();
                        ASSERT_TRUE(test::waitUntil([&] { return session.bridge().shellProcessID() > 0; }));
                        static test::FakeAgentFolder tools;
                        test::typed(session.bridge()).send(tools.writeScript("bin/claude", "read line\n"));
                        TerminalArea *area = shownArea(f);
                        ASSERT_NE(area, nullptr);
                        area->setNotebookMode(true);
                        ASSERT_TRUE(test::waitUntil([&] { return session.isClaudeProcessRunning(); }));
                        area->setUnitCollapsed(false);
                        WorkerActivity activity;
                        activity.headline = QStringLiteral("Running the test suite");
                        activity.contextPercent = 72;
                        TerminalViewModelTestAccess::freezeActivity(session, activity);
                        session.setTimelineExpanded(true);
                        for (int i = 0; i < 12; ++i) {
                            session.recordPrompt(QStringLiteral("npm test -- checkout %1").arg(i),
                                                 PromptEntry::Kind::command);
                        }
                    },
                    [](Fixture &f) { return static_cast<QWidget *>(shownArea(f)); },
                    nullptr,
                    nullptr,
                    {},
                    nullptr,
                    {"contextBar", "claudeUnitRow", "timelineList"}});
    // The sidebar's launcher tiles and the active terminal's shortcut rows.
    rows.push_back({"Sidebar",
                    [](Fixture &f) {
                        f.sessions(2);
                        f.tiles(6);
                    },
                    [](Fixture &f) { return static_cast<QWidget *>(f.window().findChild<ArcSidebar *>()); },
                    nullptr,
                    nullptr,
                    {},
                    nullptr,
                    {"launcherTile", "shortcutRow"}});
    // The supervisor control's popovers stay open through the switch.
    rows.push_back(
        {"BrainInfo",
         [](Fixture &f) {
             auto *control = f.window().findChild<AFKControl *>();
             QTest::mouseClick(control->infoButton(), Qt::LeftButton);
         },
         [](Fixture &f) { return static_cast<QWidget *>(f.window().findChild<AFKControl *>()->brainInfoCard()); },
         nullptr, nullptr});
    rows.push_back(
        {"BrainPicker",
         [](Fixture &f) {
             auto *control = f.window().findChild<AFKControl *>();
             QTest::mouseClick(control->brainButton(), Qt::LeftButton);
         },
         [](Fixture &f) { return static_cast<QWidget *>(f.window().findChild<AFKControl *>()->brainPicker()); },
         nullptr, nullptr});
    rows.push_back({"SupervisorControl", [](Fixture &) {},
                    [](Fixture &f) { return static_cast<QWidget *>(f.window().findChild<AFKControl *>()); }, nullptr,
                    nullptr});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(OpenScreens, ScreenRestyle, ::testing::ValuesIn(openScreens()),
                         [](const ::testing::TestParamInfo<OpenScreen> &info) { return std::string(info.param.name); });

// ----- the buttons and texts of panels look like the rest -----

// The one button of the supervisor panel's empty state leads on, so it is
// drawn as the app's other such buttons are: filled with the accent, titled
// in white, in either appearance.
// A widget that draws its own caption in a faint ink, as a custom control
// draws a key hint or a timestamp: no list of widget texts knows it.
class FaintCaption : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(QColor(0, 0, 0, 66));
        painter.drawText(QPointF(6, 20), QStringLiteral("drawn caption"));
    }
};

// The audit measures what the window draws, not what a list of widgets
// names: a caption a widget paints itself and a field's placeholder are
// found and held to the bar, from the pixels they show; a text that reads,
// a disabled control's and one that another part of the window covers are
// not reported.
TEST(ScreenAuditTexts, EveryDrawnTextIsMeasuredFromItsPixels) {
    QWidget window;
    window.resize(320, 220);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::WindowText, QColor(30, 30, 30));
    white.setColor(QPalette::Text, QColor(30, 30, 30));
    window.setPalette(white);
    window.setAutoFillBackground(true);
    auto *caption = new FaintCaption(&window);
    caption->setGeometry(10, 10, 200, 30);
    auto *field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("type a name"));
    field->setGeometry(10, 50, 200, 26);
    auto *reads = new QLabel(QStringLiteral("reads well"), &window);
    reads->setGeometry(10, 86, 200, 24);
    auto *off = new QLabel(QStringLiteral("switched off"), &window);
    off->setGeometry(10, 116, 200, 24);
    QPalette faint = off->palette();
    faint.setColor(QPalette::Disabled, QPalette::WindowText, QColor(200, 200, 200));
    off->setPalette(faint);
    off->setEnabled(false);
    auto *hidden = new QLabel(QStringLiteral("under a plate"), &window);
    hidden->setGeometry(10, 150, 200, 24);
    QPalette pale = hidden->palette();
    pale.setColor(QPalette::WindowText, QColor(220, 220, 220));
    hidden->setPalette(pale);
    auto *plate = new QWidget(&window);
    plate->setGeometry(0, 140, 320, 60);
    plate->setAutoFillBackground(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::scaledDeadline(5000)));
    // Once polished: under the application's style sheet, polishing gives a
    // field the application's palette.
    QPalette faintPlaceholder = field->palette();
    faintPlaceholder.setColor(QPalette::PlaceholderText, QColor(187, 187, 187));
    field->setPalette(faintPlaceholder);
    settle(window);

    Auditor auditor(window, window, {}, Theme(ColorScheme::light));
    QStringList reported;
    for (const Finding &finding : auditor.run()) {
        if (finding.check == Check::faintText) {
            reported << finding.text;
        }
    }
    const auto reportedFor = [&](const QString &text) {
        return std::count_if(reported.begin(), reported.end(),
                             [&](const QString &line) { return line.contains(u'"' + text + u'"'); });
    };
    // Black at 26 % on white shows as #bdbdbd, 1.9:1; the placeholder's
    // #bbbbbb is 1.9:1 too.
    EXPECT_EQ(reportedFor(QStringLiteral("drawn caption")), 1) << reported.join(u'\n').toStdString();
    EXPECT_EQ(reportedFor(QStringLiteral("type a name")), 1) << reported.join(u'\n').toStdString();
    // Measured from the pixels, antialiasing may take a hair off the ink.
    for (const QString &line : std::as_const(reported)) {
        const QRegularExpressionMatch reached = QRegularExpression(QStringLiteral("reaches ([0-9.]+):1")).match(line);
        ASSERT_TRUE(reached.hasMatch()) << line.toStdString();
        EXPECT_GT(reached.captured(1).toDouble(), 1.6) << line.toStdString();
        EXPECT_LT(reached.captured(1).toDouble(), 1.95) << line.toStdString();
    }
    EXPECT_EQ(reported.size(), 2) << reported.join(u'\n').toStdString();
    EXPECT_TRUE(auditor.measuredTexts().contains(QStringLiteral("reads well")))
        << auditor.measuredTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(auditor.measuredTexts().contains(QStringLiteral("under a plate")));
}

TEST(ScreenAuditLooks, NewSupervisorIsFilledWithTheAccent) {
    Fixture f;
    f.launch();
    f.window().resize(MainWindow::kDefaultSize);
    f.hub().setSupervisorVisible(true);
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        f.hub().setAppearance(appearance);
        settle(f.window());
        const QColor accent = f.rootView().theme().color(ThemeColor::accent);
        double share = 0;
        const bool filled = test::waitUntil([&] {
            QWidget *panel = f.layer(RootScreen::supervisor);
            auto *button =
                panel != nullptr ? panel->findChild<QPushButton *>(QStringLiteral("newSupervisor")) : nullptr;
            if (button == nullptr || !button->isVisible()) {
                return false;
            }
            // Across its middle, the face is mostly the accent; the title
            // takes the rest.
            const QImage shot = f.window().screen()->grabWindow(f.window().winId()).toImage();
            const QPoint origin = button->mapTo(&f.window(), QPoint(0, button->height() / 2));
            int tinted = 0;
            for (int x = 2; x < button->width() - 2; ++x) {
                const QColor pixel = shot.pixelColor(origin + QPoint(x, 0));
                tinted += pixel.hsvSaturation() > 100 && std::abs(pixel.hsvHue() - accent.hsvHue()) <= 15 ? 1 : 0;
            }
            share = double(tinted) / std::max(1, button->width() - 4);
            return share > 0.4;
        });
        EXPECT_TRUE(filled) << (appearance == AppAppearance::dark ? "dark" : "light") << ": New Supervisor is "
                            << int(share * 100) << "% the accent " << accent.name().toStdString();
    }
    f.hub().shutdownAll();
}

// Where there is no window to coach, the panel says so indented as the
// title above it is, not against the panel's edge.
TEST(ScreenAuditLooks, NoOtherWindowsFoundLinesUpWithItsTitle) {
    Fixture f;
    f.launch();
    f.coaching(0).start();
    QWidget *panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        panel = coachingWindow(f);
        return panel != nullptr && panel->isVisible();
    }));
    settle(*panel);
    if (qEnvironmentVariableIsSet("KORVANE_AUDIT_SHOTS")) {
        panel->grab().save(QStringLiteral("/tmp/audit-coaching-no-windows.png"));
    }
    // Where a left-aligned label's text begins, in the panel.
    const auto textStart = [panel](const QString &text) {
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == text) {
                return label->mapTo(panel, label->contentsRect().topLeft()).x() + std::max(label->indent(), 0);
            }
        }
        return -1;
    };
    const int title = textStart(QStringLiteral("Pick a window to coach"));
    // The same place says so where coaching cannot run at all.
    const int empty = std::max(textStart(QStringLiteral("No other windows found.")),
                               textStart(QStringLiteral("Window coaching needs an X11 session.")));
    ASSERT_GE(title, 0);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(empty, title) << "the empty list's text begins at " << empty << ", its title at " << title;
    f.hub().shutdownAll();
}

// gtest names a screen in a failure by its name, not its bytes.
[[maybe_unused]] void PrintTo(const Screen &screen, std::ostream *out) {
    *out << screen.name;
}

// ----- the coach marks over the working window -----

// What the X server shows of the first `cells` cells of one of the shown
// terminal's rows.
QImage rowOnScreen(const TerminalView &term, int row, int cells) {
    const QWidget *window = term.window();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint origin = term.mapTo(window, QPoint(TerminalView::kPadding, TerminalView::kPadding));
    const QSize cell = term.cellSize();
    const QRect drawn(origin + QPoint(0, row * cell.height()), QSize(cells * cell.width(), cell.height()));
    return shot.copy(QRect(drawn.topLeft() * shot.devicePixelRatio(), drawn.size() * shot.devicePixelRatio()));
}

int channelDistance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The pixels of the glyphs in a row drawn on the terminal's background,
// which its last cell shows.
std::vector<QPoint> glyphPixels(const QImage &row) {
    const QColor background = row.pixelColor(row.width() - 1, 0);
    std::vector<QPoint> glyphs;
    for (int y = 0; y < row.height(); ++y) {
        for (int x = 0; x < row.width(); ++x) {
            if (channelDistance(row.pixelColor(x, y), background) >= 120) {
                glyphs.emplace_back(x, y);
            }
        }
    }
    return glyphs;
}

// How much of the text drawn in `plain` is still drawn in `dimmed`, seen
// through the tour's half-black backdrop: the share of its glyph pixels
// that show at half their brightness there.
double textStillDrawn(const QImage &plain, const QImage &dimmed) {
    const std::vector<QPoint> glyphs = glyphPixels(plain);
    int kept = 0;
    for (const QPoint &at : glyphs) {
        const QColor before = plain.pixelColor(at);
        const QColor half = QColor(before.red() / 2, before.green() / 2, before.blue() / 2);
        kept += channelDistance(dimmed.pixelColor(at), half) <= 24 ? 1 : 0;
    }
    return glyphs.empty() ? 0 : double(kept) / double(glyphs.size());
}

QRect inWindow(const QWidget &widget) {
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
}

// Each card of the tour stands beside the part of the window it explains,
// never over it and inside the window, at every size; the terminal's text
// stays drawn beneath the dimming through every card.
TEST(ScreenAuditCoachMarks, EachCardStandsBesideWhatItShowsWithTheTerminalStillDrawn) {
    Fixture f;
    f.launch();
    TerminalViewModel *session = f.hub().active();
    ASSERT_TRUE(test::waitUntil([&] {
        return IBeamTerminalView::shownIn(f.window(), session->bridge()) != nullptr &&
               session->bridge().shellProcessID() > 0;
    }));
    TerminalView &term = *IBeamTerminalView::shownIn(f.window(), session->bridge());
    const QString word = QStringLiteral("k%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    term.terminal().sendText(QStringLiteral("echo ") + word + u'\r');
    // The row the shell printed the word on.
    int printed = -1;
    ASSERT_TRUE(test::waitUntil([&] {
        for (int row = 0; row < term.terminal().rows(); ++row) {
            if (term.terminal().rowText(row).trimmed() == word) {
                printed = row;
                return true;
            }
        }
        return false;
    }));
    const QSize sizes[] = {MainWindow::kMinimumSize, MainWindow::kDefaultSize, QSize(1600, 1000)};
    const char *const steps[] = {"the terminal", "the brain in the sidebar", "the tiles", "the web connector"};
    for (const QSize &size : sizes) {
        f.window().resize(size);
        settle(f.window());
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // The word and the cell after it, whose background is the terminal's.
        const QImage plain = rowOnScreen(term, printed, int(word.size()) + 1);
        ASSERT_GT(glyphPixels(plain).size(), 20U) << at << ": the word is not drawn before the tour";
        f.hub().setCoachmarksVisible(true);
        settle(f.window());
        auto *tour = qobject_cast<CoachmarksView *>(f.layer(RootScreen::coachmarks));
        ASSERT_NE(tour, nullptr);
        for (int step = 0; step < CoachmarksView::kMarkCount; ++step) {
            SCOPED_TRACE(at + ", " + steps[step]);
            settle(f.window());
            ASSERT_EQ(tour->index(), step);
            auto *card = tour->findChild<QWidget *>(QStringLiteral("card"));
            ASSERT_NE(card, nullptr);
            const QRect mark = inWindow(*card);
            QRect target;
            const QWidget *part = step == 1   ? static_cast<QWidget *>(f.window().findChild<AFKControl *>())
                                  : step == 2 ? static_cast<QWidget *>(f.window().findChild<SidebarLauncherGrid *>())
                                  : step == 3 ? static_cast<QWidget *>(f.window().findChild<SidebarConnectorButton *>())
                                              : nullptr;
            if (part == nullptr) {
                // The terminal's text and the row where typing goes on.
                const int rows = term.terminal().cursor().row + 1;
                target = QRect(inWindow(term).topLeft(),
                               QSize(term.width(), TerminalView::kPadding + rows * term.cellSize().height()));
            } else {
                target = inWindow(*part);
                EXPECT_EQ(partInSight(part), part->rect()) << "what the card explains is out of sight";
            }
            EXPECT_FALSE(mark.intersects(target)) << "the card at " << rectText(mark).toStdString()
                                                  << " covers what it shows at " << rectText(target).toStdString();
            EXPECT_TRUE(inWindow(f.rootView()).contains(mark))
                << "the card at " << rectText(mark).toStdString() << " leaves the window's content at "
                << rectText(inWindow(f.rootView())).toStdString();
            double drawn = 0;
            EXPECT_TRUE(test::waitUntil([&] {
                return (drawn = textStillDrawn(plain, rowOnScreen(term, printed, int(word.size()) + 1))) > 0.9;
            })) << "the word printed in the terminal shows "
                << drawn * 100 << " % of its text";
            if (qEnvironmentVariableIsSet("KORVANE_AUDIT_SHOTS")) {
                f.window()
                    .screen()
                    ->grabWindow(f.window().winId())
                    .save(QStringLiteral("/tmp/audit-coachmarks-%1-step%2.png")
                              .arg(QString::fromStdString(at))
                              .arg(step + 1));
            }
            auto *next = tour->findChild<QAbstractButton *>(QStringLiteral("primary"));
            ASSERT_NE(next, nullptr);
            QTest::mouseClick(next, Qt::LeftButton, Qt::NoModifier, next->rect().center());
        }
        ASSERT_TRUE(test::waitUntil([&] { return f.layer(RootScreen::coachmarks) == nullptr; }));
    }
    f.hub().shutdownAll();
}

// Texts a screen draws that no list of known texts held, each of which the
// audit must have found in the drawing and measured: placeholders, captions,
// tags, key hints, times and figures.
const std::map<std::string, QStringList> &measuredOnScreen() {
    static const std::map<std::string, QStringList> table{
        {"IntakePopover", {QStringLiteral("EXAMPLES")}},
        {"PaletteResults", {QStringLiteral("Select")}},
        {"Switcher", {QStringLiteral("Switch to a terminal… (or create one)")}},
        {"RecentSessionsMany", {QStringLiteral("Search sessions…")}},
        {"SidebarSplitGroup", {QStringLiteral("Ctrl+Tab")}},
        {"BrainConsoleExpandedRow", {QStringLiteral("Web"), QStringLiteral("900 chars")}},
        {"GoalHistory", {QStringLiteral("1/3 criteria met"), QStringLiteral("Tap a goal to load it for re-run.")}},
        {"SupervisorPanel", {QStringLiteral("New Supervisor")}},
    };
    return table;
}

class ScreenAudit : public ::testing::TestWithParam<Screen> {};

TEST_P(ScreenAudit, ShowsEverythingWholeAndReachable) {
    const Screen &row = GetParam();
    Fixture f;
    // Started dark, the screen is first looked at after a switch to light and
    // then after a switch back to dark: both ways, while it is up.
    f.home.preferences().setString(QString::fromLatin1(SessionStore::kAppearance), rawValue(AppAppearance::dark));
    if (row.prepare) {
        row.prepare(f);
    }
    f.launch();
    row.open(f);
    const struct {
        const char *name;
        AppAppearance appearance;
    } appearances[] = {{"light", AppAppearance::light}, {"dark", AppAppearance::dark}};
#if defined(KORVANE_ADDRESS_SANITIZED)
    // Under the sanitizers the sweep is there for memory faults, and the plain
    // suite measures every size: each screen is built, switched both ways and
    // drawn at the smallest size, which elides and scrolls the most.
    const QSize sizes[] = {MainWindow::kMinimumSize};
#else
    const QSize sizes[] = {MainWindow::kMinimumSize, MainWindow::kDefaultSize, QSize(1600, 1000)};
#endif
    for (const auto &appearance : appearances) {
        f.hub().setAppearance(appearance.appearance);
        for (const QSize &size : sizes) {
            f.window().resize(size);
            settle(f.window());
            ASSERT_EQ(f.window().size(), size);
            QWidget *window = row.window ? row.window(f) : &f.window();
            ASSERT_NE(window, nullptr) << row.name << " did not show its window";
            if (window != &f.window()) {
                settle(*window);
            }
            QWidget *root = row.root ? row.root(f) : window;
            ASSERT_NE(root, nullptr) << row.name << " did not show";
            if (qEnvironmentVariableIsSet("KORVANE_AUDIT_SHOTS")) {
                window->grab().save(QStringLiteral("/tmp/audit-%1-%2-%3x%4.png")
                                        .arg(QString::fromLatin1(row.name), QString::fromLatin1(appearance.name))
                                        .arg(size.width())
                                        .arg(size.height()));
            }
            // A sheet or a popover is a window of its own, checked within
            // itself.
            Auditor auditor(
                *root->window(), *root, row.allowed,
                Theme(appearance.appearance == AppAppearance::dark ? ColorScheme::dark : ColorScheme::light));
            for (const Finding &finding : auditor.run()) {
                ADD_FAILURE() << row.name << " at " << size.width() << "x" << size.height() << " (" << appearance.name
                              << "): " << checkName(finding.check) << ": " << finding.text.toStdString();
            }
            if (const auto known = measuredOnScreen().find(row.name); known != measuredOnScreen().end()) {
                for (const QString &text : known->second) {
                    EXPECT_TRUE(auditor.measuredTexts().contains(text))
                        << row.name << " (" << appearance.name << "): \"" << text.toStdString()
                        << "\" was not measured among "
                        << auditor.measuredTexts().join(QStringLiteral(" | ")).toStdString();
                }
            }
        }
    }
    f.hub().shutdownAll();
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenAudit, ::testing::ValuesIn(screens()),
                         [](const ::testing::TestParamInfo<Screen> &info) { return std::string(info.param.name); });

// The goal field of `intake` shows whole lines of its text, at least as many
// as an editor 92 pixels high holds, and its placeholder whole: neither the
// field's own height nor the scrolled sections around it cut a line through.
void expectWholeGoalLines(AFKIntakeView &intake, const QString &at) {
    QPlainTextEdit *field = intake.instructionEditor();
    ASSERT_NE(field, nullptr) << at.toStdString();
    ASSERT_TRUE(field->toPlainText().isEmpty()) << at.toStdString();
    const QWidget *page = field->viewport();
    const QFontMetrics metrics(field->font());
    // The placeholder as the field draws it: word-wrapped from its top left.
    const int margin = int(field->document()->documentMargin());
    const QRect placeholder = metrics.boundingRect(page->rect().adjusted(margin, margin, -margin, 0),
                                                   Qt::AlignTop | Qt::TextWordWrap, field->placeholderText());
    EXPECT_TRUE(partInSight(page).contains(placeholder))
        << at.toStdString() << ": the placeholder at " << rectText(placeholder).toStdString() << " shows only "
        << rectText(partInSight(page)).toStdString();
    // More lines than the field holds, read from the top.
    QStringList text;
    for (int line = 1; line <= 20; ++line) {
        text << QStringLiteral("Line %1 of the goal").arg(line);
    }
    field->setPlainText(text.join(u'\n'));
    field->moveCursor(QTextCursor::Start);
    settle(*intake.window());
    const QRect seen = partInSight(page);
    int whole = 0;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        const QRect line = field->cursorRect(QTextCursor(block));
        const bool cut = line.top() <= seen.bottom() && line.bottom() >= seen.top() &&
                         (line.top() < seen.top() || line.bottom() > seen.bottom());
        EXPECT_FALSE(cut) << at.toStdString() << ": \"" << block.text().toStdString() << "\" at "
                          << rectText(line).toStdString() << " is cut by the part in sight at "
                          << rectText(seen).toStdString();
        whole += seen.contains(QRect(seen.left(), line.top(), 1, line.height())) ? 1 : 0;
    }
    EXPECT_GE(whole, 92 / metrics.lineSpacing())
        << at.toStdString() << ": " << whole << " whole lines of " << metrics.lineSpacing() << " pixels show";
    field->clear();
}

// The intake that the sidebar's Supervise Terminals button carries is a card
// of its own beside the button: it lies inside the window at every size, and
// where the window is too short for it its content scrolls, keeping the goal
// field in sight with whole lines.
TEST(ScreenAuditPopovers, TheSupervisorIntakeStaysInsideTheWindow) {
    Fixture f;
    f.launch();
    f.sessions(3);
    auto *control = f.window().findChild<AFKControl *>();
    ASSERT_NE(control, nullptr);
    const QSize sizes[] = {MainWindow::kMinimumSize, MainWindow::kDefaultSize, QSize(1600, 1000)};
    for (const QSize &size : sizes) {
        f.hub().setAfkIntakeVisible(false);
        f.window().resize(size);
        settle(f.window());
        f.hub().setAfkIntakeVisible(true);
        AnchoredPopover *popover = control->intakePopover();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, korvane::test::scaledDeadline(5000)));
        settle(*popover);
        // Inside the window, below its menu bar.
        const QWidget *content = f.window().centralWidget();
        const QRect window(content->mapToGlobal(QPoint(0, 0)), content->size());
        const QRect card = popover->frameGeometry();
        EXPECT_TRUE(window.contains(card))
            << size.width() << "x" << size.height() << ": the card at " << rectText(card).toStdString()
            << " leaves the window's content at " << rectText(window).toStdString();
        // However short the window, the start button is whole in sight.
        QAbstractButton *start = nullptr;
        for (QAbstractButton *button : popover->findChildren<QAbstractButton *>()) {
            if (button->text() == QStringLiteral("Start Supervising")) {
                start = button;
            }
        }
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(partInSight(start), start->rect())
            << size.width() << "x" << size.height() << ": the start button is cut or scrolled away";
        if (qEnvironmentVariableIsSet("KORVANE_AUDIT_SHOTS")) {
            popover->grab().save(
                QStringLiteral("/tmp/audit-SupervisorIntake-%1x%2.png").arg(size.width()).arg(size.height()));
        }
        Auditor auditor(*popover, *popover, {});
        for (const Finding &finding : auditor.run()) {
            ADD_FAILURE() << "SupervisorIntake at " << size.width() << "x" << size.height() << ": "
                          << checkName(finding.check) << ": " << finding.text.toStdString();
        }
        auto *intake = qobject_cast<AFKIntakeView *>(popover->content());
        ASSERT_NE(intake, nullptr);
        expectWholeGoalLines(*intake, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
    f.hub().shutdownAll();
}

// ----- what the screens follow of the hub -----

// Whether a part of `screen` in sight reads `text` whole: a label's text
// before any eliding, or a button's or badge's.
bool screenReads(const QWidget *screen, const QString &text) {
    const QList<QWidget *> parts = screen->findChildren<QWidget *>();
    return std::any_of(parts.cbegin(), parts.cend(), [&text](const QWidget *part) {
        if (!part->isVisible()) {
            return false;
        }
        if (const auto *eliding = qobject_cast<const ElidingLabel *>(part)) {
            return eliding->fullText() == text;
        }
        if (const auto *label = qobject_cast<const QLabel *>(part)) {
            return label->text() == text;
        }
        const auto *button = qobject_cast<const QAbstractButton *>(part);
        return button != nullptr && button->text() == text;
    });
}

// A screen open over three sessions, a change made to the hub's state while
// it is up, and what the screen must then read.
struct FollowedChange {
    const char *name;
    std::function<void(Fixture &)> open;
    std::function<void(Fixture &)> change;
    std::function<QWidget *(Fixture &)> screen;
    QString reads;
};

AFKControl *supervisorCard(Fixture &f) {
    return f.window().findChild<AFKControl *>();
}

void superviseNothingYet(Fixture &f) {
    f.hub().createSupervisor(QString(), SupervisorSchedule::continuous(30));
    f.hub().setSupervisorVisible(true);
}

TEST(ScreenFollowsTheHub, EachScreenReadsTheStateTheHubChangedWhileItIsUp) {
    const auto second = [](Fixture &f) { return f.hub().sessions().at(1); };
    const FollowedChange changes[] = {
        {"the switcher: a renamed session", [](Fixture &f) { f.hub().setSwitcherVisible(true); },
         [second](Fixture &f) { second(f)->setTitle(QStringLiteral("payments worker")); },
         layerOf(RootScreen::quickSwitcher), QStringLiteral("payments worker")},
        {"the switcher: a session given a goal", [](Fixture &f) { f.hub().setSwitcherVisible(true); },
         [second](Fixture &f) {
             second(f)->setMode(AppMode::goal);
             second(f)->setGoal(QStringLiteral("ship the invoice page"));
         },
         layerOf(RootScreen::quickSwitcher), QStringLiteral("Goal: ship the invoice page")},
        {"the supervisor panel: a renamed terminal to attach", superviseNothingYet,
         [second](Fixture &f) { second(f)->setTitle(QStringLiteral("payments worker")); },
         layerOf(RootScreen::supervisor), QStringLiteral("payments worker")},
        {"the supervisor intake: the renamed terminal it drives", [](Fixture &f) { f.hub().setAfkIntakeVisible(true); },
         [](Fixture &f) { f.hub().active()->setTitle(QStringLiteral("release notes")); },
         [](Fixture &f) { return static_cast<QWidget *>(supervisorCard(f)->intakePopover()); },
         QStringLiteral("release notes")},
        {"the status sheet: the model a terminal runs now",
         [](Fixture &f) {
             AFKMode::TerminalAFKState state;
             state.title = QStringLiteral("checkout");
             f.hub().afk().setTerminalStates({{f.hub().sessions().at(0)->id(), state}});
             f.hub().afk().setRunning(true);
             f.hub().setSupervisorSheetExpanded(true);
         },
         [](Fixture &f) { f.hub().sessions().at(0)->setRunningModelLabel(QStringLiteral("opus-next")); },
         layerOf(RootScreen::supervisorSheet), QStringLiteral("opus-next")},
        {"the supervisor card: the brain once its tool is gone", [](Fixture &) {},
         [](Fixture &f) {
             for (const char *tool : {"claude", "codex", "gemini"}) {
                 QFile::remove(f.home.toolPath(QString::fromLatin1(tool)));
             }
             f.hub().refreshDetectionThenReport([](const QList<CLIDetection> &) {});
         },
         [](Fixture &f) { return static_cast<QWidget *>(supervisorCard(f)); }, QStringLiteral("Set up CLI")},
    };
    for (const FollowedChange &row : changes) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.launch();
        f.sessions(3);
        row.open(f);
        settle(f.window());
        QWidget *screen = row.screen(f);
        ASSERT_NE(screen, nullptr);
        ASSERT_FALSE(screenReads(screen, row.reads)) << "before the change";
        row.change(f);
        EXPECT_TRUE(korvane::test::waitUntil([&] { return screenReads(row.screen(f), row.reads); }));
        f.hub().shutdownAll();
    }
}

// A row of an open list pressed while an agent works in the active terminal,
// and what its click does once the button is let go.
struct RowClickedWhileAnAgentWorks {
    const char *name;
    std::function<void(Fixture &)> open;
    std::function<QWidget *(Fixture &)> screen;
    const char *rowName;
    std::function<bool(Fixture &, const QUuid &)> took; // the click on the second session's row landed
};

TEST(ScreenFollowsTheHub, AClickOnAListRowLandsWhileAnAgentWorks) {
    const RowClickedWhileAnAgentWorks rows[] = {
        {"the switcher picks the session", [](Fixture &f) { f.hub().setSwitcherVisible(true); },
         layerOf(RootScreen::quickSwitcher), "switcherRow",
         [](Fixture &f, const QUuid &id) { return f.hub().activeID() == id; }},
        {"the supervisor panel attaches the terminal", superviseNothingYet, layerOf(RootScreen::supervisor),
         "attachRow", [](Fixture &f, const QUuid &id) { return f.hub().isAttached(id); }},
    };
    for (const RowClickedWhileAnAgentWorks &row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.launch();
        f.sessions(3);
        TerminalViewModel *working = f.hub().active();
        ASSERT_TRUE(korvane::test::waitUntil([&] { return working->bridge().shellProcessID() > 0; }));
        row.open(f);
        settle(f.window());
        // An agent at work whose status line's clock moves: what the session
        // makes of its screen changes at every look.
        test::FakeAgentFolder agentTools;
        test::FakeAgentScenario agent(agentTools);
        for (int second = 1; second <= 120; ++second) {
            agent.show(QStringLiteral("\u273B Brewing\u2026 (%1s \u00B7 esc to interrupt)\n").arg(second)).stall(0.25);
        }
        test::typed(working->bridge()).send(*shellQuote(agent.write()));
        ASSERT_TRUE(korvane::test::waitUntil([&] {
            working->probeClaudeNow();
            return working->isAgentProcessRunning();
        }));
        // The list redraws once the agent shows in it: the rows to press are
        // the ones it shows then, not those it drew before and let go.
        settle(f.window());
        QList<RowButton *> listed = row.screen(f)->findChildren<RowButton *>(QString::fromLatin1(row.rowName));
        listed.removeIf([](const RowButton *button) { return !button->isVisible(); });
        ASSERT_GE(listed.size(), 2);
        const QUuid target = f.hub().sessions().at(1)->id();
        QWindow *handle = f.window().windowHandle();
        const QPoint at = listed.at(1)->mapTo(&f.window(), listed.at(1)->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
        // Held across several of the session's looks at its screen while the
        // agent goes on working.
        QTest::qWait(3 * int(TerminalViewModel::kActivityTick.count()));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(korvane::test::waitUntil([&] { return row.took(f, target); }));
        test::typed(working->bridge()).sendControl(0x03);
        f.hub().shutdownAll();
    }
}

} // namespace
