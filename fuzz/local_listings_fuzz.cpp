#include "FuzzChunks.h"

#include "Services/DeviceManager.h"
#include "Services/HistoryService.h"

#include <QSet>

using namespace korvane;

// What other programs leave on this machine: the user's shell history and
// the simulator and emulator tools' listings. The first line of the input
// also names the emulators taken as running.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = fuzz::wholeText(data, size);
    HistoryService::parseHistory(text);
    DeviceManager::parseSimctlDevices(text);
    const QSet<QString> booted{text.section(u'\n', 0, 0)};
    DeviceManager::parseAvds(text, booted);
    DeviceManager::parenGroups(text);
    return 0;
}
