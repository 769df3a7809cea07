#include "support/TerminalWriteWatch.h"

#include "Models/TerminalBridge.h"
#include "Views/IBeamTerminalView.h"

#include <QStringList>

namespace korvane::test {

TerminalWriteWatch::TerminalWriteWatch(TerminalBridge &bridge) : bridge_(bridge), view_(bridge.term()) {
    if (!view_) {
        return;
    }
    ProcessTerminal &terminal = view_->terminal();
    previous_ = terminal.writeTap();
    terminal.setWriteTap([this](QByteArrayView bytes) {
        writes_.append({bytes.toByteArray(), bridge_.shellInForeground()});
        if (previous_) {
            previous_(bytes);
        }
    });
}

TerminalWriteWatch::~TerminalWriteWatch() {
    if (view_) {
        view_->terminal().setWriteTap(previous_);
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
    const QByteArray shell = toShell();
    for (const QString &text : texts) {
        if (!text.isEmpty() && shell.contains(text.toUtf8())) {
            return true;
        }
    }
    return false;
}

} // namespace korvane::test
