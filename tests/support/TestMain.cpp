// One main for every test program: a QApplication on the offscreen platform
// and a private configuration folder, so no test touches the user's settings.
// A program whose tests need a real X server (KORVANE_TEST_XVFB set, by the
// test list) gets an Xvfb of its own and the xcb platform instead; a value of
// the form WIDTHxHEIGHT sizes its screen.
#include "Services/WebEngineStartup.h"
#include "support/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char **argv) {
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
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    korvane::prepareWebEngineBeforeApplication();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
