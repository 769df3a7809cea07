#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

namespace korvane {

class SessionStore;
class TerminalViewModel;

// Keeps a view on the hub's active session: whenever another session becomes
// the active one, the connections made to the previous one are dropped and
// `attach` connects to the new one (and brings the view in line with it).
class ActiveSessionFollower : public QObject {
    Q_OBJECT
public:
    using Attach = std::function<QList<QMetaObject::Connection>(TerminalViewModel &session)>;

    // Calls `attach` for the current active session at once.
    ActiveSessionFollower(SessionStore &store, Attach attach, QObject *parent);
    ~ActiveSessionFollower() override;

    TerminalViewModel *session() const { return session_; }

private:
    void follow();
    void detach();

    SessionStore &store_;
    Attach attach_;
    QPointer<TerminalViewModel> session_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace korvane
