// Reading another application's accessibility tree over AT-SPI: the target
// program (tests/targets) on the test's own X server and session bus, with
// at-spi2-core's bus launcher on that bus, read and pressed by the reader;
// and coached clicks on it, from the tree and from screenshots, confirmed in
// the coaching panel and performed in the other application.
#include "Services/AXSnapshot.h"
#include "Services/AXTreeReader.h"
#include "Services/AccessibilityNames.h"
#include "Services/ClaudeRunner.h"
#include "Services/ClickPreview.h"
#include "Services/MouseEventPoster.h"
#include "Services/VazazManager.h"
#include "Services/WindowCapture.h"
#include "Views/Theme.h"
#include "Views/VazazPanelView.h"
#include "support/CoachTarget.h"
#include "support/FakeAgentTools.h"
#include "support/PrivateAccessibilityBus.h"
#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"
#include "support/ReaderSnapshot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace korvane;
using korvane::test::CoachTarget;
using korvane::test::waitUntil;
using Kind = AXPressResult::Kind;

namespace {

TEST(AccessibilityNamesTest, RolesAndActionsGetTheCoachingWords) {
    const struct {
        const char *atspi;
        const char *word;
    } roles[] = {
        {"push button", "AXButton"},
        {"toggle button", "AXButton"},
        {"check box", "AXCheckBox"},
        {"entry", "AXTextField"},
        {"text", "AXTextField"},
        {"password text", "AXTextField"},
        {"combo box", "AXComboBox"},
        {"label", "AXStaticText"},
        {"link", "AXLink"},
        {"menu item", "AXMenuItem"},
        {"page tab", "AXRadioButton"},
        {"frame", "AXWindow"},
        {"dialog", "AXWindow"},
        {"filler", "AXGroup"},
        {"panel", "AXGroup"},
        {"tool bar", "AXToolbar"},
        {"document web", "AXWebArea"},
        {"spin button", "AXIncrementor"},
        {"tool tip", "AXHelpTag"},
        {"table column header", "AXTableColumnHeader"},
        {"unknown", ""},
        {"invalid", ""},
        {"", ""},
    };
    for (const auto &row : roles) {
        EXPECT_EQ(accessibility::roleWord(QString::fromUtf8(row.atspi)), QString::fromUtf8(row.word)) << row.atspi;
    }
    const struct {
        const char *atspi;
        std::optional<QString> word;
    } actions[] = {
        {"press", QStringLiteral("AXPress")},
        {"Press", QStringLiteral("AXPress")},
        {"click", QStringLiteral("AXPress")},
        {"activate", QStringLiteral("AXPress")},
        {"Toggle", QStringLiteral("AXPress")},
        {"confirm", QStringLiteral("AXConfirm")},
        {"open", QStringLiteral("AXOpen")},
        {"jump", QStringLiteral("AXOpen")},
        {"ShowMenu", QStringLiteral("AXShowMenu")},
        {"show menu", QStringLiteral("AXShowMenu")},
        {"show-menu", QStringLiteral("AXShowMenu")},
        {"pick", QStringLiteral("AXPick")},
        {"Increase", QStringLiteral("AXIncrement")},
        {"increment", QStringLiteral("AXIncrement")},
        {"Decrease", QStringLiteral("AXDecrement")},
        {"SetFocus", std::nullopt},
        {"ScrollLeft", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &row : actions) {
        EXPECT_EQ(accessibility::actionWord(QString::fromUtf8(row.atspi)), row.word) << row.atspi;
    }
}

// --- Coached clicks: what the user confirms is what is pressed -------------

// How a model's answer names and places its click on the window of two
// buttons, "Save" and "Delete everything", and what happens between the
// confirmation and the press.
enum class CoachedAnswer {
    sameName,       // "Save", on Save
    paraphrase,     // "the save button", on Save
    swapped,        // "Save", on Delete everything
    hoverOnly,      // "Save", on Save; the pointer rests on Save before the press
    contentChanged, // "Save", on Save; Save is relabelled "Delete everything" before the press
};

// Where the answer comes from.
enum class CoachedPath {
    tree,                    // the tree, read and answered
    screenshotTreeReadable,  // a screenshot, after the tree pass got no answer
    screenshotAccessibility, // a screenshot, with accessibility switched off
};

struct CoachedClickRow {
    const char *name;
    CoachedAnswer answer;
    // The click the panel offers, as its confirmation names it; none: no
    // click is offered.
    std::optional<QString> offered;
    // The button ("save", "delete") whose pixels the confirmation shows
    // around the point; none: it shows no pixels.
    std::optional<QString> spotOn;
    // The button the confirmed click pressed, if any.
    std::optional<QString> pressed;
    // The panel's message after the press; empty for none.
    QString message;
};

const QString kCoachedControlMoved = QStringLiteral("That control moved. Re-run the coach and try again.");
const QString kCoachedSpotChanged =
    QStringLiteral("That spot changed since you confirmed it, so nothing was clicked. Re-run the coach and try again.");

// The window of two buttons (tests/targets: "pair"), at (100, 100), 400 by
// 200; the buttons' centres in the window, and where the model puts them in
// percent.
constexpr QPoint kPairAt(100, 100);
constexpr QPoint kSaveCentre(100, 90);
constexpr QPoint kDeleteCentre(300, 90);

// A session bus with the accessibility bus on it and a reader, shared by the
// program's tests (libatspi joins one accessibility bus per process), and the
// target application, registered there, for each test.
class AccessibilityTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session = new test::PrivateSessionBus;
        if (!session->isRunning()) {
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", session->address().toUtf8());
        accessibilityBus = new test::PrivateAccessibilityBus(session->address());
        reader = new AXTreeReader;
    }

    static void TearDownTestSuite() {
        delete reader;
        delete accessibilityBus;
        delete session;
        reader = nullptr;
        accessibilityBus = nullptr;
        session = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(session->isRunning()) << session->problem().toStdString();
        ASSERT_TRUE(accessibilityBus && accessibilityBus->isRunning());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        target = std::make_unique<CoachTarget>(environment);
        ASSERT_TRUE(target->started());
    }

    void TearDown() override { target.reset(); }

    // One snapshot, waited for. A walk of a few hundred elements is hundreds
    // of bus calls, which a loaded machine can stretch well past 15 s.
    std::optional<AXSnapshot> snapshot(int timeoutMs = 45000) {
        bool arrived = false;
        std::optional<AXSnapshot> taken = test::takeSnapshot(*reader, target->pid(), timeoutMs, &arrived);
        EXPECT_TRUE(arrived);
        return taken;
    }

    // Snapshots until one satisfies `ready` (the application registers and
    // draws its window in its own time).
    template <typename Ready>
    std::optional<AXSnapshot> snapshotWhen(Ready ready) {
        std::optional<AXSnapshot> taken;
        if (!waitUntil([&] { return (taken = snapshot()) && ready(*taken); }, 50000)) {
            return std::nullopt;
        }
        return taken;
    }

    AXPressResult press(int index, const AXSnapshot &from) {
        std::optional<AXPressResult> result;
        reader->press(index, from, &receiver, [&](AXPressResult pressed) { result = pressed; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 15000));
        return result.value_or(AXPressResult{});
    }

    void command(const QString &line) { ASSERT_TRUE(target->command(line, QStringLiteral("done "))); }

    static std::optional<int> indexOfLine(const AXSnapshot &snapshot, const QString &text) {
        const QStringList lines = snapshot.treeText.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].endsWith(text)) {
                return int(i);
            }
        }
        return std::nullopt;
    }

    // --- Coached clicks ---

    // The coaching controller's platform with the program's one reader
    // (libatspi joins one accessibility bus per process).
    static VazazManager::Platform readerPlatform() {
        VazazManager::Platform platform;
        platform.snapshot = [](qint32 pid, QObject *receiver, std::function<void(std::optional<AXSnapshot>)> done) {
            reader->snapshot(pid, receiver, std::move(done));
        };
        platform.press = [](int index, const AXSnapshot &snapshot, QObject *on,
                            std::function<void(AXPressResult)> done) {
            reader->press(index, snapshot, on, std::move(done));
        };
        return platform;
    }

    // The window with that id, once the controller's window list offers it.
    static std::optional<CapturableWindow> pickWindow(VazazManager &vazaz, quint32 id) {
        std::optional<CapturableWindow> picked;
        waitUntil([&] {
            vazaz.refreshWindows();
            for (const CapturableWindow &listed : vazaz.windows()) {
                if (listed.id == id) {
                    picked = listed;
                }
            }
            return picked.has_value();
        });
        return picked;
    }

    static void movePointer(QPointF to) {
        XTestMouseEventPoster().post({MouseEvent::Type::move, to, MouseEvent::Button::left, 1});
    }

    // The window's pixels now; null when it cannot be captured.
    QImage captured(quint32 window) {
        const QString path = shots.filePath(QStringLiteral("now.png"));
        return WindowCapture::capture(window, path) ? QImage(path).convertToFormat(QImage::Format_RGB32) : QImage();
    }

    // The pixels the confirmation should show around a point of the window
    // (the click lands 2 % of the height below the model's point), worked
    // out here from a capture of our own.
    QImage spotAround(quint32 window, QPoint centre) {
        const QPoint clicked(centre.x(), centre.y() + 4);
        return captured(window).copy(QRect(clicked - QPoint(60, 36), QSize(120, 72)));
    }

    QString answerJSON(CoachedPath path, CoachedAnswer answer, int saveIndex, int deleteIndex) const {
        const bool onDelete = answer == CoachedAnswer::swapped;
        const QString label =
            answer == CoachedAnswer::paraphrase ? QStringLiteral("the save button") : QStringLiteral("Save");
        const QString action =
            path == CoachedPath::tree
                ? QStringLiteral(R"({"index":%1,"label":"%2","kind":"click"})")
                      .arg(onDelete ? deleteIndex : saveIndex)
                      .arg(label)
                : QStringLiteral(R"({"label":"%1","x":%2,"y":45,"kind":"click"})").arg(label).arg(onDelete ? 75 : 25);
        return QStringLiteral(R"({"headline":"Save it","steps":["Press Save"],"tip":"","actions":[%1]})").arg(action);
    }

    void runRow(CoachedPath path, const CoachedClickRow &row, int number) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("p%1").arg(number);
        movePointer(QPointF(1200, 760));
        const std::optional<quint32> window =
            target->openWindow(QStringLiteral("pair %1 %2 %3").arg(name).arg(kPairAt.x()).arg(kPairAt.y()));
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitUntil([&] {
            const QImage now = captured(*window);
            return !now.isNull() && now.pixelColor(30, 70) == QColor(0xe6, 0xe6, 0xe6);
        })) << "the window is drawn";
        int saveIndex = -1;
        int deleteIndex = -1;
        if (path != CoachedPath::screenshotAccessibility) {
            const std::optional<AXSnapshot> tree = snapshotWhen([&](const AXSnapshot &s) {
                return s.treeText.startsWith(QStringLiteral("[0] Window \"") + name + u'"') &&
                       s.treeText.contains(QStringLiteral("\"Delete everything\""));
            });
            ASSERT_TRUE(tree);
            saveIndex = indexOfLine(*tree, QStringLiteral("Button \"Save\"")).value_or(-1);
            deleteIndex = indexOfLine(*tree, QStringLiteral("Button \"Delete everything\"")).value_or(-1);
            ASSERT_GE(saveIndex, 0);
            ASSERT_GE(deleteIndex, 0);
        }

        test::FakeAgentFolder folder;
        test::FakeBrain brain(folder);
        if (path == CoachedPath::screenshotTreeReadable) {
            brain.addReply({test::resultEnvelope(QStringLiteral("I can't tell from this."), 10, 10, 0)});
        }
        brain.addReply({test::resultEnvelope(answerJSON(path, row.answer, saveIndex, deleteIndex), 10, 10, 0)});

        // Screenshots in a folder of the row's own: test programs running
        // side by side see the same window numbers on their X servers.
        QTemporaryDir passShots;
        VazazManager::Platform platform = readerPlatform();
        platform.shotFolder = [&passShots] { return std::optional<QString>(passShots.path()); };
        VazazManager vazaz(platform, nullptr);
        vazaz.engine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), brain.path()));
        VazazPanelView panel(vazaz, true, Theme(ColorScheme::light));
        panel.move(760, 100);
        panel.show();

        vazaz.start();
        const std::optional<CapturableWindow> picked = pickWindow(vazaz, *window);
        ASSERT_TRUE(picked);
        vazaz.attach(*picked);
        vazaz.coachNow();
        ASSERT_TRUE(waitUntil([&] { return vazaz.phase().kind == VazazManager::Phase::Kind::showingTips; }, 60000))
            << vazaz.phase().message.toStdString();
        EXPECT_EQ(vazaz.lastShotPath().has_value(), path != CoachedPath::tree);

        // What the panel offers. (Parts of an earlier card may still wait
        // for deletion, hidden.)
        const auto shownChild = [&](const QString &objectName) -> QWidget * {
            for (QWidget *found : panel.findChildren<QWidget *>(objectName)) {
                if (found->isVisibleTo(&panel)) {
                    return found;
                }
            }
            return nullptr;
        };
        ASSERT_EQ(vazaz.result()->actions.size(), row.offered ? 1 : 0);
        if (row.offered) {
            EXPECT_EQ(vazaz.result()->actions[0].label, *row.offered);
            auto *offer = qobject_cast<QPushButton *>(shownChild(QStringLiteral("actionButton")));
            ASSERT_NE(offer, nullptr);
            offer->click();
            ASSERT_TRUE(vazaz.pendingAction());

            // What the confirmation shows: the name, and the pixels the
            // click lands on.
            const auto *label = qobject_cast<QLabel *>(shownChild(QStringLiteral("confirmLabel")));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), u'"' + *row.offered + u'"');
            const auto *spot = qobject_cast<QLabel *>(shownChild(QStringLiteral("confirmSpot")));
            EXPECT_EQ(spot != nullptr, row.spotOn.has_value());
            EXPECT_EQ(vazaz.pendingPreview().has_value(), row.spotOn.has_value());
            if (row.spotOn && spot && vazaz.pendingPreview()) {
                const bool onSave = *row.spotOn == u"save";
                const QImage shown = vazaz.pendingPreview()->crop;
                EXPECT_TRUE(shown == spotAround(*window, onSave ? kSaveCentre : kDeleteCentre));
                EXPECT_FALSE(shown == spotAround(*window, onSave ? kDeleteCentre : kSaveCentre));
                EXPECT_EQ(spot->pixmap().toImage().pixelColor(4, 4), shown.pixelColor(4, 4));
                EXPECT_EQ(vazaz.pendingPreview()->marker, QPointF(60, 36));
            }

            // Between the confirmation and the press.
            const QImage before = captured(*window);
            const QPoint save = kPairAt + kSaveCentre;
            if (row.answer == CoachedAnswer::hoverOnly) {
                movePointer(save);
                EXPECT_TRUE(target->command(QString(), QStringLiteral("hover ") + name + QStringLiteral(".save")));
                ASSERT_TRUE(waitUntil([&] { return captured(*window).pixelColor(30, 70) == QColor(0xd6, 0xe6, 0xf6); }))
                    << "the hover tint shows";
            } else if (row.answer == CoachedAnswer::contentChanged) {
                ASSERT_TRUE(target->command(QStringLiteral("relabel ") + name + QStringLiteral(" Delete everything"),
                                            QStringLiteral("done ") + name));
                ASSERT_TRUE(waitUntil([&] { return captured(*window) != before; })) << "the new label shows";
            }

            auto *verb = qobject_cast<QPushButton *>(shownChild(QStringLiteral("confirmVerb")));
            ASSERT_NE(verb, nullptr);
            EXPECT_TRUE(verb->isEnabled());
            verb->click();
            if (row.pressed) {
                EXPECT_TRUE(target->command(QString(), QStringLiteral("clicked ") + name + u'.' + *row.pressed, 15000));
            } else {
                EXPECT_TRUE(waitUntil([&] { return vazaz.phase().kind == VazazManager::Phase::Kind::error; }));
            }
        }
        // Time for any click that should not come.
        waitUntil([] { return false; }, 700);
        QStringList clicks = target->lines().filter(QStringLiteral("clicked ") + name + u'.');
        EXPECT_EQ(clicks,
                  row.pressed ? QStringList{QStringLiteral("clicked ") + name + u'.' + *row.pressed} : QStringList());
        EXPECT_EQ(vazaz.phase().message, row.message);
        vazaz.stop();
        ASSERT_TRUE(target->command(QStringLiteral("close ") + name, QStringLiteral("closed ") + name));
    }

    void runRows(CoachedPath path, std::initializer_list<CoachedClickRow> rows) {
        int number = 0;
        for (const CoachedClickRow &row : rows) {
            runRow(path, row, ++number);
        }
    }

    QTemporaryDir shots;
    static inline test::PrivateSessionBus *session = nullptr;
    static inline test::PrivateAccessibilityBus *accessibilityBus = nullptr;
    static inline AXTreeReader *reader = nullptr;
    std::unique_ptr<CoachTarget> target;
    QObject receiver;
};

