/*
 * Maps each click kind to its stored name and back through one table, so the two directions cannot
 * drift apart. Two switches supply the verb and symbol name for display.
 */
#include "Services/ClickAction.h"

#include "Services/EnumNames.h"

namespace korvane {

namespace {

constexpr EnumNames<ClickKind, 3> kClickKindNames{{{
    {ClickKind::click, u"click"},
    {ClickKind::doubleClick, u"doubleClick"},
    {ClickKind::rightClick, u"rightClick"},
}}};

} // namespace

QString clickKindName(ClickKind kind) {
    return kClickKindNames.name(kind);
}

std::optional<ClickKind> clickKindFromName(QStringView name) {
    return kClickKindNames.value(name);
}

QString kindVerb(ClickKind kind) {
    switch (kind) {
    case ClickKind::click:
        return QStringLiteral("Click");
    case ClickKind::doubleClick:
        return QStringLiteral("Double-click");
    case ClickKind::rightClick:
        return QStringLiteral("Right-click");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. With no default
    // label, the compiler can warn about a kind left out of the switch.
    return QString();
}

QString kindSymbol(ClickKind kind) {
    switch (kind) {
    case ClickKind::click:
        return QStringLiteral("cursorarrow.click");
    case ClickKind::doubleClick:
        return QStringLiteral("cursorarrow.click.2");
    case ClickKind::rightClick:
        return QStringLiteral("cursorarrow.and.square.on.square.dashed");
    }
    return QString();
}

} // namespace korvane
