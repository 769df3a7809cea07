// Settings that cannot be read or saved, as the user meets them: the window
// shows a notice over everything that says which file, and what it means for
// the user's settings, until the user dismisses it or it is over; a save that
// fails never touches the file that was there.
#include "Models/SessionStore.h"
#include "Services/Preferences.h"
#include "Services/SingleInstance.h"
#include "Services/SystemAppearance.h"
#include "Views/AppScene.h"
#include "Views/MainWindow.h"
#include "Views/PreferencesNotice.h"

#include "support/HubHome.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

#include <QDir>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    RootView &rootView() const { return scene_->rootView(); }
    SessionStore &store() const { return scene_->store(); }
    PreferencesNotice *notice(const QString &name = QStringLiteral("preferencesDamageNotice")) const {
        return window().findChild<PreferencesNotice *>(name);
    }
    PreferencesNotice *saveNotice() const { return notice(QStringLiteral("preferencesSaveNotice")); }
    // Whether the notice shows and is what the user reaches at its middle.
    bool noticeIsOnTop(const QString &name = QStringLiteral("preferencesDamageNotice")) const {
        PreferencesNotice *shownNotice = notice(name);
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

// Where no lock keeps a second copy off the settings, the window says so,
// over everything and below a notice about the file itself, until dismissed.
TEST(SettingsNoticeWindow, SaysWhenNoLockKeepsASecondCopyOff) {
    test::HubHome home;
    writeSettings(home.preferencesPath(), "{\"korvane.hasOnboa");
    QTemporaryDir scratch;
    const QString missing = scratch.filePath(QStringLiteral("missing"));
    SingleInstance instance;
    ASSERT_EQ(instance.claim(missing + QStringLiteral("/preferences.json"), std::nullopt, std::chrono::seconds(1)),
              SingleInstance::Outcome::unavailable);
    SettingsNoticeWindow launched(home);
    ASSERT_TRUE(launched.shown());
    launched.rootView().warnUnguarded(instance.reason());

    const QString unguarded = QStringLiteral("preferencesUnguardedNotice");
    ASSERT_TRUE(waitUntil([&] { return launched.noticeIsOnTop(unguarded) && launched.noticeIsOnTop(); }));
    PreferencesNotice *notice = launched.notice(unguarded);
    EXPECT_EQ(notice->title(), QStringLiteral("Another copy may overwrite your settings"));
    EXPECT_TRUE(notice->text().contains(home.preferencesPath())) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(missing)) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("A second copy started now may overwrite this one's settings.")))
        << notice->text().toStdString();
    EXPECT_GT(notice->geometry().top(), launched.notice()->geometry().bottom()) << "the notices overlap";

    QAbstractButton *dismiss = notice->dismissButton();
    QTest::mouseClick(dismiss, Qt::LeftButton, Qt::NoModifier, dismiss->rect().center());
    EXPECT_TRUE(waitUntil([&] { return launched.notice(unguarded) == nullptr; })) << "the notice stays";
}

namespace {

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A way for the settings folder to refuse saves, made before the launch and
// healed on request; whatever it mounted goes with it.
class SaveFault {
public:
    enum class Kind { fullDisk, readOnlyFolder, fileSizeLimit };

    SaveFault(Kind kind, const QString &folder) : kind_(kind), folder_(folder) {}
    ~SaveFault() {
        stopLimiting();
        if (mounted_) {
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        }
    }

