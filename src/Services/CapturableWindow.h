#pragma once

#include <QRectF>
#include <QString>

namespace korvane {

// Another application's window on screen, as the window list reports it.
// Identified by its window number alone.
struct CapturableWindow {
    quint32 id = 0;
    QString ownerName;
    QString title;
    qint32 ownerPID = 0;
    // In global screen coordinates, y growing downwards.
    QRectF frame;

    bool operator==(const CapturableWindow &other) const { return id == other.id; }

    // The owner (at most 40 characters, "App" when empty), then ": " and the
    // title (at most 60 characters) when there is one.
    QString displayName() const;
    // Every run of control characters and spaces becomes one space, the ends
    // are trimmed, and a text over `max` characters is cut to `max` followed
    // by "…".
    static QString sanitizeLabel(const QString &text, int max);
};

} // namespace korvane