TEST_F(AccessibilityTreeTest, ListsTheFormWindowAsTheModelReadsIt) {
    ASSERT_TRUE(target->openWindow(QStringLiteral("form f 100 100")));
    const std::optional<AXSnapshot> form =
        snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("TextField")); });
    ASSERT_TRUE(form);

    const QString a80 = QString(79, u'a') + u'Z';
    const QString b80 = QString(80, u'b') + QChar(0x2026);
    const QString expected = QStringLiteral("[0] Window \"Form f\"\n"
                                            "  [1] Button \"Save\"\n"
                                            "  [2] Button \"Disabled\"\n"
                                            "  [3] Button\n"
                                            "  [4] StaticText \"") +
                             a80 + QStringLiteral("\"\n  [5] StaticText \"") + b80 +
                             QStringLiteral("\"\n"
                                            "  [6] StaticText \"two lines\"\n"
                                            "  [7] TextField \"") +
                             QString(60, u'v') +
                             QStringLiteral("\"\n"
                                            "  [8] TextField\n"
                                            "  [9] TextField");
    EXPECT_EQ(form->treeText, expected);
    EXPECT_EQ(form->pid, target->pid());
    ASSERT_EQ(form->elements.size(), 10);
    EXPECT_EQ(form->elements.lastKey(), 9);

    const AXElementRecord &save = form->elements[1];
    EXPECT_EQ(save.role, "Button");
    EXPECT_EQ(save.label, "Save");
    EXPECT_EQ(save.actions, QStringList{QStringLiteral("AXPress")});
    EXPECT_EQ(save.signature, "AXButton|Save|AXPress");
    ASSERT_TRUE(save.frame);
    EXPECT_TRUE(QRectF(100, 100, 360, 420).contains(*save.frame)) << save.frame->x() << "," << save.frame->y();
    EXPECT_EQ(form->elements[2].signature, "AXButton|Disabled|");
    EXPECT_EQ(form->elements[9].signature, "AXTextField||");
}

