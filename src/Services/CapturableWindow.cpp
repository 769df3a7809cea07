/*
 * Builds a one-line label for a window: owner and title are each flattened, trimmed and shortened
 * on their own, then joined.
 */
#include "Services/CapturableWindow.h"

#include "Services/Text.h"

#include <QList>

namespace korvane {

namespace {

constexpr int kMaxOwnerCharacters = 40;
constexpr int kMaxTitleCharacters = 60;

// Takes in space, DEL and both control ranges; a no-break space (U+00A0) lies just past them and
// is kept.
bool isBreak(char32_t scalar) {
    return scalar <= 0x20 || (scalar >= 0x7F && scalar <= 0x9F);
}

} // namespace

QString CapturableWindow::sanitizeLabel(const QString &text, int max) {
    QString cleaned;
    cleaned.reserve(text.size());
    bool inBreak = false;
    for (const char32_t scalar : text.toUcs4()) {
        if (isBreak(scalar)) {
            if (!inBreak) {
                cleaned.append(u' ');
            }
            inBreak = true;
            continue;
        }
        inBreak = false;
        cleaned.append(QString::fromUcs4(&scalar, 1));
    }
    // Trimming comes before counting, so blanks at the ends use up none of `max`.
    const QString trimmed = text::trimmedSpacesAndTabs(cleaned);
    if (text::characterCount(trimmed) <= max) {
        return trimmed;
    }
    // The ellipsis is added on top of `max`: with 40, a 50-character owner becomes 41.
    return text::prefixCharacters(trimmed, max) + QStringLiteral("\u2026");
}

QString CapturableWindow::displayName() const {
    QString owner = sanitizeLabel(ownerName, kMaxOwnerCharacters);
    if (owner.isEmpty()) {
        owner = QStringLiteral("App");
    }
    const QString cleanTitle = sanitizeLabel(title, kMaxTitleCharacters);
    return cleanTitle.isEmpty() ? owner : owner + QStringLiteral(": ") + cleanTitle;
}

} // namespace korvane
