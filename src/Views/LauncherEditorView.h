#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace korvane {

class SessionStore;

// The "New Launcher Tile" panel: a label, an optional command, one of twelve
// icons and one of eight colours, added as a new tile after the sidebar's
// existing ones. It only creates tiles. Each opening is a new panel, so the
// form starts empty with the first icon and the first colour chosen; the
// close button, "Cancel" and a successful "Add" close it through the hub.
class LauncherEditorView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    static const QStringList &iconChoices();
    static const QStringList &tintChoices();

    LauncherEditorView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~LauncherEditorView() override;

    // Redraws the panel in `theme`, keeping the form as it is.
    void setTheme(const Theme &theme) override;

    // The form as typed and chosen.
    const QString &label() const { return label_; }
    const QString &command() const { return command_; }
    const QString &icon() const { return icon_; }
    const QString &tint() const { return tint_; }

    // Appends the tile the form describes and closes the panel; a label that
    // is blank once line breaks count as blank changes nothing.
    void add();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    QWidget *buildIconGrid();
    QWidget *buildTintRow();
    void showState();

    SessionStore &store_;
    Theme theme_;
    QString label_;
    QString command_;
    QString icon_ = QStringLiteral("terminal");
    QString tint_ = QStringLiteral("blue");
    QPushButton *addButton_ = nullptr;
    ThemeInks inks_;
};

} // namespace korvane
