#pragma once

#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

class CoalescedRefresh;
class SessionStore;

// The form that puts the brain in charge of the terminals on screen or
// starts a new planned project: the kind of run, the time budget and the
// text of the work. It keeps only the form's own state; starting copies the
// budget and instruction into the hub's autonomous-mode state and calls the
// hub, which decides for itself what happens.
//
// The popover form (on the sidebar's start button) offers all three kinds of
// run; the full-window form is the home page's "New Project" page, for
// planned projects only, and hands every way out to its close callback.
class AFKIntakeView : public QWidget, public Themed {
    Q_OBJECT
public:
    enum class Mode { simple, complex, project };

    static constexpr int kPopoverWidth = 460;
    // The least height the popover's sections keep in a short window, where
    // they scroll.
    static constexpr int kSmallestSectionsHeight = 120;
    static constexpr int kFullWindowWidth = 620;
    static constexpr const char *kDefaultInstruction =
        "Keep making progress on the current task. If it's done, prepare a knowledge-transfer summary: what you "
        "did, what's left, and what's expected of me when I return.";
    static const QStringList &singleExamples();
    static const QStringList &multiExamples();

    // What a start hands the hub: the operation, and what it writes into the
    // autonomous-mode state first.
    struct Launch {
        enum class Operation { startAFK, beginPlannedProject };
        Operation operation = Operation::startAFK;
        double duration = 0;
        // Written to the run's instruction; none leaves it as it is.
        std::optional<QString> instruction;
        std::optional<QMap<int, QString>> perTerminal;
        bool projectKickoff = false;
        // The description handed to a planned project, as typed.
        QString projectSpec;

        bool operator==(const Launch &) const = default;
    };

    // The popover form.
    AFKIntakeView(SessionStore &store, const Theme &environment, QWidget *parent = nullptr);
    // The form chosen by `fullWindow`; `onClose` is the presenter's way out.
    AFKIntakeView(SessionStore &store, const Theme &environment, bool fullWindow, std::function<void()> onClose,
                  QWidget *parent = nullptr);
    ~AFKIntakeView() override;

    // The card's fill in `theme`.
    static QColor panelColor(const Theme &theme);

    // The scheme of the surroundings; the card follows the hub's appearance
    // setting first.
    void setTheme(const Theme &environment) override;
    Theme theme() const;

    bool isFullWindow() const { return fullWindow_; }
    Mode mode() const { return mode_; }
    // As a tab does.
    void setMode(Mode mode);
    // `mode`, except that a per-terminal run needs two terminals on screen.
    Mode effectiveMode();
    int onScreenCount();

    bool canStart();
    // Whether a terminal on screen has a task of its own.
    bool complexHasWork();
    // What start() would hand the hub now.
    Launch launch();
    // The start button's action.
    void start();

    QString instruction() const { return instruction_; }
    double duration() const { return duration_; }
    const QMap<int, QString> &perTerminal() const { return perTerminal_; }
    QString projectSpec() const { return projectSpec_; }
    bool autoProvision() const { return autoProvision_; }

    // "15 minutes", "1 hour", "2 hours": the menu text of a budget.
    static QString durationName(double seconds);
    // The clock time `duration` seconds after `now`, as "h:mm a" in `locale`
    // and `zone`.
    static QString backAtLabel(const QDateTime &now, double duration, const QLocale &locale, const QTimeZone &zone);
    // The same for the current budget, from the hub's clock in the widget's
    // locale and the system's zone.
    QString backAtLabel() const;

