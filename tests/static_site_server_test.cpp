// The finished site's own file server over a real folder on 127.0.0.1: it
// serves the site's pages and a folder's own index, and lists no folder, so
// what a self-test loads from it is a page or nothing.
#include "Services/StaticSiteServer.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <optional>

using namespace korvane;

namespace {

// The whole answer of the server to a GET of `path`.
QByteArray servedAnswer(quint16 port, const QByteArray &path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(test::scaledDeadline(5000))) {
        return {};
    }
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(test::scaledDeadline(5000))) {
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

bool writeSiteFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

TEST(StaticSiteServer, ServesTheSitesPagesAndListsNoFolder) {
    QTemporaryDir project;
    ASSERT_TRUE(writeSiteFile(project.filePath("package.json"), "{\"name\": \"bakery\"}"));
    ASSERT_TRUE(writeSiteFile(project.filePath("site/index.html"), "<title>Bakery</title><p>Bread 3.50</p>"));
    ASSERT_TRUE(writeSiteFile(project.filePath("site/menu.html"), "<title>Menu</title>"));
    ASSERT_TRUE(QDir().mkpath(project.filePath("notes")));
    ASSERT_TRUE(writeSiteFile(project.filePath("notes/todo.txt"), "ship it"));

    StaticSiteServer server;
    const std::optional<quint16> port = server.start(project.path());
    ASSERT_TRUE(port);
    std::optional<bool> answering;
    server.whenAnswering(std::chrono::milliseconds(test::scaledDeadline(10000)),
                         [&](bool answered) { answering = answered; });
    ASSERT_TRUE(test::waitUntil([&] { return answering.has_value(); }, 60000));
    ASSERT_TRUE(*answering);

    const struct {
        QByteArray path;
        QByteArray status;
        QByteArray shows;
    } rows[] = {
        {"/site/index.html", "200", "Bread 3.50"},
        {"/site/menu.html", "200", "<title>Menu</title>"},
        // A folder with its own index answers with it.
        {"/site/", "200", "Bread 3.50"},
        // A folder without one is not listed.
        {"/", "404", ""},
        {"/notes/", "404", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const QByteArray answer = servedAnswer(*port, row.path);
        EXPECT_TRUE(answer.startsWith("HTTP/1.0 " + row.status)) << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains(row.shows)) << answer.toStdString();
        for (const char *name : {"package.json", "menu.html", "todo.txt"}) {
            if (!row.path.endsWith(".html")) {
                EXPECT_FALSE(answer.contains(name)) << "a listing: " << answer.toStdString();
            }
        }
    }
    server.stop();
    EXPECT_FALSE(server.isRunning());
}
