#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// Which click a proposed action performs. Stored by its case name.
enum class ClickKind { click, doubleClick, rightClick };

QString clickKindName(ClickKind kind);
std::optional<ClickKind> clickKindFromName(QStringView name);

// How the coaching panel shows a kind: the verb ("Double-click") and the
// name of the symbol drawn beside it.
QString kindVerb(ClickKind kind);
QString kindSymbol(ClickKind kind);

// A click the coaching model proposes on a control of the coached window.
struct ClickAction {
    QString label; // the control's name, shown to the user
    // Position inside the window as fractions of its width and height, from
    // the top-left corner; both 0 for an action found through axIndex.
    double normX = 0;
    double normY = 0;
    ClickKind kind = ClickKind::click;
    // The element of the window's accessibility tree to click; absent for
    // an action read off a screenshot.
    std::optional<qint64> axIndex;

    bool operator==(const ClickAction &) const = default;
};

} // namespace korvane