TEST_F(AccessibilityTreeTest, FocusedIndexIsTheFocusedRecordedElement) {
    ASSERT_TRUE(target->openWindow(QStringLiteral("form f 100 100")));
    command(QStringLiteral("activate f"));
    command(QStringLiteral("focus f save"));
    const std::optional<AXSnapshot> onSave =
        snapshotWhen([](const AXSnapshot &s) { return s.focusedIndex.has_value(); });
    ASSERT_TRUE(onSave);
    EXPECT_EQ(onSave->focusedIndex, 1);

    // The focused panel has no label and no action: it is not recorded.
    command(QStringLiteral("focus f plain"));
    const std::optional<AXSnapshot> onPanel =
        snapshotWhen([](const AXSnapshot &s) { return !s.focusedIndex.has_value(); });
    ASSERT_TRUE(onPanel);
    EXPECT_EQ(onPanel->elements.size(), 10);
}

TEST_F(AccessibilityTreeTest, TheActiveWindowIsTheRoot) {
    ASSERT_TRUE(target->openWindow(QStringLiteral("form first 100 100")));
    ASSERT_TRUE(target->openWindow(QStringLiteral("form second 600 100")));
    command(QStringLiteral("activate second"));
    const std::optional<AXSnapshot> active = snapshotWhen(
        [](const AXSnapshot &s) { return s.treeText.startsWith(QStringLiteral("[0] Window \"Form second\"")); });
    EXPECT_TRUE(active);
    command(QStringLiteral("activate first"));
    EXPECT_TRUE(snapshotWhen(
        [](const AXSnapshot &s) { return s.treeText.startsWith(QStringLiteral("[0] Window \"Form first\"")); }));
}

