#include "Models/GoalHistoryStore.h"
#include "Models/LauncherStore.h"
#include "Models/SessionHistoryStore.h"
#include "Models/WorkspaceStore.h"
#include "Services/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <memory>

using namespace korvane;

namespace {

// Whatever a store hands out, it can write and read back: a record that
// loads but does not survive its own JSON would be lost at the next save.
template <typename Record>
void expectEachRoundTrips(const QList<Record> &records) {
    for (const Record &record : records) {
        if (!Record::fromJson(record.toJson())) {
            std::abort();
        }
    }
}

} // namespace

// The lists the application keeps in its preferences file, which anything
// with the user's rights may have edited: saved workspaces, launcher tiles,
// and the session and goal history. The input is one stored value, read by
// every store.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return 0;
    }
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    for (const char *key : {WorkspaceStore::kPreferenceKey, LauncherStore::kPreferenceKey,
                            SessionHistoryStore::kPreferenceKey, GoalHistoryStore::kPreferenceKey}) {
        preferences->setJson(QString::fromLatin1(key), value);
    }
    expectEachRoundTrips(WorkspaceStore::load(*preferences));
    expectEachRoundTrips(LauncherStore::load(*preferences));
    expectEachRoundTrips(SessionHistoryStore::load(*preferences));
    expectEachRoundTrips(GoalHistoryStore::load(*preferences));
    return 0;
}
