/*
 * Records a variable's earlier value before changing it and writes the recorded values back on
 * destruction; the environment belongs to the whole process, so code outside the object's scope
 * sees the changes too.
 */
#pragma once

#include <QByteArray>

#include <map>
#include <optional>

namespace korvane::test {

// Sets or removes variables of this process's environment for the lifetime
// of the object, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment() {
        for (const auto &[name, value] : saved_) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }

    void set(const QByteArray &name, const QByteArray &value) {
        remember(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray &name) {
        remember(name);
        qunsetenv(name.constData());
    }

private:
    void remember(const QByteArray &name) {
        // Only the first change of a name is recorded: after setting A to 1 and then to 2, the
        // value from before both comes back. A variable that was not set is kept as nullopt, so it
        // is removed again rather than left empty.
        if (!saved_.count(name)) {
            saved_[name] = qEnvironmentVariableIsSet(name.constData())
                               ? std::optional<QByteArray>(qgetenv(name.constData()))
                               : std::nullopt;
        }
    }

    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace korvane::test