TEST_F(AccessibilityTreeTest, DepthAndElementLimitsBoundTheWalk) {
    ASSERT_TRUE(target->openWindow(QStringLiteral("deep d 45")));
    const std::optional<AXSnapshot> deep =
        snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("\"level 30\"")); });
    ASSERT_TRUE(deep);
    EXPECT_TRUE(indexOfLine(*deep, QStringLiteral("Group \"level 39\"")));
    EXPECT_FALSE(indexOfLine(*deep, QStringLiteral("Group \"level 40\"")));
    const QStringList lines = deep->treeText.split(u'\n');
    // Indentation stops growing at depth 12.
    for (const int level : {1, 11, 12, 20, 39}) {
        const std::optional<int> at = indexOfLine(*deep, QStringLiteral("\"level %1\"").arg(level));
        ASSERT_TRUE(at) << level;
        const QString &line = lines[*at];
        EXPECT_EQ(line.indexOf(u'['), 2 * std::min(level, 12)) << line.toStdString();
    }
    ASSERT_TRUE(target->command(QStringLiteral("close d"), QStringLiteral("closed d")));

    ASSERT_TRUE(target->openWindow(QStringLiteral("many m 450")));
    const std::optional<AXSnapshot> many =
        snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("\"item 0\"")); });
    ASSERT_TRUE(many);
    // The window itself is the first of the 400.
    EXPECT_EQ(many->elements.size(), AXTreeReader::kElementLimit);
    EXPECT_EQ(many->elements.lastKey(), 399);
    EXPECT_TRUE(many->treeText.endsWith(QStringLiteral("[399] StaticText \"item 398\"")));
    EXPECT_FALSE(many->treeText.contains(QStringLiteral("\"item 399\"")));
}

