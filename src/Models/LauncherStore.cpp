/*
 * Cleans, loads and saves the launcher tiles kept in the preferences. Editor input becomes a
 * single tile through normalized. Loading filters the stored list through migrated, while saving
 * writes the tiles as given.
 */
#include "Models/LauncherStore.h"

#include "Services/JsonSupport.h"
#include "Services/Preferences.h"
#include "Services/Text.h"

namespace korvane {

namespace {

QString orFallback(const QString &value, const char *fallback) {
    // Trimming serves only the blank test: a value with text in it is returned untouched, so "
    // red" keeps its leading space.
    return text::trimmedSpacesAndTabs(value).isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

std::optional<LauncherTile> LauncherStore::normalized(const QString &label, const QString &command, const QString &icon,
                                                      const QString &tint) {
    QString cleanLabel = label;
    // Line breaks turn into spaces before the trim, so a label made only of line breaks ends up
    // empty and is refused.
    cleanLabel.replace(u'\n', u' ').replace(u'\r', u' ');
    cleanLabel = text::trimmedWhitespace(cleanLabel);
    if (cleanLabel.isEmpty()) {
        return std::nullopt;
    }
    QString cleanCommand = command;
    // The pair is replaced first, so "a\r\nb" becomes "a b" with one space instead of two.
    cleanCommand.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    cleanCommand = text::trimmedWhitespace(cleanCommand);
    return LauncherTile{QUuid::createUuid(), text::prefixCharacters(cleanLabel, kMaxLabelCharacters),
                        orFallback(icon, "terminal"), cleanCommand, orFallback(tint, "gray")};
}

QList<LauncherTile> LauncherStore::migrated(const QList<LauncherTile> &tiles) {
    QList<LauncherTile> kept;
    for (const LauncherTile &tile : tiles) {
        // The label must match exactly, case included, so a tile labelled "shell" stays even with
        // a blank command.
        const bool retiredShellTile = tile.label == u"Shell" && text::trimmedSpacesAndTabs(tile.command).isEmpty();
        if (!retiredShellTile) {
            kept.append(tile);
        }
    }
    return kept;
}

QList<LauncherTile> LauncherStore::load(const Preferences &preferences) {
    // A user who removed every tile keeps an empty grid.
    if (const auto tiles =
            json::wholeRecordList<LauncherTile>(preferences.jsonValue(QString::fromLatin1(kPreferenceKey)))) {
        return migrated(*tiles);
    }
    return LauncherTile::defaults();
}

void LauncherStore::save(const QList<LauncherTile> &tiles, Preferences &preferences) {
    preferences.setJson(QString::fromLatin1(kPreferenceKey), json::recordArray(tiles));
}

} // namespace korvane