    // The parts on screen now, for the window's tests and tools; each is
    // null while its part is not shown.
    QAbstractButton *startButton() const { return startButton_; }
    QAbstractButton *closeButton() const { return closeButton_; }
    QList<QAbstractButton *> tabs() const { return tabs_; }
    QPlainTextEdit *instructionEditor() const { return instructionEditor_; }
    QPlainTextEdit *projectEditor() const { return projectEditor_; }
    // The task field of the terminal at `position` (from 1).
    QPlainTextEdit *taskEditor(int position) const { return taskEditors_.value(position); }
    QComboBox *budgetMenu() const { return budgetMenu_; }
    QAbstractButton *useDefaultButton() const { return useDefaultButton_; }
    QList<QAbstractButton *> exampleChips() const { return exampleChips_; }
    QCheckBox *autoProvisionBox() const { return autoProvisionBox_; }
    QLabel *titleLabel() const { return titleLabel_; }
    QLabel *scopeTitle() const { return scopeTitle_; }
    QLabel *backAtText() const { return backAtText_; }
    QLabel *routingHint() const { return routingHint_; }
    QLabel *provisionDetail() const { return provisionDetail_; }
    QLabel *stepThree() const { return stepThree_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The terminals on screen as the body was last built for them.
    struct Scene {
        QList<std::pair<QUuid, QString>> terminals;
        QString activeTitle;
        bool operator==(const Scene &) const = default;
    };
    Scene currentScene();

    // Recolours the built form for a new appearance.
    void restyle();
    void rebuild();
    void followHub();
    void refreshStartState();
    // The close or back button: the presenter's callback, else the flag.
    void leave();

    // The parts, built in AFKIntakeView.cpp.
    QWidget *makeHeader(const Theme &theme);
    QWidget *makeScopeStrip(const Theme &theme);
    QWidget *makeModeToggle(const Theme &theme);
    QWidget *makeFooter(const Theme &theme);
    // The sections, built in AFKIntakeSections.cpp.
    QWidget *makeDurationSection(const Theme &theme);
    QWidget *makeDurationRowCompact(const Theme &theme);
    QWidget *makeComplexSection(const Theme &theme);
    QWidget *makeProjectSection(const Theme &theme);
    QWidget *makeInstructionSection(const Theme &theme);
    QWidget *sectionLabel(const QString &title, const QString &symbol, const Theme &theme, QWidget *parent);
    QWidget *projectStep(const QString &number, QLabel **text, const QString &description, const Theme &theme,
                         QWidget *parent);
    QComboBox *makeBudgetMenu(const Theme &theme, QWidget *parent);
    void refreshProvisionTexts();
    void forgetParts();
    // Where the window is too short for the whole card, scrolls the
    // sections so the text field of the section shown lies whole in sight,
    // under its heading when there is room.
    void keepFieldInSight();

    SessionStore &store_;
    ColorScheme environment_;
    bool fullWindow_;
    std::function<void()> onClose_;
    QString instruction_;
    double duration_ = 1800;
    Mode mode_ = Mode::simple;
    QMap<int, QString> perTerminal_;
    QString projectSpec_;
    bool autoProvision_ = true;
    // The body is being built for a mode just chosen.
    bool modeChanged_ = false;

    Scene builtScene_;
    Theme builtTheme_{ColorScheme::light};
    // The colours of the built form, kept with the widgets they colour.
    ThemeInks inks_;
    CoalescedRefresh *hubRefresh_;
    QVBoxLayout *column_;
    QPointer<QWidget> body_;

    QAbstractButton *startButton_ = nullptr;
    QAbstractButton *closeButton_ = nullptr;
    QList<QAbstractButton *> tabs_;
    QPlainTextEdit *instructionEditor_ = nullptr;
    QPlainTextEdit *projectEditor_ = nullptr;
    QMap<int, QPlainTextEdit *> taskEditors_;
    QComboBox *budgetMenu_ = nullptr;
    QAbstractButton *useDefaultButton_ = nullptr;
    QList<QAbstractButton *> exampleChips_;
    QCheckBox *autoProvisionBox_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QLabel *scopeTitle_ = nullptr;
    QLabel *scopeDetail_ = nullptr;
    QLabel *backAtText_ = nullptr;
    QLabel *routingHint_ = nullptr;
    QLabel *provisionDetail_ = nullptr;
    QLabel *stepThree_ = nullptr;
    QWidget *projectPlate_ = nullptr;
    QWidget *instructionPlate_ = nullptr;
    // The popover form's scrolling sections, and a pending keepFieldInSight.
    QPointer<QScrollArea> sections_;
    bool fieldCheckPending_ = false;
};

} // namespace korvane