TEST_F(AccessibilityTreeTest, PressesOnlyWhatIsStillThere) {
    ASSERT_TRUE(target->openWindow(QStringLiteral("form f 100 100")));
    const std::optional<AXSnapshot> form =
        snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("TextField")); });
    ASSERT_TRUE(form);

    EXPECT_EQ(press(1, *form), (AXPressResult{Kind::pressed, QStringLiteral("AXPress"), std::nullopt}));
    EXPECT_TRUE(target->command(QString(), QStringLiteral("clicked f")));
    // The disabled button offers no press; a failed press says where the
    // element is now (here where it was recorded).
    ASSERT_TRUE(form->elements.value(2).frame);
    EXPECT_EQ(press(2, *form), (AXPressResult{Kind::failed, QString(), form->elements.value(2).frame}));
    // A label, and nothing to press.
    EXPECT_EQ(press(4, *form), (AXPressResult{Kind::failed, QString(), form->elements.value(4).frame}));
    EXPECT_EQ(press(10, *form), (AXPressResult{Kind::stale, QString(), std::nullopt}));
    EXPECT_EQ(press(-1, AXSnapshot{}), (AXPressResult{Kind::stale, QString(), std::nullopt}));

    // The same element under a new label is not what the model was shown.
    command(QStringLiteral("relabel f Discard"));
    EXPECT_EQ(press(1, *form), (AXPressResult{Kind::stale, QString(), std::nullopt}));
    const std::optional<AXSnapshot> relabelled =
        snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("\"Discard\"")); });
    ASSERT_TRUE(relabelled);
    EXPECT_EQ(press(1, *relabelled), (AXPressResult{Kind::pressed, QStringLiteral("AXPress"), std::nullopt}));
}

