#pragma once

#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace korvane {

class Preferences;

// The notice over the top of the window that says the settings file could
// not be read: which file, where it was kept, and that settings, workspaces,
// launcher tiles and session history start empty. It stays until the user
// dismisses it, and then it is gone for the rest of the run.
class PreferencesDamageNotice : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kTopInset = 14;

    // Null when the preferences read fine: there is nothing to say.
    static PreferencesDamageNotice *createIfDamaged(const Preferences &preferences, const Theme &theme,
                                                    QWidget *parent);

    // The words shown, for a file that failed for `reason` and was kept at
    // `keptAt` (still in place when there is none).
    static QString message(const QString &filePath, const QString &reason, const std::optional<QString> &keptAt);

    QString text() const;
    QAbstractButton *dismissButton() const { return dismiss_; }

    // Centres it along the top of its parent, as wide as fits.
    void place();

    void setTheme(const Theme &theme) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PreferencesDamageNotice(const QString &message, const Theme &theme, QWidget *parent);

    Theme theme_;
    ThemeInks inks_;
    QLabel *text_ = nullptr;
    QAbstractButton *dismiss_ = nullptr;
};

} // namespace korvane
