#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane::test {

// The process's anonymous memory in MiB as it stands (freed heap the
// allocator still holds included); negative when unreadable.
inline double anonymousMemoryMiB() {
    FILE *rollup = std::fopen("/proc/self/smaps_rollup", "r");
    if (!rollup) {
        return -1;
    }
    char line[256];
    double kilobytes = -1;
    while (std::fgets(line, sizeof line, rollup)) {
        if (std::strncmp(line, "Anonymous:", 10) == 0) {
            kilobytes = std::atof(line + 10);
            break;
        }
    }
    std::fclose(rollup);
    return kilobytes < 0 ? -1 : kilobytes / 1024;
}

} // namespace korvane::test