TEST_F(AccessibilityTreeTest, AStoppedApplicationEndsTheSnapshotAtTheTimeout) {
    ASSERT_TRUE(target->openWindow(QStringLiteral("form f 100 100")));
    ASSERT_TRUE(snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("TextField")); }));

    ASSERT_EQ(::kill(static_cast<pid_t>(target->pid()), SIGSTOP), 0);
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    ticking.start(50);
    QElapsedTimer took;
    took.start();
    const std::optional<AXSnapshot> frozen = snapshot(4 * AXTreeReader::kDefaultCallTimeoutMs);
    const qint64 elapsed = took.elapsed();
    ::kill(static_cast<pid_t>(target->pid()), SIGCONT);

    EXPECT_FALSE(frozen);
    EXPECT_LT(elapsed, 3 * AXTreeReader::kDefaultCallTimeoutMs);
    // The main thread went on meanwhile.
    EXPECT_GT(ticks, 10);
}

// Last: it takes the accessibility bus away from the tests after it.
// The whole coaching road on the X server and the accessibility bus: the
// target's window picked from the real window list, its tree read, a fake
// agent tool answering with a click on the form's button, and the confirmed
// click pressing that button in the other application.
TEST_F(AccessibilityTreeTest, ACoachedClickPressesTheButtonOnceConfirmed) {
    const std::optional<quint32> form = target->openWindow(QStringLiteral("form f 100 100"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("TextField")); }));

    test::FakeAgentFolder folder;
    test::FakeBrain brain(folder);
    brain.addReply(
        {test::resultEnvelope(QStringLiteral("{\"headline\":\"Save the form\",\"steps\":[\"Press Save\"],\"tip\":\"\","
                                             "\"actions\":[{\"index\":1,\"label\":\"Save\",\"kind\":\"click\"}]}"),
                              10, 10, 0)});

    VazazManager vazaz(readerPlatform(), nullptr);
    vazaz.engine().setClaude(std::make_shared<ClaudeRunner>(CLIProvider::defaultProvider(), brain.path()));

    vazaz.start();
    const std::optional<CapturableWindow> picked = pickWindow(vazaz, *form);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->ownerPID, target->pid());
    vazaz.attach(*picked);
    ASSERT_EQ(vazaz.phase().kind, VazazManager::Phase::Kind::ready);

    vazaz.coachNow();
    ASSERT_TRUE(waitUntil([&] { return vazaz.phase().kind == VazazManager::Phase::Kind::showingTips; }, 30000))
        << vazaz.phase().message.toStdString();
    ASSERT_TRUE(vazaz.result());
    EXPECT_EQ(vazaz.result()->headline, QStringLiteral("Save the form"));
    ASSERT_EQ(vazaz.result()->actions.size(), 1);
    EXPECT_FALSE(vazaz.lastShotPath()) << "answered from the tree";
    ASSERT_EQ(brain.calls().size(), 1);

    vazaz.requestAction(vazaz.result()->actions[0]);
    EXPECT_FALSE(target->lines().contains(QStringLiteral("clicked f"))) << "asking clicks nothing";
    vazaz.confirmPendingAction();
    EXPECT_TRUE(target->command(QString(), QStringLiteral("clicked f")));
    vazaz.stop();
}

