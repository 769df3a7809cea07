// The web pane's decisions that need no browser engine: which typed text is
// an address, which load failure reads as which sentence, how a probe answer
// becomes a verdict, which file a file page may read, and binding a folder.
// None of these may start the engine.
#include "Models/WebPaneModel.h"
#include "Services/FileReadScope.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using korvane::FileReadScope;
using korvane::WebPaneModel;
using Health = WebPaneModel::RenderHealth;

namespace {

// Missing parent folders are created first, so a test can name a nested path such as
// "site/css/style.css" directly. A failed open is fatal only to this helper: ASSERT_TRUE returns
// from here, and the calling test runs on with the failure recorded. The file is flushed and
// closed when `file` goes out of scope, so it is complete before the caller looks at it.
void writeFile(const QString &path, const QByteArray &content = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Turns the URL into fully percent-encoded text, so the tables compare the exact escapes and a
// failure prints readable strings. A refusal stays nullopt and can't be confused with an empty
// address.
std::optional<QString> normalized(const QString &text) {
    const std::optional<QUrl> url = WebPaneModel::normalizeURL(text);
    return url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
}

} // namespace

TEST(WebAddress, TypedTextToAddress) {
    const QString home = QDir::homePath();
    const QString longTail4096 = QString(4096 - 6, QLatin1Char('x'));
    struct Case {
        QString typed;
        // nullopt means the text is refused as an address.
        std::optional<QString> address;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"  example.com\r\n", "https://example.com"},
        {"a.com/" + longTail4096, "https://a.com/" + longTail4096},
        {"a.com/" + longTail4096 + "x", std::nullopt},
        {"exa\tmple.com", std::nullopt},
        {"example.com/a\nb", std::nullopt},
        {QString::fromUtf8("example\u200B.com"), std::nullopt},
        {QString::fromUtf8("example.com/\u202Egnp"), std::nullopt},
        {"HTTPS://Example.com/Path", "https://example.com/Path"},
        {"Http://localhost:8000/", "http://localhost:8000/"},
        {"javascript:alert(1)", std::nullopt},
        {"JavaScript:alert(1)", std::nullopt},
        {"data:text/html,<p>x</p>", std::nullopt},
        {"about:blank", std::nullopt},
        {"vbscript:msgbox", std::nullopt},
        {"blob:https://a.com/1", std::nullopt},
        {"filesystem:https://a.com/temporary/x", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"localhost:3000/x", "http://localhost:3000/x"},
        {"localhost", "http://localhost"},
        {"127.0.0.1:8080/app", "http://127.0.0.1:8080/app"},
        {"0.0.0.0", "http://0.0.0.0"},
        {"192.168.1.5:8080", "https://192.168.1.5:8080"},
        {"example.com", "https://example.com"},
        {"hello", std::nullopt},
        {"hello:8080", std::nullopt},
        {"two words.com", std::nullopt},
        {"https://", std::nullopt},
        {"http:///path", std::nullopt},
        {"file:///", std::nullopt},
        {"file:///srv/site/index.html", "file:///srv/site/index.html"},
        {"~/site", QUrl::fromLocalFile(home + "/site").toString(QUrl::FullyEncoded)},
        {"~", QUrl::fromLocalFile(home).toString(QUrl::FullyEncoded)},
        {"/srv/my site/a#b?.html", "file:///srv/my%20site/a%23b%3F.html"},
    };
    for (const Case &c : cases) {
        // The typed text is cut to 80 characters because two of the cases are over 4000 characters
        // long.
        EXPECT_EQ(normalized(c.typed), c.address) << "typed: " << c.typed.left(80).toStdString();
    }
}

TEST(WebAddress, FilePathsNameTheFileTheyName) {
    // A space, "#", "?", "%" and letters beyond ASCII belong to the name.
    for (const QString &path : {QStringLiteral("/srv/my site/a#b.html"), QStringLiteral("/srv/100% done?/x.html"),
                                QString::fromUtf8("/srv/s\u00e9ance/\u65e5\u672c.html")}) {
        const std::optional<QUrl> url = WebPaneModel::normalizeURL(path);
        // Must be fatal, since the next lines dereference the optional.
        ASSERT_TRUE(url) << path.toStdString();
        EXPECT_EQ(url->toLocalFile(), path);
        // The encoded text is parsed again as a URL. An unescaped "#" or "?" would split the path
        // here, and a bare "%" could be read as the start of an escape, so the reloaded address
        // would name another file.
        EXPECT_EQ(QUrl(url->toString(QUrl::FullyEncoded)).toLocalFile(), path) << "the address bar's text names it too";
    }
}

