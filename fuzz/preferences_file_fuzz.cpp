#include "Services/Preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

using namespace korvane;

// The preferences file as it may be found on disk: written by an older or a
// newer version, cut short by a crash, or edited by hand. Opening it and
// reading its values must never fail harder than a load error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A damaged file is reported with a warning on every run; the fuzzer
    // needs none of them.
    static const QtMessageHandler quiet =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    (void)quiet;
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const std::unique_ptr<Preferences> preferences = Preferences::createWithFile(path);
    preferences->loadError();
    for (const QString &key : {QStringLiteral("korvane.telegram"), QStringLiteral("korvane.appearance"),
                               QStringLiteral("korvane.remote.allowTaskControl"), QString()}) {
        preferences->contains(key);
        preferences->boolValue(key);
        preferences->numberValue(key);
        preferences->stringValue(key);
        preferences->jsonValue(key);
    }
    return 0;
}
