// A settings file that could not be read, as the user meets it: the window
// opens with a notice over everything that says which file, where it was
// kept and what starts empty, until the user dismisses it.
#include "Models/SessionStore.h"
#include "Services/Preferences.h"
#include "Services/SystemAppearance.h"
#include "Views/AppScene.h"
#include "Views/MainWindow.h"
#include "Views/PreferencesDamageNotice.h"

#include "support/HubHome.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace korvane;
using korvane::test::waitUntil;

namespace {

class SettingsNoticeWindow {
public:
    explicit SettingsNoticeWindow(test::HubHome &home) {
        scene_ = std::make_unique<AppScene>(appearance_, home.launch());
        scene_->show();
        scene_->window().activateWindow();
        shown_ = QTest::qWaitForWindowActive(&scene_->window(), test::scaledDeadline(5000));
    }
    ~SettingsNoticeWindow() { scene_->store().shutdownAll(); }

    bool shown() const { return shown_; }
    MainWindow &window() const { return scene_->window(); }
    PreferencesDamageNotice *notice() const { return window().findChild<PreferencesDamageNotice *>(); }
    // Whether the notice shows and is what the user reaches at its middle.
    bool noticeIsOnTop() const {
        PreferencesDamageNotice *shownNotice = notice();
        if (shownNotice == nullptr || !shownNotice->isVisible()) {
            return false;
        }
        QWidget *hit = QApplication::widgetAt(shownNotice->mapToGlobal(shownNotice->rect().center()));
        return hit != nullptr && (hit == shownNotice || shownNotice->isAncestorOf(hit));
    }

private:
    SystemAppearance appearance_{QDBusConnection(QStringLiteral("korvane-no-bus")), QPalette()};
    std::unique_ptr<AppScene> scene_;
    bool shown_ = false;
};

void writeSettings(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(SettingsNoticeWindow, SaysWhatWasKeptAndWhatStartsEmptyUntilDismissed) {
    const QByteArray good = R"({"korvane.hasOnboarded": true, "korvane.workspaces": []})";
    const struct {
        const char *label;
        std::function<void(const QString &)> damage;
    } cases[] = {
        {"cut halfway", [&](const QString &path) { writeSettings(path, good.left(good.size() / 2)); }},
        {"binary",
         [](const QString &path) {
             writeSettings(path, QByteArray("\x7f"
                                            "ELF\x02\x01\x00\xff",
                                            8));
         }},
        {"over the limit",
         [](const QString &path) {
             writeSettings(path, "{\"pad\": \"" + QByteArray(Preferences::kMaxFileBytes, 'x') + "\"}");
         }},
        {"a pipe", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        test::HubHome home;
        const QString path = home.preferencesPath();
        QFile::remove(path);
        c.damage(path);
        SettingsNoticeWindow launched(home);
        ASSERT_TRUE(launched.shown());
        const std::optional<QString> kept = home.preferences().keptCopyPath();
        ASSERT_TRUE(kept.has_value());

        ASSERT_TRUE(waitUntil([&] { return launched.noticeIsOnTop(); })) << "no notice over the window";
        const QString text = launched.notice()->text();
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(*kept)) << text.toStdString();
        EXPECT_TRUE(text.contains("Settings, workspaces, launcher tiles and session history start empty"))
            << text.toStdString();

        QAbstractButton *dismiss = launched.notice()->dismissButton();
        QTest::mouseClick(dismiss, Qt::LeftButton, Qt::NoModifier, dismiss->rect().center());
        EXPECT_TRUE(waitUntil([&] { return launched.notice() == nullptr; })) << "the notice stays";
    }
}

// A launch whose settings read fine, and the launch after one that was not,
// say nothing.
TEST(SettingsNoticeWindow, NothingToSayAfterAGoodReadOrOnTheNextLaunch) {
    test::HubHome home;
    writeSettings(home.preferencesPath(), "{\"korvane.hasOnboa");
    {
        SettingsNoticeWindow damaged(home);
        ASSERT_TRUE(damaged.shown());
        ASSERT_TRUE(waitUntil([&] { return damaged.noticeIsOnTop(); }));
    }
    SettingsNoticeWindow next(home);
    ASSERT_TRUE(next.shown());
    EXPECT_EQ(next.notice(), nullptr);
}