    // Puts `settings` in the folder and makes the folder refuse the next
    // save; false when this machine cannot (mounting needs root).
    bool arm(const QString &path, const QByteArray &settings) {
        if (kind_ != Kind::fileSizeLimit) {
            mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=256k") == 0;
            if (!mounted_) {
                return false;
            }
        }
        writeSettings(path, settings);
        if (kind_ == Kind::fullDisk) {
            QFile filler(folder_ + QStringLiteral("/filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                return false;
            }
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        } else if (kind_ == Kind::readOnlyFolder) {
            return remount(MS_RDONLY);
        }
        return true;
    }

    // Around the save itself: a file size limit under the new file's size
    // makes its write fall short and then fail.
    void startLimiting() {
        if (kind_ != Kind::fileSizeLimit) {
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{16, savedLimit_.rlim_max};
        limiting_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    void stopLimiting() {
        if (limiting_) {
            ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
            std::signal(SIGXFSZ, previousHandler_);
            limiting_ = false;
        }
    }

    // Makes room again, so the next save can succeed.
    void heal() {
        stopLimiting();
        if (kind_ == Kind::fullDisk) {
            QFile::remove(folder_ + QStringLiteral("/filler"));
        } else if (kind_ == Kind::readOnlyFolder) {
            remount(0);
        }
    }

private:
    bool remount(unsigned long flags) {
        return ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_REMOUNT | flags, "size=256k") == 0;
    }

    const Kind kind_;
    const QString folder_;
    bool mounted_ = false;
    bool limiting_ = false;
    rlimit savedLimit_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

const QByteArray kSavedSettings =
    R"({"korvane.alertsEnabled": true, "korvane.appearance": "dark", "korvane.hasOnboarded": true})";

} // namespace

// A save refused by a full disk, a read-only folder or a write cut short
// leaves the file there byte for byte and no half-written copy beside it,
// and the window says which file and that changes made now are not kept,
// until a save works again.
TEST(SettingsNoticeWindow, AFailedSaveKeepsTheFileAndIsSaidUntilASaveWorks) {
    const struct {
        const char *label;
        SaveFault::Kind kind;
    } cases[] = {
        {"full disk", SaveFault::Kind::fullDisk},
        {"read-only folder", SaveFault::Kind::readOnlyFolder},
        {"write cut short by a file size limit", SaveFault::Kind::fileSizeLimit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        test::HubHome home;
        const QString path = home.preferencesPath();
        const QString folder = QFileInfo(path).absolutePath();
        SaveFault fault(c.kind, folder);
        if (!fault.arm(path, kSavedSettings)) {
            std::cout << "[ SKIPPED ] " << c.label << ": this machine cannot make the fault (needs root)\n";
            continue;
        }
        const QStringList entriesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        SettingsNoticeWindow launched(home);
        ASSERT_TRUE(launched.shown());
        EXPECT_EQ(launched.saveNotice(), nullptr) << "nothing was saved yet";

        fault.startLimiting();
        launched.store().setAlertsEnabled(false);
        fault.stopLimiting();
        EXPECT_EQ(bytesOf(path), kSavedSettings);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), entriesBefore) << "a half-written copy was left";
        ASSERT_TRUE(waitUntil([&] { return launched.noticeIsOnTop(QStringLiteral("preferencesSaveNotice")); }))
            << "no notice over the window";
        EXPECT_EQ(launched.saveNotice()->title(), QStringLiteral("Settings could not be saved"));
        const QString text = launched.saveNotice()->text();
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("changes made now are not kept"))) << text.toStdString();

        fault.heal();
        launched.store().setAlertsEnabled(true);
        EXPECT_TRUE(waitUntil([&] { return launched.saveNotice() == nullptr; })) << "the notice stays after a save";
        EXPECT_TRUE(bytesOf(path).contains(R"("korvane.alertsEnabled": true)"));
    }
}

// A launch on a full disk with more stored workspaces than are kept: the cut
// at start cannot be saved, the file keeps all of them, and the window says
// so as it opens.
TEST(SettingsNoticeWindow, TheStartUpCutOnAFullDiskKeepsTheFile) {
    test::HubHome home;
    const QString path = home.preferencesPath();
    SaveFault fault(SaveFault::Kind::fullDisk, QFileInfo(path).absolutePath());
    QJsonArray workspaces;
    for (int i = 0; i < 25; ++i) {
        workspaces.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                      {"name", QString::number(i)},
                                      {"savedAt", 700000000.0 - i},
                                      {"terminals", QJsonArray()},
                                      {"layoutRows", 1},
                                      {"layoutCols", 1}});
    }
    const QByteArray settings =
        QJsonDocument(QJsonObject{{"korvane.hasOnboarded", true}, {"korvane.workspaces", workspaces}}).toJson();
    if (!fault.arm(path, settings)) {
        GTEST_SKIP() << "this machine cannot fill a disk of the test's own (needs root)";
    }
    SettingsNoticeWindow launched(home);
    ASSERT_TRUE(launched.shown());
    EXPECT_EQ(launched.store().workspaces().size(), 20);
    EXPECT_EQ(bytesOf(path), settings);
    EXPECT_TRUE(waitUntil([&] { return launched.noticeIsOnTop(QStringLiteral("preferencesSaveNotice")); }));
}
