/*
 * Derives a cell's preview and line count from its output on each call, storing nothing in the
 * cell.
 */
#include "Services/NotebookCell.h"

#include "Services/Text.h"

#include <QList>

#include <algorithm>

namespace korvane {

namespace {
constexpr qsizetype kPreviewCharacters = 120;
}

QString NotebookCell::outputPreview() const {
    for (QStringView line : QStringView(output).split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = text::trimmedSpacesAndTabs(line.toString());
        if (!trimmed.isEmpty()) {
            return text::prefixCharacters(trimmed, kPreviewCharacters);
        }
    }
    return {};
}

int NotebookCell::outputLineCount() const {
    int count = 0;
    for (QStringView line : QStringView(output).split(u'\n')) {
        // all_of holds for an empty piece, so "a\n\nb\n" counts 2: neither the empty line nor the
        // piece after the last newline adds one.
        if (!std::all_of(line.begin(), line.end(), text::isBlank)) {
            ++count;
        }
    }
    return count;
}

} // namespace korvane
