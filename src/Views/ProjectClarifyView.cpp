/*
 * Asks the questions that come before a new project's plan and stores each answer as it is given.
 * The record in SessionStore is what counts: an edit copies it, changes one entry and hands it
 * back, and refresh(), which runs on projectClarifyChanged, brings the widgets in line with it.
 * The fixed frame is built once, before the first refresh(), while the question rows are made when
 * the list of question ids changes. The chips reach the record through a read and a write callback
 * and know nothing of the store.
 */
#include "Views/ProjectClarifyView.h"

#include "Models/SessionStore.h"
#include "Services/Text.h"
#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/FlexibleWrap.h"
#include "Views/PlainScrollArea.h"
#include "Views/PlainTextButton.h"
#include "Views/PlanningColors.h"
#include "Views/PulsingMark.h"
#include "Views/ReadableColour.h"
#include "Views/RoundedPlate.h"
#include "Views/SheetButton.h"
#include "Views/SystemFont.h"
#include "Views/UIFont.h"
#include "Views/WarmAccent.h"
#include "Views/WidgetColors.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

using WidgetColors::label;
using WidgetColors::wrappingLabel;

// One option of a question as a pill: white on the accent when chosen, else
// the primary ink on a faint wash inside a faint outline.
class Chip : public QAbstractButton {
public:
    Chip(const QString &text, const QColor &accent, const Theme &theme, QWidget *parent)
        : QAbstractButton(parent), accent_(accent), theme_(theme) {
        setObjectName(QStringLiteral("chip"));
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Has to come after setText(), as sizeHint() measures the text. The font does not depend
        // on the theme, so the size stays right when the colours change.
        setFixedSize(sizeHint());
    }

    void setTheme(const Theme &theme) {
        theme_ = theme;
        update();
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(systemFont(11.5, QFont::Medium));
        // Leaves 11 at either side of the text and 6 above and below. Rounded up so that the text
        // is not cut: an advance of 40.3 gives 62.3 and so a width of 63.
        return {int(std::ceil(22 + metrics.horizontalAdvance(text()))), int(std::ceil(12 + metrics.height()))};
    }

protected:
    // The chosen state is the caller's selection, set by refresh(); a click
    // only reports itself.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the outline, 1 wide and centred on its path, stays
        // inside the widget and falls on whole pixels.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        const QColor primary = theme_.color(ThemeColor::label);
        painter.fillPath(capsule, isChecked() ? accent_ : withOpacity(primary, 0.06));
        if (!isChecked()) {
            painter.setPen(QPen(withOpacity(primary, 0.12), 1));
            painter.drawPath(capsule);
        }
        painter.setFont(systemFont(11.5, QFont::Medium));
        painter.setPen(isChecked() ? QColor(Qt::white) : primary);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor accent_;
    Theme theme_;
};

} // namespace

// ----- FlowChips -----

FlowChips::FlowChips(const QStringList &options, bool multiSelect, Read read, Write write, const QColor &accent,
                     const Theme &theme, QWidget *parent)
    : QWidget(parent), multiSelect_(multiSelect), read_(std::move(read)), write_(std::move(write)) {
    auto *wrap = new FlexibleWrap(kSpacing, this);
    // The selection is a set of texts, so two chips with the same text could not be told apart and
    // would light up together.
    for (const QString &option : distinctOptions(options)) {
        auto *chip = new Chip(option, accent, theme, this);
        // The option is captured by value, as the loop's reference does not outlive the
        // constructor.
        connect(chip, &QAbstractButton::clicked, this, [this, option] { toggle(option); });
        wrap->addWidget(chip);
        chips_.append(chip);
    }
    // Calls read_ right here, so the callback must already work while the chips are being made.
    refresh();
}

void FlowChips::setTheme(const Theme &theme) {
    for (QAbstractButton *chip : std::as_const(chips_)) {
        // The cast holds because the constructor alone fills chips_, and only with Chip objects.
        // The header lists them as QAbstractButton since Chip is known to this file only.
        static_cast<Chip *>(chip)->setTheme(theme);
    }
}

// From {A, B} in multiple choice, a click on A gives {B} and one on C gives {A, B, C}. In single
// choice, {A} becomes {B} after a click on B, and a second click on B leaves the empty set.
QSet<QString> FlowChips::toggled(const QSet<QString> &selection, const QString &option, bool multiSelect) {
    if (multiSelect) {
        QSet<QString> next = selection;
        // remove() returns false when the option was not in the set, so this one call both drops
        // it and tells whether it has to be added.
        if (!next.remove(option)) {
            next.insert(option);
        }
        return next;
    }
    return selection.contains(option) ? QSet<QString>() : QSet<QString>{option};
}

