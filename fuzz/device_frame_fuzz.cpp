#include "Services/DeviceFrameFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace korvane;

// A device frame file: written by the simulator or emulator tools into the
// runtime folder, read back as an image; any bytes may be found there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir folder;
    const QString path = deviceFramePath(folder.path(), QStringLiteral("fuzz"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    readDeviceFrame(path);
    return 0;
}
