#include "Services/CLIManager.h"
#include "Services/CLIProvider.h"
#include "Services/Utf8.h"

#include <cstdlib>

using namespace korvane;

// What the agent-tool detection reads from other programs: the login shell's
// answer to where a tool is, and a candidate's "--version" or "--help"
// output, which decides whether the program is the tool it claims to be.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const std::optional<QString> output = utf8::decodeStrict(bytes);
    if (!output) {
        return 0;
    }
    if (const std::optional<QString> path = CLIManager::parseWhichOutput(*output)) {
        if (!path->startsWith(u'/') || path->contains(u' ') || path->contains(u'\n')) {
            std::abort(); // only a plain absolute path is ever taken
        }
    }
    const auto anyPath = [](const QString &) { return true; };
    const auto probe = [&output](const QString &, CLIManager::IdentityProbe) { return output; };
    for (const CLIProvider &provider : CLIProvider::all()) {
        CLIManager::verifiedPath(QStringLiteral("/usr/bin/tool"), provider, anyPath, probe);
    }
    return 0;
}