TEST(WebAddress, HostColonPortAndLoadableAddresses) {
    // Only the shape is judged: a host of letters, digits, dots or hyphens, one colon, then a
    // port, with a path allowed only after the port. U+0663 is a digit in Unicode but not in
    // ASCII, so a check built on QChar::isDigit would wrongly accept it.
    const std::pair<QString, bool> hostPorts[] = {
        {"localhost:3000", true},
        {"localhost:3000/x/y", true},
        {"my-box.local:80", true},
        {"host:", false},
        {":80", false},
        {"host:80:90", false},
        {"host:8o", false},
        {"ho_st:80", false},
        {"http://a.com", false},
        {"host", false},
        {"/x/localhost:80", false},
        {QString::fromUtf8("host:\u0663"), false},
    };
    for (const auto &[text, expected] : hostPorts) {
        EXPECT_EQ(WebPaneModel::isHostColonPort(text), expected) << text.toStdString();
    }

    // http and https need a host, and file needs a path beyond the root slash. "example.com/x" has
    // no scheme, so it isn't loadable until normalizeURL has completed it.
    const std::pair<QString, bool> loadable[] = {
        {"http://a", true},       {"HTTPS://a.com/x", true}, {"https://", false}, {"http:///x", false},
        {"file:///x.html", true}, {"file:///", false},       {"file://", false},  {"ftp://a.com", false},
        {"example.com/x", false}, {"mailto:a@b.c", false},
    };
    for (const auto &[text, expected] : loadable) {
        EXPECT_EQ(WebPaneModel::isLoadableWebURL(QUrl(text)), expected) << text.toStdString();
    }
}

TEST(WebAddress, FileAddressesResolveToAPageAndItsFolder) {
    QTemporaryDir root;
    const QString withIndex = root.filePath("site");
    const QString withoutIndex = root.filePath("bare");
    writeFile(withIndex + "/index.html");
    writeFile(withoutIndex + "/about.html");
    struct Case {
        QString path;
        QString page;
        QString folder;
    };
    // A folder resolves to its index.html when there is one and otherwise to itself, with or
    // without a trailing slash. A missing file is left as it is, and its parent still counts as
    // the project folder.
    const Case cases[] = {
        {withIndex, withIndex + "/index.html", withIndex},
        {withIndex + "/", withIndex + "/index.html", withIndex},
        {withoutIndex, withoutIndex, withoutIndex},
        {withoutIndex + "/about.html", withoutIndex + "/about.html", withoutIndex},
        {withoutIndex + "/missing.html", withoutIndex + "/missing.html", withoutIndex},
    };
    for (const Case &c : cases) {
        const QUrl page = WebPaneModel::resolveFileURL(QUrl::fromLocalFile(c.path));
        // cleanPath drops a trailing slash, so the check doesn't depend on whether a folder URL
        // keeps one.
        EXPECT_EQ(QDir::cleanPath(page.toLocalFile()), c.page) << c.path.toStdString();
        EXPECT_EQ(WebPaneModel::projectDirectory(page), c.folder) << c.path.toStdString();
    }
}

TEST(WebAddress, LoadFailuresReadAsOneSentence) {
    const QString invalid = "That address isn't valid.";
    const QString timedOut = "The page timed out.";
    const QString certificate = "Secure connection failed (certificate problem).";
    struct Case {
        WebPaneModel::NavigationError error;
        std::optional<QString> sentence;
    };
    // An aborted load yields no sentence at all. Certificate failures are matched as a range,
    // tested at both ends: -200 and -299 read as the certificate sentence, while -199 and -312
    // fall through to their own text. In the last case the first field is false, so -102 isn't
    // translated as it is above and the supplied description is shown unchanged.
    const Case cases[] = {
        {{true, -3, "net::ERR_ABORTED"}, std::nullopt},
        {{true, -300, "net::ERR_INVALID_URL"}, invalid},
        {{true, -301, "net::ERR_DISALLOWED_URL_SCHEME"}, invalid},
        {{true, -302, "net::ERR_UNKNOWN_URL_SCHEME"}, invalid},
        {{true, -7, "net::ERR_TIMED_OUT"}, timedOut},
        {{true, -118, "net::ERR_CONNECTION_TIMED_OUT"}, timedOut},
        {{true, -105, "net::ERR_NAME_NOT_RESOLVED"}, "Can't find that server. Check the address."},
        {{true, -102, "net::ERR_CONNECTION_REFUSED"}, "Can't connect to that server (is it running?)."},
        {{true, -106, "net::ERR_INTERNET_DISCONNECTED"}, "No internet connection."},
        {{true, -6, "net::ERR_FILE_NOT_FOUND"}, "That file doesn't exist."},
        {{true, -200, "net::ERR_CERT_COMMON_NAME_INVALID"}, certificate},
        {{true, -201, "net::ERR_CERT_DATE_INVALID"}, certificate},
        {{true, -299, "net::ERR_CERT_END"}, certificate},
        {{true, -199, "net::ERR_SOMETHING"}, "net::ERR_SOMETHING"},
        {{true, -312, "net::ERR_UNSAFE_PORT"}, "net::ERR_UNSAFE_PORT"},
        {{false, -102, "Something else went wrong"}, "Something else went wrong"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WebPaneModel::friendlyNavigationError(c.error), c.sentence) << c.error.code;
    }
}

