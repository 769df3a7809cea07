#pragma once

// Every write that reaches a session's pseudo-terminal, each with whether
// the shell itself held the terminal's foreground at that moment, so a test
// can tell text typed to an agent from text typed to a bare shell.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace korvane {
class TerminalBridge;
} // namespace korvane

namespace korvane::test {

class TerminalWriteWatch {
public:
    struct Write {
        QByteArray bytes;
        bool shellInForeground = false;
    };

    // Watches the bridge's terminal; the writes are still passed on to what
    // watched them before.
    explicit TerminalWriteWatch(TerminalBridge &bridge);
    ~TerminalWriteWatch();
    TerminalWriteWatch(const TerminalWriteWatch &) = delete;
    TerminalWriteWatch &operator=(const TerminalWriteWatch &) = delete;

    const QList<Write> &writes() const { return writes_; }
    // All bytes written while the shell did, or did not, hold the terminal.
    QByteArray toShell() const { return joined(true); }
    QByteArray toAgent() const { return joined(false); }
    // Whether any of `texts` reached the shell while it held the terminal.
    bool shellGotAnyOf(const QStringList &texts) const;
    // All bytes written since the `mark`-th write.
    QByteArray since(qsizetype mark) const;

private:
    QByteArray joined(bool shellInForeground) const;

    QPointer<TerminalBridge> bridge_;
    std::function<void(QByteArrayView)> previous_;
    QList<Write> writes_;
};

} // namespace korvane::test
