/*
 * Puts itself in the terminal's write tap, keeps a copy of each write and passes it on to the tap
 * it found there. The queries then join the kept writes by foreground state or position. Nested
 * watches on one bridge must end in reverse order, since each puts back the tap it found.
 */
#include "support/TerminalWriteWatch.h"

#include "Models/TerminalBridge.h"
#include "terminal/ProcessTerminal.h"

#include <QStringList>

namespace korvane::test {

TerminalWriteWatch::TerminalWriteWatch(TerminalBridge &bridge) : bridge_(&bridge) {
    ProcessTerminal &terminal = bridge.terminal();
    previous_ = terminal.writeTap();
    terminal.setWriteTap([this](QByteArrayView bytes) {
        if (!bridge_) {
            return;
        }
        // The foreground is sampled before the earlier tap runs, so nothing that tap does can
        // change the record.
        writes_.append({bytes.toByteArray(), bridge_->shellInForeground()});
        if (previous_) {
            previous_(bytes);
        }
    });
}

TerminalWriteWatch::~TerminalWriteWatch() {
    // A bridge that is gone took its tap with it.
    if (bridge_) {
        bridge_->terminal().setWriteTap(previous_);
    }
}

QByteArray TerminalWriteWatch::joined(bool shellInForeground) const {
    QByteArray bytes;
    for (const Write &write : writes_) {
        if (write.shellInForeground == shellInForeground) {
            bytes += write.bytes;
        }
    }
    return bytes;
}

QByteArray TerminalWriteWatch::since(qsizetype mark) const {
    QByteArray bytes;
    for (qsizetype i = mark; i < writes_.size(); ++i) {
        bytes += writes_.at(i).bytes;
    }
    return bytes;
}

bool TerminalWriteWatch::shellGotAnyOf(const QStringList &texts) const {
    // Joined first, so "ls" is found even when written as "l" and then "s".
    const QByteArray shell = toShell();
    for (const QString &text : texts) {
        if (!text.isEmpty() && shell.contains(text.toUtf8())) {
            return true;
        }
    }
    return false;
}

} // namespace korvane::test
