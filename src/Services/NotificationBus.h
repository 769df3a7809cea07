#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace korvane {

// The process-wide notification centre: whoever posts a name with an optional
// payload reaches every receiver connected to `posted`, synchronously on the
// posting thread. Receivers connect with a context object of their own, so a
// receiver that is gone is simply no longer called.
class NotificationBus : public QObject {
    Q_OBJECT
public:
    static NotificationBus &shared();

    void post(const QString &name, const QVariant &payload = {});

    // The payload as text when it is a string, else the empty text: a
    // notification whose payload is anything else acts as if it carried "".
    static QString textOf(const QVariant &payload);

signals:
    void posted(const QString &name, const QVariant &payload);

private:
    NotificationBus() = default;
};

} // namespace korvane