QStringList FlowChips::distinctOptions(const QStringList &options) {
    QStringList distinct;
    for (const QString &option : options) {
        // Searches the list itself, as a set would lose the order. Texts are compared exactly, so
        // "Yes" and "yes" stay two chips.
        if (!distinct.contains(option)) {
            distinct.append(option);
        }
    }
    return distinct;
}

void FlowChips::toggle(const QString &option) {
    // Starts from the selection as the caller holds it now, not from what the chips show, and
    // reads it back afterwards. If the write was dropped, the chips therefore fall back to what is
    // really held.
    write_(toggled(read_(), option, multiSelect_));
    refresh();
}

void FlowChips::refresh() {
    const QSet<QString> chosen = read_();
    for (QAbstractButton *chip : std::as_const(chips_)) {
        // setChecked() does not emit clicked, so bringing a chip in line with the selection cannot
        // lead back into toggle().
        if (chip->isChecked() != chosen.contains(chip->text())) {
            chip->setChecked(chosen.contains(chip->text()));
            chip->update();
        }
    }
}

// ----- ProjectClarifyView -----

ProjectClarifyView::ProjectClarifyView(SessionStore &store, const Theme &theme, QWidget *parent)
    : QWidget(parent), store_(store), theme_(theme) {
    setObjectName(QStringLiteral("projectClarify"));
    setFixedWidth(kWidth);
    connect(&store_, &SessionStore::projectClarifyChanged, this, &ProjectClarifyView::refresh);
    // Ctrl+Return on the main keys or the keypad presses the primary button.
    const QKeySequence keys[] = {
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Return)),
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Enter)),
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter)),
    };
    // The keypad's Enter is a key code of its own and can arrive with or without the keypad
    // modifier, so three sequences lead to the same action.
    for (const QKeySequence &key : keys) {
        auto *shortcut = new QShortcut(key, this);
        // Works while the focus is on the card or inside it, such as in an answer field, but not
        // elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The footer is hidden while the questions are being written, and the keys must not
            // continue when the button cannot be pressed.
            if (footer_ != nullptr && footer_->isVisible()) {
                store_.continueFromClarify();
            }
        });
    }
    // The order matters: refresh() writes through the label, list and footer pointers that build()
    // sets.
    build();
    refresh();
}

ProjectClarifyView::~ProjectClarifyView() = default;

QString ProjectClarifyView::primaryTitle(const ProjectClarify &clarify) {
    // Goes by the questions listed, so an answer left under another id does not count, and an id
    // without an entry reads as empty. A field holding just two spaces still gives the skip title,
    // while "ok" in one field or one picked chip is enough for "Continue".
    for (const ClarifyingQuestion &question : clarify.questions) {
        const bool picked = !clarify.selections.value(question.id).isEmpty();
        const bool typed = !text::trimmedSpacesAndTabs(clarify.freeText.value(question.id)).isEmpty();
        if (picked || typed) {
            return QStringLiteral("Continue");
        }
    }
    return QStringLiteral("Skip, use my best guess");
}

void ProjectClarifyView::setTheme(const Theme &theme) {
    // In place: the answers keep the keyboard, the questions where they are
    // scrolled.
    if (!inks_.restyle(*this, theme_, theme)) {
        return;
    }
    // Chips paint themselves from their own copy of the theme, so each row hands it on. A question
    // without options has no chips.
    for (const QuestionRow &row : std::as_const(rows_)) {
        if (row.chips != nullptr) {
            row.chips->setTheme(theme_);
        }
    }
}

