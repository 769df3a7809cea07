#include "Services/DirTail.h"

#include <QStringList>

namespace korvane {

QString dirTail(const QString &path) {
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty()) {
        return path;
    }
    return components.mid(std::max<qsizetype>(0, components.size() - 2)).join(u'/');
}

} // namespace korvane
