#include "FuzzChunks.h"

#include "Models/TelegramCommand.h"
#include "Models/WebPaneModel.h"
#include "Services/RemoteConnector.h"
#include "Services/TelegramBridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <cstdlib>

using namespace korvane;

// What other machines and pages send: realtime frames and the dashboard's
// control messages in them, the sign-in service's replies, chat-bot updates
// and the commands in their texts, and a page's answer to the render probe.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = fuzz::wholeText(data, size);

    if (const auto frame = RemoteConnector::parseFrame(text)) {
        const QJsonObject message = frame->payload.toObject().value(QStringLiteral("payload")).toObject();
        if (const auto action = RemoteConnector::parseControlAction(message)) {
            action->wireName();
        }
    }
    RemoteConnector::parseControlAction(QJsonDocument::fromJson(bytes).object());
    RemoteConnector::parseAuthReply(bytes);
    RemoteConnector::parseAccount(bytes);

    for (const TelegramMessage &update : TelegramBridge::parseUpdates(bytes)) {
        if (update.text.isEmpty()) {
            std::abort(); // an update without text is never handed on
        }
        TelegramCommand::parse(update.text);
    }
    TelegramCommand::parse(text);
    if (TelegramBridge::readReply(bytes).messages != TelegramBridge::parseUpdates(bytes)) {
        std::abort(); // the worker's one reading says what the separate ones do
    }
    TelegramBridge::firstUpdateID(bytes);

    WebPaneModel::renderHealthFromProbe(QVariant(text));
    return 0;
}