// Runs once, from the constructor. All parts are made here, the thinking row as well as the list
// and footer, and refresh() later chooses which of them show.
void ProjectClarifyView::build() {
    setPalette(theme_.palette());
    const QColor accent = planningAccent();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(20);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new PulsingMark({.diameter = 44,
                                       .smallScale = 0.96,
                                       .largeScale = 1.12,
                                       .fill = withOpacity(accent, 0.12),
                                       .innerCircle = std::nullopt,
                                       .symbol = QStringLiteral("sparkles"),
                                       .symbolSize = 18,
                                       .tint = accent},
                                      this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(inks_.inked(QStringLiteral("A few quick questions"), UIFont::system(16, QFont::Bold), theme_,
                                  ThemeColor::label, this));
    subtitle_ = wrappingLabel(QString(), UIFont::system(11.5), QColor(), this);
    inks_.ink(subtitle_, theme_, ThemeColor::secondaryLabel);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    // Caps the label at two lines of its own font, so a long text cannot stretch the header.
    subtitle_->setMaximumHeight(2 * subtitle_->fontMetrics().lineSpacing());
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *thinking = new RoundedPlate(QColor(), 12, this);
    thinking->setObjectName(QStringLiteral("thinkingRow"));
    // The plate starts without a colour, and its fill is a mix of a theme colour and an opacity.
    // It is therefore given as a function of the theme and not as a fixed colour.
    inks_.add(thinking, theme_,
              [thinking](const Theme &now) { thinking->setFill(withOpacity(now.color(ThemeColor::label), 0.04)); });
    auto *thinkingLine = new QHBoxLayout(thinking);
    thinkingLine->setContentsMargins(16, 16, 16, 16);
    thinkingLine->setSpacing(10);
    thinkingLine->addWidget(new BusyIndicator(BusyIndicator::Size::small, QColor(), thinking), 0, Qt::AlignTop);
    thinkingSpec_ = wrappingLabel(QString(), UIFont::system(12), QColor(), thinking);
    inks_.ink(thinkingSpec_, theme_, ThemeColor::secondaryLabel);
    thinkingSpec_->setObjectName(QStringLiteral("thinkingSpec"));
    thinkingSpec_->setMaximumHeight(2 * thinkingSpec_->fontMetrics().lineSpacing());
    thinkingLine->addWidget(thinkingSpec_, 1);
    thinkingRow_ = thinking;
    column->addWidget(thinkingRow_);

    auto *list = new QWidget;
    questionRows_ = new QVBoxLayout(list);
    questionRows_->setContentsMargins(2, 2, 2, 2);
    questionRows_->setSpacing(16);
    QScrollArea *scroll = makePlainScrollArea(list, this);
    scroll->setObjectName(QStringLiteral("questionList"));
    // More questions than fit in this height scroll inside the card and leave the footer in reach.
    scroll->setMaximumHeight(360);
    questionList_ = scroll;
    column->addWidget(questionList_);

    // A widget and not a bare layout, so that Cancel and the primary button can be hidden together
    // and the shortcut can ask whether they are visible.
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("footer"));
    auto *footer = new QHBoxLayout(footer_);
    footer->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new PlainTextButton({}, footer_);
    cancel->setObjectName(QStringLiteral("cancel"));
    inks_.add(cancel, theme_, [cancel](const Theme &now) {
        cancel->setRuns(
            {{QStringLiteral("Cancel"), UIFont::system(12, QFont::Medium), now.color(ThemeColor::secondaryLabel)}});
    });
    connect(cancel, &QAbstractButton::clicked, this, [this] { store_.cancelPlannedProject(); });
    footer->addWidget(cancel);
    footer->addStretch(1);
    SheetButton::Look look;
    // A first title for the button's size and look; refresh() sets the one that fits the record.
    look.title = primaryTitle(ProjectClarify());
    look.ink = Qt::white;
    look.fill = nearestReadable(accent, Qt::white);
    auto *primary = new SheetButton(look, footer_);
    primary->setObjectName(QStringLiteral("primary"));
    connect(primary, &QAbstractButton::clicked, this, [this] { store_.continueFromClarify(); });
    primary_ = primary;
    footer->addWidget(primary_);
    column->addWidget(footer_);
}

// Makes the row and also appends its entry to rows_, so the caller has to clear that list first
// and go through the questions in order. The index is the number shown, counted from 1. The text
// field stays empty here and is filled by refresh().
QWidget *ProjectClarifyView::buildQuestionRow(int index, const ClarifyingQuestion &question, QWidget *parent) {
    const QColor accent = planningAccent();
    auto *row = new RoundedPlate(QColor(), 12, parent);
    row->setObjectName(QStringLiteral("questionRow"));
    inks_.add(row, theme_, [row](const Theme &now) { row->setFill(withOpacity(now.color(ThemeColor::label), 0.035)); });
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *badge = new RoundedPlate(warmAccentUnderWhite(), 9, row);
    badge->setObjectName(QStringLiteral("numberBadge"));
    // A side of 18 with a corner radius of 9 makes the badge a circle.
    badge->setFixedSize(18, 18);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *number = label(QString::number(index), UIFont::system(10, QFont::Bold), Qt::white, badge);
    number->setAlignment(Qt::AlignCenter);
    badgeLayout->addWidget(number);
    top->addWidget(badge, 0, Qt::AlignTop);
    QLabel *asked = wrappingLabel(question.question, UIFont::system(13, QFont::DemiBold), QColor(), row);
    inks_.ink(asked, theme_, ThemeColor::label);
    top->addWidget(asked, 1);
    column->addLayout(top);

    QuestionRow entry;
    entry.id = question.id;
    // The callbacks below keep this copy of the id. The question itself lies in the store's
    // record, which is replaced with every answer, so a reference to it must not be held.
    const QUuid id = question.id;
    if (!question.options.isEmpty()) {
        entry.chips = new FlowChips(
            question.options, question.multiSelect, [this, id] { return selection(id); },
            [this, id](const QSet<QString> &value) { writeSelection(id, value); }, accent, theme_, row);
        column->addWidget(entry.chips);
    }

    auto *box = new RoundedPlate(QColor(), 8, row);
    inks_.add(box, theme_, [box](const Theme &now) {
        const QColor ink = now.color(ThemeColor::label);
        box->setFill(withOpacity(ink, 0.05));
        box->setStroke(withOpacity(ink, 0.08));
    });
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(10, 7, 10, 7);
    entry.field = new QLineEdit(box);
    entry.field->setObjectName(QStringLiteral("freeText"));
    entry.field->setFrame(false);
    entry.field->setFont(UIFont::system(12));
    entry.field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    entry.field->setPlaceholderText(question.options.isEmpty() ? QStringLiteral("Your answer")
                                                               : QStringLiteral("Anything else? (optional)"));
    // textEdited fires for the user's typing and not for setText(), so refresh() can fill the
    // field without causing another write.
    connect(entry.field, &QLineEdit::textEdited, this, [this, id](const QString &text) { writeFreeText(id, text); });
    boxLayout->addWidget(entry.field);
    column->addWidget(box);
    rows_.append(entry);
    return row;
}

