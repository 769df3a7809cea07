#pragma once

#include <QMetaType>
#include <QRectF>
#include <QString>

namespace korvane {

// Another application's window as the user may pick it for coaching. The
// frame is in global points, origin at the top-left corner of the primary
// screen, y growing downwards.
struct CapturableWindow {
    quint32 id = 0; // the X window of the application's client area
    QString ownerName = QStringLiteral("Unknown");
    QString title;
    qint32 ownerPID = 0;
    QRectF frame;

    // The label shown in window lists: "owner: title", or the owner alone.
    QString displayName() const;

    // A window is the same window whatever it shows or wherever it moved.
    bool operator==(const CapturableWindow &other) const { return id == other.id; }

    // Control characters and runs of blanks become one space, the ends are
    // trimmed, and a text of more than `max` characters keeps its first `max`
    // followed by "…".
    static QString sanitizeLabel(const QString &text, int max);
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::CapturableWindow)
