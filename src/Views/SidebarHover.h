#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace korvane {

// The one row of the sidebar under the pointer, by its hover id ("sc." and
// a shortcut's id, "connector", …). A row takes the highlight when the
// pointer enters it and gives it up on leaving only if it still holds it,
// so moving straight from one row onto the next leaves just the second one
// highlighted, whatever order the two events arrive in.
class SidebarHover : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &hoveredID() const { return hoveredID_; }
    bool isHovered(const QString &id) const { return hoveredID_ == id; }

    void enter(const QString &id);
    void leave(const QString &id);

signals:
    void changed();

private:
    std::optional<QString> hoveredID_;
};

} // namespace korvane
