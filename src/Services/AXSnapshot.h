#pragma once

#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvane {

// One element of another application's accessibility tree as a snapshot
// recorded it.
struct AXElementRecord {
    int index = 0;
    // The live element, kept alive by the record; only the reader that
    // recorded it can use it.
    std::shared_ptr<void> element;
    QString role; // "Button", the role word without its "AX"
    QString label;
    QStringList actions; // the meaningful actions, such as "AXPress"
    // Where the element is on the screen (points, top-left origin); none
    // when the application does not say or the size is empty.
    std::optional<QRectF> frame;
    // What the element was: "AXButton|Save|AXPress". A press first checks
    // that the live element still has it.
    QString signature;
};

// One reading of an application's window: a listing for the model, one line
// per recorded element, and the elements by their numbers (0 to n-1, line k
// belongs to element k).
struct AXSnapshot {
    qint32 pid = 0;
    QString treeText;
    QMap<int, AXElementRecord> elements;
    // The recorded element that has the keyboard focus; none when the
    // focused element is not among them.
    std::optional<int> focusedIndex;
};

// How pressing a recorded element went.
struct AXPressResult {
    enum class Kind {
        pressed,    // `action` ("AXPress", "AXConfirm" or "AXOpen") succeeded
        stale,      // no such element in the snapshot, or it has changed
        failed,     // the element is as recorded but none of the actions worked
        notTrusted, // the accessibility bus cannot be used
    };
    Kind kind = Kind::failed;
    QString action;
    // For `failed`: where the element is now (it may have moved since the
    // snapshot); none when the application does not say.
    std::optional<QRectF> liveFrame;

    bool operator==(const AXPressResult &) const = default;
};

} // namespace korvane
