#pragma once

// The user's own keys in a test: what a test types into a session's
// terminal as the user would at the keyboard. The app's own writers reach a
// terminal only through its doors (AgentConversation for an agent, ShellInput
// for the shell); the user's keys are the one other way in.
#include "Models/TerminalBridge.h"

#include <QString>

#include <cstdint>

namespace korvane {

struct TypedKeys {
    TerminalBridge &bridge;

    // A line and its Return (a line feed, unless it ends with one).
    void send(const QString &text) const { bridge.send(text); }
    void sendRaw(const QString &text) const { bridge.sendRaw(text); }
    void sendControl(uint8_t byte) const { bridge.sendControl(byte); }
    void sendKey(TerminalKey key) const { bridge.sendKey(key); }
};

namespace test {

inline TypedKeys typed(TerminalBridge &bridge) {
    return TypedKeys{bridge};
}

} // namespace test

} // namespace korvane
