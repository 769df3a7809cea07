/*
 * Builds the one-line label of a window from text that other applications control: displayName
 * passes owner and title separately through sanitizeLabel, so neither can break the line or crowd
 * out the other.
 */
#include "Models/CapturableWindow.h"

#include "Services/Text.h"

namespace korvane {

namespace {

// The C0 controls with the space, DEL and the C1 controls.
bool breaksLabel(char32_t scalar) {
    return scalar <= 0x20 || (scalar >= 0x7F && scalar <= 0x9F);
}

} // namespace

QString CapturableWindow::sanitizeLabel(const QString &text, int max) {
    QString cleaned;
    cleaned.reserve(text.size());
    bool inBreak = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // Surrogate halves lie far above the tested ranges, so going unit by unit leaves pairs
        // whole.
        if (breaksLabel(unit.unicode())) {
            if (!inBreak) {
                cleaned += u' ';
            }
            inBreak = true;
            continue;
        }
        inBreak = false;
        cleaned += unit;
    }
    cleaned = text::trimmedSpacesAndTabs(cleaned);
    // Measured after trimming; the ellipsis comes on top, so a cut label has max + 1 characters.
    if (text::characterCount(cleaned) > max) {
        return text::prefixCharacters(cleaned, max) + QChar(0x2026);
    }
    return cleaned;
}

QString CapturableWindow::displayName() const {
    QString owner = sanitizeLabel(ownerName, 40);
    if (owner.isEmpty()) {
        owner = QStringLiteral("App");
    }
    const QString cleanTitle = sanitizeLabel(title, 60);
    if (cleanTitle.isEmpty()) {
        return owner;
    }
    return owner + QStringLiteral(": ") + cleanTitle;
}

} // namespace korvane
