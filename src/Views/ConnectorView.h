#pragma once

#include "Services/RemoteConnector.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace korvane {

class BusyIndicator;
class CoalescedRefresh;
class ConnectorFeedList;
class ElidingLabel;
class PlainTextButton;
class SessionStore;
class SheetButton;
class SheetTextField;
class StatusPill;
class ToggleSwitch;

// The web connector sheet: a modal panel through which the user links the
// application to the web dashboard. A header with the sheet's label, a close
// button, a title, a sentence of explanation and the status of the realtime
// channel; a card that holds the sign-in form while signed out, a row while a
// request is on its way, a notice after an account was created, and once
// signed in the account, the connect button and a link to the dashboard;
// and, while signed in, the task-control switch and the activity feed.
//
// The sheet has no logic of its own: it shows the published state of the
// hub's connector and hands every action to it. Only the form's texts, its
// mode and which field has the focus are its own, and they go with the
// sheet: each opening starts with an empty form in sign-in mode.
class ConnectorView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    enum class Field { email, password };
    // What the card holds.
    enum class Card { notConfigured, signInForm, sendingLink, linkSent, signedIn };

    ConnectorView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~ConnectorView() override;

    // The status sentence for a channel state and a sign-in; `previewMode`
    // while the connector is in its view-only preview.
    static QString statusText(const RemoteConnector::State &state, const RemoteConnector::AuthState &auth,
                              bool previewMode);
    // The colour of the status dot, by the channel state alone.
    static QColor statusColor(const RemoteConnector::State &state, const Theme &theme);
    // The connect button for a channel state.
    struct ConnectAction {
        QString title;
        QString symbol;
        QColor fill;
        bool operator==(const ConnectAction &) const = default;
    };
    static ConnectAction connectAction(const RemoteConnector::State &state, const Theme &theme);

    // Redraws the whole sheet in `theme`, keeping the form as it is.
    void setTheme(const Theme &theme) override;

    // View state, for tests.
    Card card() const { return card_; }
    const QString &loginEmail() const { return loginEmail_; }
    bool isSignup() const { return isSignup_; }
    std::optional<Field> focus() const { return focus_; }
    // The typed texts are the preview word.
    bool isPreview() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    QWidget *buildHero();
    QWidget *buildCard();
    QWidget *buildSignInForm();
    QWidget *buildSendingLink();
    QWidget *buildLinkSent();
    QWidget *buildNotConfigured();
    QWidget *buildSignedIn();
    QWidget *buildPermissionRow();
    QWidget *buildFeedSection();
    QWidget *notice(const QString &symbol, const QString &text, QLabel **textLabel = nullptr);

    // Brings everything in line with the connector.
    void refresh();
    // Brings the form in line with its own state.
    void updateForm();
    void submit();
    // The channel state the pill and the button show: without a configured
    // backend, the connector cannot do anything.
    RemoteConnector::State shownState() const;
    bool previewMode() const;

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    CoalescedRefresh *coalesced_;

    QString loginEmail_;
    QString loginPassword_;
    bool isSignup_ = false;
    std::optional<Field> focus_;
    Card card_ = Card::signInForm;
    // The number of feed lines last seen: a change scrolls to the newest.
    qsizetype feedCount_ = 0;

    // Everything the sheet shows, in a scroll area of the sheet's own.
    QWidget *body_ = nullptr;
    StatusPill *pill_ = nullptr;
    QWidget *notConfigured_ = nullptr;
    QWidget *form_ = nullptr;
    QLabel *formTitle_ = nullptr;
    SheetTextField *emailField_ = nullptr;
    SheetTextField *passwordField_ = nullptr;
    SheetButton *submitButton_ = nullptr;
    PlainTextButton *modeSwitch_ = nullptr;
    QWidget *sendingLink_ = nullptr;
    BusyIndicator *busy_ = nullptr;
    QWidget *linkSent_ = nullptr;
    QLabel *linkSentText_ = nullptr;
    QWidget *signedIn_ = nullptr;
    ElidingLabel *account_ = nullptr;
    SheetButton *connectButton_ = nullptr;
    SheetButton *dashboardButton_ = nullptr;
    QWidget *permissionRow_ = nullptr;
    QLabel *permissionTitle_ = nullptr;
    QLabel *permissionDetail_ = nullptr;
    ToggleSwitch *permissionSwitch_ = nullptr;
    QWidget *feedSection_ = nullptr;
    ConnectorFeedList *feed_ = nullptr;
};

} // namespace korvane
