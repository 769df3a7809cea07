// One main for every test program: a QApplication on the offscreen platform,
// and a private home and configuration folder, so no test touches the user's
// settings and no program a test starts (shells, login shells, the agent-tool
// detection, fake agents) reads the machine's own home or start-up files. A
// test that needs start-up files writes them into a home of its own.
// The machine's global bin folders are read in private empty folders too, so
// the agent-tool detection sees only the tools a test puts there, also where
// the real tools are installed globally.
// A program whose tests need a real X server (KORVANE_TEST_XVFB set, by the
// test list) gets an Xvfb of its own and the xcb platform instead; a value of
// the form WIDTHxHEIGHT sizes its screen.
#include "Services/WebEngineStartup.h"
#include "support/AddressSanitized.h"
#include "support/MachineBinFolders.h"
#include "support/PrivateXvfb.h"
#include "terminal/ExitSettling.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char **argv) {
    // Set before anything starts, and what a test's own home is put back to
    // when it ends: work a test left running in the background still sees it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir machineFolders;
    korvane::test::readMachineBinFoldersUnder(machineFolders.path());
    // zsh reads its start-up files from the home, and the data, cache and
    // state folders lie under it; no history file, and no file that a
    // non-interactive bash or sh would read first, comes from the machine.
    for (const char *name :
         {"ZDOTDIR", "HISTFILE", "BASH_ENV", "ENV", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qunsetenv(name);
    }
    std::optional<korvane::test::PrivateXvfb> xvfb;
    if (qEnvironmentVariableIsSet("KORVANE_TEST_XVFB")) {
        const QStringList size = qEnvironmentVariable("KORVANE_TEST_XVFB").split(u'x');
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0) {
            xvfb.emplace(QSize(size[0].toInt(), size[1].toInt()));
        } else {
            xvfb.emplace();
        }
        if (!xvfb->started()) {
            std::fputs("Could not start a private Xvfb for this test program.\n", stderr);
            return EXIT_FAILURE;
        }
        qputenv("DISPLAY", xvfb->display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#if defined(KORVANE_ADDRESS_SANITIZED)
    // On an X server (ours, or one a test started this program on) the
    // window and the web engine load Mesa's GL libraries, which are unloaded
    // at exit before the leak check, so what they leave behind could not be
    // told from a leak of ours. Kept loaded, it names its library, which the
    // suppressions list.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        for (const char *library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
            dlopen(library, RTLD_LAZY | RTLD_NODELETE);
        }
    }
#endif
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    korvane::prepareWebEngineBeforeApplication();
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    // As the application does at exit: the program's end never waits on a
    // child process that background work of some test still runs.
    korvane::settleBeforeExit();
    return status;
}
