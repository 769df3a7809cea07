#pragma once

#include "Views/ReadableColour.h"
#include "Views/Theme.h"

#include <QColor>
#include <QFont>

#include <array>
#include <initializer_list>

namespace korvane {

// The few colours and the type scale every section of the sidebar draws
// with, derived from the scheme: ink and muted ink for text, a hairline for
// dividers, and the white washes behind hovered and current rows.
struct SidebarStyle {
    explicit SidebarStyle(const Theme &theme);

    // Every colour the sidebar stands on: the stops of the window's gradient,
    // of the supervising one that covers it while a run is on, and halfway
    // between them as the one fades into the other.
    using Grounds = std::array<QColor, 9>;
    static Grounds grounds(const Theme &theme);

    QColor text;
    // For symbols and marks; a text takes the muted ink as it reads.
    QColor muted;
    // The muted ink of a text on the sidebar (a section's caption, a link),
    // deepened (or, dark, lifted) where the gradient is too close to it to
    // read, on a plate of its own where no shade of it reads on every stop.
    ReadableInk mutedText;
    // The muted ink of a text drawn on `plates` laid over the sidebar (a
    // tag's capsule, a key's cap, the top bar's pill), as it reads wherever
    // the sidebar's gradients put it and with a row's active wash under it
    // or not; on a plate of its own where no shade reads on them all.
    static ReadableInk readableOn(const QColor &ink, const Theme &theme, std::initializer_list<QColor> plates);
    QColor separator;
    QColor hoverFill;
    QColor activeFill;

    // The interface font at `size` design points (one point is one logical
    // pixel), in `weight`.
    static QFont font(qreal size, QFont::Weight weight = QFont::Normal);
};

} // namespace korvane
