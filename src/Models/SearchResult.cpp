/*
 * Gives each kind of search hit its text name from one table and turns a shortcut hit into a
 * launcher tile.
 */
#include "Models/SearchResult.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

using Kind = SearchResult::Kind;

// A kind added to the enum needs a row and a higher count here.
constexpr EnumNames<Kind, 5> kKindNames{{{
    {Kind::openTab, u"openTab"},
    {Kind::recentSession, u"recentSession"},
    {Kind::claudeResume, u"claudeResume"},
    {Kind::prompt, u"prompt"},
    {Kind::shortcut, u"shortcut"},
}}};

} // namespace

LauncherTile SearchResult::RunShortcut::tile() const {
    return LauncherTile{QUuid::createUuid(), label, QStringLiteral("bolt"), command, QStringLiteral("blue")};
}

QString rawValue(SearchResult::Kind kind) {
    return kKindNames.name(kind);
}

} // namespace korvane
