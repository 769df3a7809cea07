#include "Models/SplitState.h"

namespace korvane {

int SplitState::paneCount() const {
    switch (layout) {
    case SplitLayout::single:
        return 1;
    case SplitLayout::halfHorizontal:
    case SplitLayout::halfVertical:
        return 2;
    case SplitLayout::quad:
        return 4;
    case SplitLayout::custom:
        return customRows * customCols;
    }
    return 1;
}

QList<QUuid> SplitState::unassigning(const QUuid &sessionID, const QList<QUuid> &paneSlots) {
    QList<QUuid> result = paneSlots;
    for (QUuid &slot : result) {
        if (slot == sessionID) {
            slot = emptyPane();
        }
    }
    return result;
}

QList<QUuid> SplitState::resizedSlots(const QList<QUuid> &paneSlots, int count) {
    if (count < 0) {
        return {};
    }
    QList<QUuid> result = paneSlots;
    while (result.size() < count) {
        result.append(emptyPane());
    }
    while (result.size() > count) {
        const qsizetype lastEmpty = result.lastIndexOf(emptyPane());
        result.removeAt(lastEmpty >= 0 ? lastEmpty : result.size() - 1);
    }
    return result;
}

} // namespace korvane
