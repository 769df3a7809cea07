/*
 * Cuts a script into entries and each entry into time and payload, keeping script order without
 * sorting by time.
 */
#include "Services/SendRawScript.h"

#include "Services/HarnessEnvironment.h"
#include "Services/Text.h"

#include <QStringList>

namespace korvane::harness {

std::vector<SendRawEntry> parseSendRawScript(const QString &script) {
    std::vector<SendRawEntry> entries;
    const QStringList pieces = script.split(QStringLiteral(";;"));
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(u'|');
        // An empty script or a trailing ";;" gives an empty piece with one part, skipped here.
        if (parts.size() != 2) {
            continue;
        }
        const auto seconds = parseSeconds(text::trimmedSpacesAndTabs(QStringView(parts[0])));
        if (!seconds) {
            continue;
        }
        entries.push_back({*seconds, parts[1]});
    }
    return entries;
}

} // namespace korvane::harness