QSet<QString> ProjectClarifyView::selection(const QUuid &id) const {
    const std::optional<ProjectClarify> &clarify = store_.projectClarify();
    return clarify ? clarify->selections.value(id) : QSet<QString>();
}

void ProjectClarifyView::writeSelection(const QUuid &id, const QSet<QString> &value) {
    // Changes a copy of the whole record and hands it back in one call, which carries the other
    // questions' answers along untouched.
    std::optional<ProjectClarify> clarify = store_.projectClarify();
    if (!clarify) {
        return; // a late edit after the card was closed
    }
    // Replaces the earlier set for this id. Dropping the last option stores an empty set, which
    // primaryTitle() treats like no answer.
    clarify->selections.insert(id, value);
    store_.setProjectClarify(clarify);
}

void ProjectClarifyView::writeFreeText(const QUuid &id, const QString &value) {
    std::optional<ProjectClarify> clarify = store_.projectClarify();
    if (!clarify) {
        return;
    }
    // Stored as typed, blanks included. Were it trimmed here, refresh() would find it different
    // from the field and take away a space the user has just typed.
    clarify->freeText.insert(id, value);
    store_.setProjectClarify(clarify);
}

void ProjectClarifyView::refresh() {
    const std::optional<ProjectClarify> &held = store_.projectClarify();
    if (!held) {
        return; // the root view takes the card away
    }
    const ProjectClarify &clarify = *held;
    subtitle_->setText(clarify.thinking ? QStringLiteral("Figuring out what matters for this project\u2026")
                                        : QStringLiteral("Your answers shape the plan and how many terminals run."));
    thinkingSpec_->setText(clarify.brief);
    // Either the thinking row shows, or the list and the footer do, never both.
    thinkingRow_->setVisible(clarify.thinking);
    questionList_->setVisible(!clarify.thinking);
    footer_->setVisible(!clarify.thinking);

    QList<QUuid> ids;
    for (const ClarifyingQuestion &question : clarify.questions) {
        ids.append(question.id);
    }
    // Rows are matched by id and order alone: a reordered list is rebuilt, but new wording or
    // options under the same ids would not appear.
    if (ids != builtQuestions_) {
        // Only when the questions themselves change (they arrive once);
        // answers never rebuild a row.
        QWidget *list = questionRows_->parentWidget();
        // takeAt() gives up the item but does not touch its widget, so both are deleted. The
        // stretch at the end has no widget, and deleting null does nothing. Deleting at once
        // relies on answers leaving the ids alone, as a row must not vanish during its own signal.
        while (QLayoutItem *item = questionRows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The entries point to the chips and fields just deleted, so they have to go before the
        // new rows are appended.
        rows_.clear();
        for (qsizetype i = 0; i < clarify.questions.size(); ++i) {
            questionRows_->addWidget(buildQuestionRow(int(i) + 1, clarify.questions.at(i), list));
        }
        // Takes up spare height, so that a few short rows stay at the top at their own size.
        questionRows_->addStretch(1);
        builtQuestions_ = ids;
    }
    for (const QuestionRow &row : std::as_const(rows_)) {
        if (row.chips != nullptr) {
            row.chips->refresh();
        }
        const QString typed = clarify.freeText.value(row.id);
        // setText() moves the cursor to the end and clears the undo history, so it is called only
        // on a real difference. While the user types, the record already holds the same text.
        if (row.field->text() != typed) {
            row.field->setText(typed);
        }
    }
    // Starts from the present look, so only the title changes and the ink and fill stay as build()
    // chose them.
    SheetButton::Look look = primary_->look();
    look.title = primaryTitle(clarify);
    primary_->setLook(look);
    // Showing, hiding and rebuilding parts changes the height the card needs.
    adjustSize();
}

void ProjectClarifyView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintPlanningCard(painter, QRectF(rect()), theme_);
}

} // namespace korvane
