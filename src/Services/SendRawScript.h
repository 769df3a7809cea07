#pragma once

#include <QString>

#include <vector>

namespace korvane::harness {

// One timed raw write of a scripted run: `payload` goes to the active
// session `seconds` after the run started.
struct SendRawEntry {
    double seconds = 0;
    QString payload;

    bool operator==(const SendRawEntry &) const = default;
};

// Reads a script of entries "SECONDS|PAYLOAD" separated by ";;". The seconds
// may have spaces or tabs around them; the payload is kept exactly as
// written (it cannot hold "|"). An entry without exactly one "|", or whose
// seconds are not a number, is skipped. Every time counts from the start.
std::vector<SendRawEntry> parseSendRawScript(const QString &script);

} // namespace korvane::harness