// From the tree the panel names the element a press reaches, a swap is
// dropped, and an element that changed is not pressed.
TEST_F(AccessibilityTreeTest, CoachedClicksFromTreeAnswers) {
    const QString save = QStringLiteral("Save (Button)");
    runRows(CoachedPath::tree,
            {
                {"same name", CoachedAnswer::sameName, save, std::nullopt, QStringLiteral("save"), QString()},
                {"paraphrase", CoachedAnswer::paraphrase, save, std::nullopt, QStringLiteral("save"), QString()},
                {"swapped", CoachedAnswer::swapped, std::nullopt, std::nullopt, std::nullopt, QString()},
                {"hover only", CoachedAnswer::hoverOnly, save, std::nullopt, QStringLiteral("save"), QString()},
                {"content changed before the press", CoachedAnswer::contentChanged, save, std::nullopt, std::nullopt,
                 kCoachedControlMoved},
            });
}

// A screenshot answer where the tree can still be read: the element at the
// point names the click, a label that names another control gets none, and
// the confirmation shows the pixels, checked again before the press.
TEST_F(AccessibilityTreeTest, CoachedClicksFromScreenshotsWithTheTreeReadable) {
    const QString save = QStringLiteral("Save (Button)");
    const QString onSave = QStringLiteral("save");
    runRows(CoachedPath::screenshotTreeReadable,
            {
                {"same name", CoachedAnswer::sameName, save, onSave, onSave, QString()},
                {"paraphrase", CoachedAnswer::paraphrase, save, onSave, onSave, QString()},
                {"swapped", CoachedAnswer::swapped, std::nullopt, std::nullopt, std::nullopt, QString()},
                {"hover only", CoachedAnswer::hoverOnly, save, onSave, onSave, QString()},
                {"content changed before the press", CoachedAnswer::contentChanged, save, onSave, std::nullopt,
                 kCoachedSpotChanged},
            });
}