TEST(WebRender, VerdictFromSizesTextAndErrors) {
    struct Case {
        qint64 height, width, textLen, errors;
        Health verdict;
    };
    // Blank is decided before errors: 3 x 800 without text is blank despite 5 errors. Any text
    // makes a page count as visible, even at 0 x 0. Without text it needs a height of at least 4
    // and a nonzero width, so 4 x 1 passes and its one error is then reported.
    const Case cases[] = {
        {0, 0, 0, 0, Health::blank()},        {3, 800, 0, 5, Health::blank()},
        {4, 800, 0, 0, Health::ok()},         {600, 0, 0, 0, Health::blank()},
        {0, 0, 12, 0, Health::ok()},          {600, 800, 120, 2, Health::scriptError(2)},
        {4, 1, 0, 1, Health::scriptError(1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WebPaneModel::classifyRender(c.height, c.width, c.textLen, c.errors), c.verdict)
            << c.height << "x" << c.width << " text " << c.textLen << " errors " << c.errors;
    }
    // Equality has to include the error count, or the table above would accept a verdict with the
    // wrong number.
    EXPECT_NE(Health::scriptError(2), Health::scriptError(3));
}

TEST(WebRender, ProbeAnswersAreWholeNumbersOrUnknown) {
    // A missing key counts as 0: without "err" the page is OK, and "{}" has no size or text, so it
    // is blank. A key that is present must hold a whole number, so a string, null or 600.5 makes
    // the whole answer unknown. 1e300 is whole but far outside qint64, and converting such a
    // double would be undefined behaviour. Extra keys are ignored.
    const std::pair<QVariant, Health> cases[] = {
        {QString(R"({"h":600,"w":800,"text":120,"err":2})"), Health::scriptError(2)},
        {QString(R"({"h":600,"w":800,"text":120})"), Health::ok()},
        {QString(R"({"h":5,"w":5,"text":0,"err":0,"extra":7})"), Health::ok()},
        {QString("{}"), Health::blank()},
        {QString(R"({"h":600,"w":800,"text":12,"err":"many"})"), Health::unknown()},
        {QString(R"({"h":600,"w":800,"text":12,"err":null})"), Health::unknown()},
        {QString(R"({"h":600.5,"w":800,"text":12,"err":0})"), Health::unknown()},
        {QString(R"({"h":1e300,"w":800,"text":12,"err":0})"), Health::unknown()},
        {QString("[600,800,12,0]"), Health::unknown()},
        {QString("not json"), Health::unknown()},
        {QVariant(42), Health::unknown()},
        {QVariant(), Health::unknown()},
    };
    for (const auto &[answer, verdict] : cases) {
        EXPECT_EQ(WebPaneModel::renderHealthFromProbe(answer), verdict) << answer.toString().toStdString();
    }

    // The wording is compared exactly, symbols included, so changing a status text means changing
    // it here too.
    const std::pair<Health, QString> lines[] = {
        {Health::ok(), "✓ Page renders OK. No script errors."},
        {Health::blank(), "⚠︎ Page looks blank (no visible content)."},
        {Health::unknown(), "Couldn't introspect this page."},
        {Health::scriptError(12), "⚠︎ 12 script error(s) on this page."},
    };
    for (const auto &[health, line] : lines) {
        EXPECT_EQ(WebPaneModel::renderVerdictLine(health), line);
    }
}

TEST(WebFileScope, FilePagesReadOnlyInsideTheirFolder) {
    QTemporaryDir root;
    const QString site = root.filePath("site");
    writeFile(site + "/index.html");
    writeFile(site + "/css/style.css");
    // The name starts with "site", so a plain prefix comparison of the two paths would let this
    // sibling folder through.
    writeFile(root.filePath("site2/steal.js"));
    writeFile(root.filePath("secret.txt"));
    // A link inside the folder that points outside it. The assertion matters because a missing
    // file is refused as well, so without a real link that case would pass for the wrong reason.
    ASSERT_TRUE(QFile::link(root.filePath("secret.txt"), site + "/innocent.txt"));
    struct Case {
        QString folder;
        QUrl request;
        bool allowed;
    };
    // Access is judged by where a path really ends up, so both ".." and the link to secret.txt are
    // refused. The folder itself is readable, a trailing slash on it changes nothing, and a
    // missing file is refused. An empty folder allows nothing rather than everything, while "/"
    // covers the whole disk, a case that breaks if a slash is blindly appended before comparing
    // prefixes.
    const Case cases[] = {
        {site, QUrl::fromLocalFile(site + "/css/style.css"), true},
        {site + "/", QUrl::fromLocalFile(site + "/index.html"), true},
        {site, QUrl::fromLocalFile(site), true},
        {site, QUrl::fromLocalFile(root.filePath("site2/steal.js")), false},
        {site, QUrl::fromLocalFile(site + "/../secret.txt"), false},
        {site, QUrl::fromLocalFile(site + "/innocent.txt"), false},
        {site, QUrl::fromLocalFile(site + "/missing.js"), false},
        {QString(), QUrl::fromLocalFile(site + "/index.html"), false},
        {site, QUrl("http://127.0.0.1/index.html"), false},
        {"/", QUrl::fromLocalFile(root.filePath("secret.txt")), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FileReadScope::allows(c.folder, c.request), c.allowed)
            << c.folder.toStdString() << " <- " << c.request.toString().toStdString();
    }
}

TEST(WebPaneWithoutEngine, BindingAFolder) {
    QTemporaryDir home;
    writeFile(home.filePath("proj/index.html"));
    writeFile(home.filePath("file.txt"));
    korvane::test::ScopedEnvironment env;
    // Makes "~/proj" below resolve to the folder created in this test instead of one in the real
    // home directory.
    env.set("HOME", home.path().toUtf8());

    WebPaneModel pane;
    EXPECT_TRUE(pane.bindProjectDir(home.filePath("proj") + "/"));
    // The path is kept as given, trailing slash included, yet the status line must still find the
    // name "proj" and not the empty text after the last slash.
    EXPECT_EQ(pane.projectDir(), home.filePath("proj") + "/");
    EXPECT_EQ(pane.statusLine(), "Editing source in proj");

    // An existing file is refused with the same message as a missing path, because only a
    // directory can be bound.
    for (const QString &notAFolder : {home.filePath("file.txt"), home.filePath("missing")}) {
        EXPECT_FALSE(pane.bindProjectDir(notAFolder));
        EXPECT_EQ(pane.statusLine(), "That folder doesn't exist.");
        EXPECT_EQ(pane.projectDir(), home.filePath("proj") + "/") << "the binding stays";
    }

    EXPECT_TRUE(pane.bindProjectDir("~/proj"));
    // The tilde is expanded before the path is stored, so readers of projectDir() get a usable
    // absolute path.
    EXPECT_EQ(pane.projectDir(), home.filePath("proj"));
    EXPECT_EQ(pane.webView(), nullptr) << "binding a folder starts no browser engine";
}

TEST(WebPaneWithoutEngine, AddressesThatLoadNothing) {
    WebPaneModel pane;
    // A known address, so the checks below can tell whether refused text overwrites it.
    pane.setUrlString("https://example.com/kept");

    pane.go(QStringLiteral("   \n"));
    // Blank text is ignored rather than reported, unlike the unparsable text below.
    EXPECT_EQ(pane.lastError(), std::nullopt) << "blank text does nothing";

    for (const std::optional<QString> &typed :
         {std::optional<QString>("javascript:alert(1)"), std::optional<QString>("just words")}) {
        pane.go(typed);
        EXPECT_EQ(pane.lastError(), "Couldn't parse that address.");
        // A refused entry sets the error but leaves the current address in place.
        EXPECT_EQ(pane.urlString(), "https://example.com/kept");
    }
    // One word without a dot is no address, so go() without an argument has to fail on it.
    pane.setUrlString("nonsense");
    pane.go();
    EXPECT_EQ(pane.lastError(), "Couldn't parse that address.") << "without text the address bar's text is loaded";
    EXPECT_EQ(pane.webView(), nullptr) << "nothing loaded, so no browser engine";

    // A pane that never loaded has nothing to test or summarise.
    pane.runRenderCheck();
    // With no page loaded the check leaves the status line empty instead of announcing a verdict.
    EXPECT_EQ(pane.statusLine(), "");
    // The test runs no event loop of its own, so with no page both answers have to arrive without
    // one: unknown health, not blank, and an empty summary.
    EXPECT_EQ(pane.checkRenderHealth().result(), Health::unknown());
    EXPECT_EQ(pane.domSummary().result(), "");
    EXPECT_FALSE(pane.isLocalServer());
}
