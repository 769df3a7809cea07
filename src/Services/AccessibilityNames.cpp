/*
 * Translates AT-SPI role and action names into AX words and shapes the text that labels an
 * element. Both translations search a constant table of pairs through one linear lookup, but they
 * treat a miss differently: a role gets a word built from its own name, an action gets nullopt.
 * The functions keep no state between calls, so their order does not matter.
 */
#include "Services/AccessibilityNames.h"

#include "Services/Text.h"

#include <array>
#include <utility>

namespace korvane::accessibility {

namespace {

using Pair = std::pair<QStringView, QStringView>;

// Roles are matched exactly, case and spaces included, so a key must be spelled just as the
// incoming role name is. Several roles share one word, so a word cannot be turned back into its
// role.
constexpr std::array kRoles = {
    Pair{u"push button", u"AXButton"},
    Pair{u"toggle button", u"AXButton"},
    Pair{u"check box", u"AXCheckBox"},
    Pair{u"radio button", u"AXRadioButton"},
    Pair{u"entry", u"AXTextField"},
    Pair{u"text", u"AXTextField"},
    Pair{u"password text", u"AXTextField"},
    Pair{u"combo box", u"AXComboBox"},
    Pair{u"spin button", u"AXIncrementor"},
    Pair{u"slider", u"AXSlider"},
    Pair{u"scroll bar", u"AXScrollBar"},
    Pair{u"label", u"AXStaticText"},
    Pair{u"static", u"AXStaticText"},
    Pair{u"link", u"AXLink"},
    Pair{u"image", u"AXImage"},
    Pair{u"icon", u"AXImage"},
    Pair{u"menu", u"AXMenu"},
    Pair{u"menu bar", u"AXMenuBar"},
    Pair{u"menu item", u"AXMenuItem"},
    Pair{u"check menu item", u"AXMenuItem"},
    Pair{u"radio menu item", u"AXMenuItem"},
    Pair{u"page tab", u"AXRadioButton"},
    Pair{u"page tab list", u"AXTabGroup"},
    Pair{u"list", u"AXList"},
    Pair{u"list box", u"AXList"},
    Pair{u"list item", u"AXRow"},
    Pair{u"table", u"AXTable"},
    Pair{u"table row", u"AXRow"},
    Pair{u"table cell", u"AXCell"},
    Pair{u"tree", u"AXOutline"},
    Pair{u"tree table", u"AXOutline"},
    Pair{u"tree item", u"AXRow"},
    Pair{u"tool bar", u"AXToolbar"},
    Pair{u"frame", u"AXWindow"},
    Pair{u"window", u"AXWindow"},
    Pair{u"dialog", u"AXWindow"},
    Pair{u"alert", u"AXWindow"},
    Pair{u"panel", u"AXGroup"},
    Pair{u"filler", u"AXGroup"},
    Pair{u"section", u"AXGroup"},
    Pair{u"grouping", u"AXGroup"},
    Pair{u"scroll pane", u"AXScrollArea"},
    Pair{u"split pane", u"AXSplitGroup"},
    Pair{u"progress bar", u"AXProgressIndicator"},
    Pair{u"heading", u"AXHeading"},
    Pair{u"document web", u"AXWebArea"},
    Pair{u"document frame", u"AXWebArea"},
    Pair{u"application", u"AXApplication"},
    Pair{u"tool tip", u"AXHelpTag"},
};

// Keys must stay lower-case and free of spaces, hyphens and underscores, because actionWord()
// reduces its input to that form first; a key such as "show menu" would never match.
constexpr std::array kActions = {
    Pair{u"press", u"AXPress"},         Pair{u"click", u"AXPress"},         Pair{u"activate", u"AXPress"},
    Pair{u"toggle", u"AXPress"},        Pair{u"confirm", u"AXConfirm"},     Pair{u"open", u"AXOpen"},
    Pair{u"jump", u"AXOpen"},           Pair{u"showmenu", u"AXShowMenu"},   Pair{u"pick", u"AXPick"},
    Pair{u"increase", u"AXIncrement"},  Pair{u"increment", u"AXIncrement"}, Pair{u"decrease", u"AXDecrement"},
    Pair{u"decrement", u"AXDecrement"},
};

template <typename Table>
std::optional<QString> lookUp(const Table &table, QStringView key) {
    for (const auto &[from, to] : table) {
        if (from == key) {
            return to.toString();
        }
    }
    return std::nullopt;
}

} // namespace

QString roleWord(QStringView atspiRoleName) {
    if (const std::optional<QString> known = lookUp(kRoles, atspiRoleName)) {
        return *known;
    }
    // Without this check "unknown" would reach the loop below and come out as "AXUnknown", and an
    // empty name as a bare "AX".
    if (atspiRoleName.isEmpty() || atspiRoleName == u"invalid" || atspiRoleName == u"unknown") {
        return QString();
    }
    QString word = QStringLiteral("AX");
    bool startOfWord = true;
    for (const QChar c : atspiRoleName) {
        if (c == u' ' || c == u'-' || c == u'_') {
            startOfWord = true;
            continue;
        }
        // Only a word's first letter is raised, the rest keep their case: "color chooser" gives
        // "AXColorChooser".
        word += startOfWord ? c.toUpper() : c;
        startOfWord = false;
    }
    return word;
}

std::optional<QString> actionWord(QStringView atspiActionName) {
    QString key;
    // "Show-Menu" is reduced to "showmenu", which finds "AXShowMenu".
    for (const QChar c : atspiActionName) {
        if (c != u' ' && c != u'-' && c != u'_') {
            key += c.toLower();
        }
    }
    return lookUp(kActions, key);
}

QString labelText(QString raw) {
    // Line breaks become spaces before the trim, so one at either end is trimmed away too.
    raw.replace(u'\n', u' ');
    return text::cutMarked(text::trimmedSpacesAndTabs(raw), kLabelCharacters);
}

QString shortValueText(const QString &value) {
    // 60 characters pass; 61 give an empty string, not a shortened one.
    if (text::characterCount(value) > kValueCharacters) {
        return QString();
    }
    return value;
}

} // namespace korvane::accessibility
