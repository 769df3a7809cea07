#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace korvane {

class SessionStore;

// The floating "What's happening" card: the brain's short, read-only bullet
// summary of what one terminal is doing, the time it was made, a refresh
// and a close. It shows what the last peek stored and never refreshes by
// itself; while a peek runs it shows a loading row instead.
class AFKPeekView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    AFKPeekView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);

    void setTheme(const Theme &theme) override;

    // As tall as its content at its own width: the summary's lines wrap.
    QSize sizeHint() const override;

    QAbstractButton *refreshButton() const { return refresh_; }
    QAbstractButton *closeButton() const { return close_; }
    // The "as of" label of the footer, hidden before the first peek.
    QLabel *timeLabel() const { return time_; }
    // True while the body shows the loading row.
    bool showsLoadingRow() const { return shownBody_ && shownBody_->loading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Body {
        bool loading;
        QString summary;

        bool operator==(const Body &) const = default;
    };

    void build();
    void refresh();

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    QVBoxLayout *bodySlot_ = nullptr;
    QAbstractButton *refresh_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QLabel *time_ = nullptr;
    std::optional<Body> shownBody_;
};

} // namespace korvane
