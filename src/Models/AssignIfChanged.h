#pragma once

namespace korvane {

// Stores `value` and emits the owner's change signal, only when the value
// differs: an unchanged update causes no view update.
template <typename Owner, typename T, typename Signal>
bool assignIfChanged(Owner *owner, T &field, const T &value, Signal signal) {
    if (field == value) {
        return false;
    }
    field = value;
    emit(owner->*signal)();
    return true;
}

} // namespace korvane