// Accessibility switched off, as on a fresh desktop: only the pixels tell
// what a click lands on, so the confirmation shows them beside the model's
// label, and the press happens only while they are what the user saw.
TEST_F(AccessibilityTreeTest, CoachedClicksFromScreenshotsWithAccessibilityOff) {
    ASSERT_TRUE(accessibilityBus->setEnabled(false));
    const auto switchedBackOn = qScopeGuard([] { accessibilityBus->setEnabled(true); });
    const QString save = QStringLiteral("Save");
    const QString onSave = QStringLiteral("save");
    runRows(
        CoachedPath::screenshotAccessibility,
        {
            {"same name", CoachedAnswer::sameName, save, onSave, onSave, QString()},
            {"paraphrase", CoachedAnswer::paraphrase, QStringLiteral("the save button"), onSave, onSave, QString()},
            // The user is shown the pixels of Delete everything, and
            // what they confirm is pressed.
            {"swapped", CoachedAnswer::swapped, save, QStringLiteral("delete"), QStringLiteral("delete"), QString()},
            {"hover only", CoachedAnswer::hoverOnly, save, onSave, onSave, QString()},
            {"content changed before the press", CoachedAnswer::contentChanged, save, onSave, std::nullopt,
             kCoachedSpotChanged},
        });
}

// Stopping the accessibility bus ends it for the rest of the process, and
// libatspi joins one bus per process: this case is a suite of its own, which
// CTest runs in a process of its own.
class AccessibilityBusStopped : public AccessibilityTreeTest {};

TEST_F(AccessibilityBusStopped, NothingIsReadOrPressed) {
    ASSERT_TRUE(target->openWindow(QStringLiteral("form f 100 100")));
    const std::optional<AXSnapshot> form =
        snapshotWhen([](const AXSnapshot &s) { return s.treeText.contains(QStringLiteral("TextField")); });
    ASSERT_TRUE(form);

    accessibilityBus->stop();
    EXPECT_FALSE(snapshot());
    EXPECT_EQ(press(1, *form), (AXPressResult{Kind::notTrusted, QString(), std::nullopt}));
}

} // namespace
