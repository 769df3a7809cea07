#pragma once

#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace korvane {

class Preferences;

// A notice over the top of the window about the settings file, which stays
// until the user dismisses it or what it says is over. Two kinds: the file
// could not be read (which file, where it was kept, and that settings,
// workspaces, launcher tiles and session history start empty), settings
// could not be saved (which file, why, and that changes made now are not
// kept), and no lock keeps a second copy off the file (which file, why, and
// that a second copy may overwrite this one's settings). They may show at
// once, one below the other.
class PreferencesNotice : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kTopInset = 14;
    static constexpr int kGap = 8;

    // Read problems show above save problems, and both above a missing lock.
    enum class Kind { damage, saveFailure, unguarded };

    PreferencesNotice(Kind kind, const QString &message, const Theme &theme, QWidget *parent);

    // Null when the preferences read fine: there is nothing to say.
    static PreferencesNotice *createIfDamaged(const Preferences &preferences, const Theme &theme, QWidget *parent);

    // The words shown for a file that failed for `reason` and was kept at
    // `keptAt` (still in place when there is none).
    static QString damageMessage(const QString &filePath, const QString &reason, const std::optional<QString> &keptAt);
    // The words shown while saves to `filePath` fail for `reason`.
    static QString saveFailureMessage(const QString &filePath, const QString &reason);
    // The words shown when no lock against a second copy on `filePath` could
    // be taken, for `reason`.
    static QString unguardedMessage(const QString &filePath, const QString &reason);

    Kind kind() const { return kind_; }
    QString title() const;
    QString text() const;
    void setText(const QString &text);
    QAbstractButton *dismissButton() const { return dismiss_; }

    // Centres it along the top of its parent, as wide as fits, below any
    // notice shown before it.
    void place();

    void setTheme(const Theme &theme) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const Kind kind_;
    Theme theme_;
    ThemeInks inks_;
    QLabel *title_ = nullptr;
    QLabel *text_ = nullptr;
    QAbstractButton *dismiss_ = nullptr;
};

// Shows the save-failure notice over `parent` from the first failed save on,
// with the latest reason, and takes it away when a save succeeds. Dismissed,
// it stays away until saving has worked again and then fails anew.
class PreferencesSaveFailures : public QObject {
    Q_OBJECT
public:
    PreferencesSaveFailures(Preferences &preferences, std::function<Theme()> theme, QWidget *parent);

    // The notice while it shows, else null.
    PreferencesNotice *notice() const { return notice_; }

private:
    void follow();

    Preferences &preferences_;
    std::function<Theme()> theme_;
    QWidget *parent_;
    QPointer<PreferencesNotice> notice_;
    bool dismissed_ = false;
};

} // namespace korvane
