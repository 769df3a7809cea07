#pragma once

#include "Models/ProjectClarify.h"
#include "Services/ClarifyingQuestion.h"
#include "Views/Theme.h"
#include "Views/ThemeInks.h"
#include "Views/Themed.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvane {

class SessionStore;
class SheetButton;

// The option chips of one clarifying question, wrapped into lines: a click
// picks or drops an option. The chosen options are read from and written to
// the caller's selection at once; each distinct text is one chip.
class FlowChips : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kSpacing = 6;

    using Read = std::function<QSet<QString>()>;
    using Write = std::function<void(const QSet<QString> &)>;

    FlowChips(const QStringList &options, bool multiSelect, Read read, Write write, const QColor &accent,
              const Theme &theme, QWidget *parent = nullptr);

    // The selection after a click on `option`: several choice adds or
    // removes it; single choice empties the set when it holds the option,
    // else holds the option alone.
    static QSet<QString> toggled(const QSet<QString> &selection, const QString &option, bool multiSelect);
    // The options as chips: each text once, in first-seen order.
    static QStringList distinctOptions(const QStringList &options);

    void toggle(const QString &option);
    // Shows the selection as it is now.
    void refresh();
    // The chips drawn again in the colours of `theme`.
    void setTheme(const Theme &theme);
    QList<QAbstractButton *> chips() const { return chips_; }

private:
    bool multiSelect_;
    Read read_;
    Write write_;
    QList<QAbstractButton *> chips_;
};

// The card that asks a new project's clarifying questions: first that they
// are being written, then one row per question with option chips and a
// free-text field, Cancel and the primary button. Every answer is written
// straight into the hub's record; rows are updated in place, so typing is
// never interrupted by the hub republishing the record.
class ProjectClarifyView : public QWidget, public Themed {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    ProjectClarifyView(SessionStore &store, const Theme &theme, QWidget *parent = nullptr);
    ~ProjectClarifyView() override;

    // "Continue" once a question listed has a picked option or a typed
    // answer with more than blanks; else "Skip, use my best guess".
    static QString primaryTitle(const ProjectClarify &clarify);

    void setTheme(const Theme &theme) override;

private:
    struct QuestionRow {
        QUuid id;
        FlowChips *chips = nullptr;
        QLineEdit *field = nullptr;
    };

    void build();
    QWidget *buildQuestionRow(int index, const ClarifyingQuestion &question, QWidget *parent);
    void refresh();
    QSet<QString> selection(const QUuid &id) const;
    void writeSelection(const QUuid &id, const QSet<QString> &value);
    void writeFreeText(const QUuid &id, const QString &value);

    SessionStore &store_;
    Theme theme_;
    ThemeInks inks_;
    QList<QUuid> builtQuestions_;
    QList<QuestionRow> rows_;

    QLabel *subtitle_ = nullptr;
    QWidget *thinkingRow_ = nullptr;
    QLabel *thinkingSpec_ = nullptr;
    QWidget *questionList_ = nullptr;
    QVBoxLayout *questionRows_ = nullptr;
    QWidget *footer_ = nullptr;
    SheetButton *primary_ = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvane
