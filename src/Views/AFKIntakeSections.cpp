// The sections in the middle of the intake form: the time budget, the task
// of each terminal on screen, the project description and the one
// instruction with its examples. They read and write only the form's fields.
#include "Models/AFKMode.h"
#include "Models/SessionStore.h"
#include "Models/TerminalViewModel.h"
#include "Views/AFKIntakeView.h"
#include "Views/ColorOpacity.h"
#include "Views/ControlFaceStyle.h"
#include "Views/ElidingLabel.h"
#include "Views/GrowingTextEdit.h"
#include "Views/PlainTextButton.h"
#include "Views/RoundedPlate.h"
#include "Views/RowButton.h"
#include "Views/SymbolLabel.h"
#include "Views/UIFont.h"
#include "Views/WarmAccent.h"
#include "Views/WidgetColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

// The theme comes in as an argument, so a closure that passes on the theme it is handed gets the
// ink of the scheme now in force, not that of the scheme the form was built in.
QColor sectionInk(const Theme &theme, double opacity) {
    return withOpacity(theme.color(ThemeColor::primary), opacity);
}

// A plate in the primary ink at `fill`, outlined at `stroke`.
void outlinePlate(ThemeInks &inks, RoundedPlate *plate, const Theme &theme, double fill, double stroke) {
    // The closure keeps only the plate and the two opacities and asks for the colours afresh from
    // the theme it receives. The plates here are made with an empty QColor, so this entry is what
    // gives them fill and outline.
    inks.add(plate, theme, [plate, fill, stroke](const Theme &now) {
        plate->setFill(sectionInk(now, fill));
        plate->setStroke(sectionInk(now, stroke));
    });
}

// A number in white on an accent circle (deep enough for white to read):
// the position of a terminal, the step of a plan.
class NumberBadge : public QWidget {
public:
    NumberBadge(const QString &number, int diameter, QWidget *parent) : QWidget(parent), number_(number) {
        // Fixed in both directions, because paintEvent fills the whole rect: a layout that
        // stretched the badge would turn the circle into an ellipse.
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(warmAccentUnderWhite());
        painter.drawEllipse(QRectF(rect()));
        // Digits of equal width, so 1 and 8 sit alike in the circle.
        painter.setFont(UIFont::monospaced(9, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, number_);
    }

private:
    QString number_;
};

// An editor on its plate, with the placeholder in the tertiary ink.
GrowingTextEdit *editorOn(RoundedPlate *plate, int inset, const QFont &font, const QString &placeholder,
                          const QString &text, ThemeInks &inks, const Theme &theme, int minLines, int maxLines) {
    auto *box = new QVBoxLayout(plate);
    box->setContentsMargins(inset, inset, inset, inset);
    auto *editor = new GrowingTextEdit(minLines, maxLines, plate);
    editor->setFont(font);
    inks.add(editor, theme, [editor](const Theme &now) {
        // Two roles are changed in a copy of the editor's present palette, so the other roles,
        // such as the selection colours, stay as they were.
        QPalette palette = editor->palette();
        palette.setColor(QPalette::PlaceholderText, now.color(ThemeColor::tertiaryLabel));
        palette.setColor(QPalette::Text, now.color(ThemeColor::label));
        editor->setPalette(palette);
    });
    editor->setPlaceholderText(placeholder);
    // The saved text goes in before the caller connects textChanged. Filling a freshly built
    // editor is therefore not taken for typing: it writes no field and refreshes no start state
    // while the form is still half built.
    editor->setPlainText(text);
    box->addWidget(editor);
    return editor;
}

// The examples, one chip under the other; a click hands the chip's text on.
class FlowChips : public QWidget {
public:
    // onPick is copied into each chip's click handler, so the caller may pass a temporary
    // function. Nothing is stored here about which example was chosen; the editor's own
    // textChanged carries the pick into the form.
    FlowChips(const QStringList &examples, std::function<void(const QString &)> onPick, ThemeInks &inks,
              const Theme &theme, QWidget *parent)
        : QWidget(parent) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (const QString &example : examples) {
            auto *chip = new RowButton(QColor(), 7, this);
            inks.add(chip, theme, [chip](const Theme &now) { chip->setFill(sectionInk(now, 0.05)); });
            chip->setText(example);
            // A click on a chip leaves the keyboard where it was, so someone typing in the editor
            // can go on after picking an example.
            chip->setFocusPolicy(Qt::NoFocus);
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(9, 6, 9, 6);
            row->setSpacing(6);
            row->addWidget(inks.tinted(QStringLiteral("plus.circle.fill"), 9, theme, ThemeColor::secondaryLabel, chip));
            auto *line = ElidingLabel::line(example, UIFont::system(10.5), QColor(), chip);
            inks.ink(line, theme, ThemeColor::primary, 0.75);
            // The label covers most of the chip, and without this it would be the target of the
            // mouse instead of the button under it.
            line->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(line, 1);
            // The example is captured by value, since the list is only borrowed for the
            // constructor. The handler passes on this full string, whatever part of it the
            // one-line label has room to show.
            connect(chip, &QAbstractButton::clicked, this, [onPick, example] { onPick(example); });
            column->addWidget(chip);
            chips_.append(chip);
        }
    }

    const QList<QAbstractButton *> &chips() const { return chips_; }

private:
    QList<QAbstractButton *> chips_;
};

} // namespace

// Seconds are cut to whole minutes first, and hours are cut as well, never rounded up. So 2700
// gives "45 minutes", 3599 is still "59 minutes", 5400 (90 minutes) gives "1 hour" and 9000 (150
// minutes) gives "2 hours".
QString AFKIntakeView::durationName(double seconds) {
    const auto minutes = static_cast<long long>(std::trunc(seconds / 60));
    if (minutes <= 59) {
        return QString::number(minutes) + QStringLiteral(" minutes");
    }
    if (minutes <= 119) {
        return QStringLiteral("1 hour");
    }
    return QString::number(minutes / 60) + QStringLiteral(" hours");
}

QString AFKIntakeView::backAtLabel(const QDateTime &now, double duration, const QLocale &locale,
                                   const QTimeZone &zone) {
    // The duration is a fraction-capable count of seconds, so it is rounded to whole milliseconds
    // before it is added: 1800 seconds become 1800000 ms. The zone is applied after the addition,
    // so a clock change during the run shows in the result.
    const QDateTime back = now.addMSecs(static_cast<qint64>(std::llround(duration * 1000))).toTimeZone(zone);
    // Qt spells the design's "h:mm a" with "AP": the day period as the locale
    // writes it, on a 12-hour clock.
    return locale.toString(back, QStringLiteral("h:mm AP"));
}

// The form's own version supplies the hub's clock, the chosen budget, the widget's locale and the
// system zone. The static one above takes all four as arguments and so depends on nothing but its
// input.
QString AFKIntakeView::backAtLabel() const {
    return backAtLabel(store_.now(), duration_, locale(), QTimeZone::systemTimeZone());
}

QWidget *AFKIntakeView::sectionLabel(const QString &title, const QString &symbol, const Theme &theme, QWidget *parent) {
    auto *label = new QWidget(parent);
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolLabel(symbol, 10, warmAccent(), label));
    QLabel *titled = WidgetColors::label(title, UIFont::system(11.5, QFont::DemiBold), QColor(), label);
    inks_.ink(titled, theme, ThemeColor::primary, 0.8);
    row->addWidget(titled);
    // The stretch takes up the spare width, which keeps the symbol and the title together at the
    // leading edge.
    row->addStretch(1);
    return label;
}

// Builds the one budget control, for whichever of the two duration layouts the form uses. The
// choice lives in duration_, not in the menu, so a rebuilt menu finds its selection again.
QComboBox *AFKIntakeView::makeBudgetMenu(const Theme &theme, QWidget *parent) {
    auto *menu = new QComboBox(parent);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The warm accent tints the menu's plate and chevrons; the duration it
    // shows is a value to read, in the secondary ink.
    menu->setProperty(ControlFaceStyle::kTint, warmAccent());
    inks_.ink(menu, theme, ThemeColor::secondaryLabel);
    menu->setCursor(Qt::PointingHandCursor);
    for (const auto &[label, seconds] : AFKMode::presets) {
        // The seconds travel with the entry as item data. The handler below reads them back from
        // there and never parses the label, which durationName has already shortened.
        menu->addItem(durationName(seconds), seconds);
    }
    // findData gives -1 when no preset equals duration_, and the menu then shows no selection;
    // duration_ itself keeps its value.
    menu->setCurrentIndex(menu->findData(duration_));
    // activated comes only from the user's choice, not from setCurrentIndex above, so building the
    // menu can't write duration_. The refresh follows the assignment because both canStart and the
    // return time read the new value.
    connect(menu, &QComboBox::activated, this, [this, menu](int index) {
        duration_ = menu->itemData(index).toDouble();
        refreshStartState();
    });
    budgetMenu_ = menu;
    return menu;
}

// The popover's layout of the budget, with a heading above the plate. rebuild() uses either this
// or makeDurationRowCompact, never both, so budgetMenu_ and backAtText_ each point to a single
// widget.
QWidget *AFKIntakeView::makeDurationSection(const Theme &theme) {
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(sectionLabel(QStringLiteral("How long?"), QStringLiteral("timer"), theme, section));
    auto *plate = new RoundedPlate(QColor(), 10, section);
    outlinePlate(inks_, plate, theme, 0.04, 0.08);
    auto *row = new QHBoxLayout(plate);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(makeBudgetMenu(theme, plate));
    row->addStretch(1);
    row->addWidget(inks_.tinted(QStringLiteral("arrow.uturn.left"), 10, theme, ThemeColor::secondaryLabel, plate));
    // Left empty here: refreshStartState, the last step of a rebuild, writes the time.
    backAtText_ = inks_.inked(QString(), UIFont::system(10, QFont::Medium), theme, ThemeColor::secondaryLabel, plate);
    row->addWidget(backAtText_);
    column->addWidget(plate);
    return section;
}

// The full window's layout of the same control, with heading, menu and return time on one plate.
// It has no arrow symbol; refreshStartState puts a dot before the text instead.
QWidget *AFKIntakeView::makeDurationRowCompact(const Theme &theme) {
    auto *plate = new RoundedPlate(QColor(), 10, this);
    outlinePlate(inks_, plate, theme, 0.04, 0.08);
    auto *row = new QHBoxLayout(plate);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);
    row->addWidget(sectionLabel(QStringLiteral("Time budget"), QStringLiteral("timer"), theme, plate));
    row->addStretch(1);
    row->addWidget(makeBudgetMenu(theme, plate));
    backAtText_ = inks_.inked(QString(), UIFont::system(10, QFont::Medium), theme, ThemeColor::secondaryLabel, plate);
    row->addWidget(backAtText_);
    return plate;
}

// Lays out one editor for each terminal of builtScene_, in its order. The position, counted from
// 1, is the key that ties an editor to perTerminal_, and launch() hands the texts on under the
// same numbers. A text therefore belongs to a place on screen, not to a terminal's id.
QWidget *AFKIntakeView::makeComplexSection(const Theme &theme) {
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        sectionLabel(QStringLiteral("Task per terminal"), QStringLiteral("list.bullet.rectangle"), theme, section));
    int position = 0;
    for (const auto &[id, title] : builtScene_.terminals) {
        // A copy for each turn of the loop, so the closure below keeps its own number while
        // position moves on.
        const int n = ++position;
        auto *block = new QWidget(section);
        auto *stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(5);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(new NumberBadge(QString::number(n), 16, block));
        ElidingLabel *named = ElidingLabel::line(title, UIFont::monospaced(11, QFont::DemiBold), QColor(), block);
        inks_.ink(named, theme, ThemeColor::primary, 0.85);
        heading->addWidget(named, 1);
        stack->addLayout(heading);
        auto *plate = new RoundedPlate(QColor(), 8, block);
        outlinePlate(inks_, plate, theme, 0.05, 0.1);
        // A position without a saved task gets an empty editor, since value() returns an empty
        // string for a missing key. This only reads: no entry appears in perTerminal_ until the
        // user types.
        GrowingTextEdit *editor =
            editorOn(plate, 8, UIFont::system(12), QStringLiteral("What should terminal %1 do?").arg(n),
                     perTerminal_.value(n), inks_, theme, 1, 3);
        // Every edit keeps the whole text under the position, the empty
        // text included.
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, n] {
            perTerminal_.insert(n, editor->toPlainText());
            refreshStartState();
        });
        taskEditors_.insert(n, editor);
        stack->addWidget(plate);
        column->addWidget(block);
    }
    return section;
}

// Makes one numbered line of the plan. A caller that must change the wording later passes the
// address of its pointer in text and gets the label back; the others pass nullptr.
QWidget *AFKIntakeView::projectStep(const QString &number, QLabel **text, const QString &description,
                                    const Theme &theme, QWidget *parent) {
    auto *step = new QWidget(parent);
    auto *row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(new NumberBadge(number, 15, step));
    QLabel *label = WidgetColors::label(description, UIFont::system(10.5), QColor(), step);
    inks_.ink(label, theme, ThemeColor::primary, 0.8);
    row->addWidget(label, 1);
    if (text != nullptr) {
        *text = label;
    }
    return step;
}

// Words the two texts that depend on autoProvision_. It is called once when the project section is
// complete and again at each toggle of the checkbox. The two pointers are null while another
// section is shown, as forgetParts clears them, hence the checks.
void AFKIntakeView::refreshProvisionTexts() {
    if (provisionDetail_ != nullptr) {
        // The count is that of the scene the form was built for. One terminal reads "Uses the 1
        // terminal already on screen.", three read "Uses the 3 terminals already on screen."; the
        // second arg() fills in the plural ending or nothing.
        const int count = int(builtScene_.terminals.size());
        provisionDetail_->setText(
            autoProvision_
                ? QStringLiteral("Starts with 1. The brain spawns more terminals as the plan parallelizes (up to 4).")
                : QStringLiteral("Uses the %1 terminal%2 already on screen.")
                      .arg(count)
                      .arg(count == 1 ? QString() : QStringLiteral("s")));
    }
    if (stepThree_ != nullptr) {
        stepThree_->setText(autoProvision_ ? QStringLiteral("Spawns parallel terminals when workstreams split")
                                           : QStringLiteral("Works within the current terminals"));
    }
}

// Shared by the popover's Project tab and the full window, which differ here only in the heading,
// the font size and the editor's height. The description is kept in projectSpec_, so it survives a
// rebuild or a visit to another tab.
QWidget *AFKIntakeView::makeProjectSection(const Theme &theme) {
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(
        sectionLabel(fullWindow_ ? QStringLiteral("What are we building?") : QStringLiteral("Describe the project"),
                     QStringLiteral("hammer"), theme, section));

    auto *plate = new RoundedPlate(QColor(), 10, section);
    // The outline reads the theme the form is drawn in now.
    const auto outline = [this, plate] {
        // The outline has two inputs, the text and the theme, so it has one closure that reads
        // both from the form and is called when either changes. An empty description gets the
        // faint neutral line, any text the warm accent.
        plate->setStroke(projectSpec_.isEmpty() ? sectionInk(builtTheme_, 0.1) : withOpacity(warmAccent(), 0.35));
    };
    // outline() takes builtTheme_ instead of the theme passed in here, which works because
    // restyle() sets builtTheme_ before it repaints the inks.
    inks_.add(plate, theme, [plate, outline](const Theme &now) {
        plate->setFill(sectionInk(now, 0.05));
        outline();
    });
    GrowingTextEdit *editor =
        editorOn(plate, 9, UIFont::system(fullWindow_ ? 13.5 : 12.5),
                 QStringLiteral("e.g. \"a tip-calculator app\" or \"a landing page for a coffee shop\""), projectSpec_,
                 inks_, theme, 1, 1);
    // The design's 84 (110) pixels, in whole lines of the description.
    editor->setLinesForHeight(fullWindow_ ? 110 : 84);
    editor->setObjectName(QStringLiteral("projectSpec"));
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, outline] {
        // The field is stored first: outline() and refreshStartState() both read projectSpec_ and
        // would otherwise judge the text from before this edit.
        projectSpec_ = editor->toPlainText();
        outline();
        refreshStartState();
    });
    outline();
    projectEditor_ = editor;
    projectPlate_ = plate;
    column->addWidget(plate);

    auto *provision = new QHBoxLayout;
    provision->setSpacing(6);
    auto *box = new QCheckBox(section);
    box->setChecked(autoProvision_);
    box->setCursor(Qt::PointingHandCursor);
    QPalette tint = box->palette();
    tint.setColor(QPalette::Highlight, warmAccent());
    box->setPalette(tint);
    provision->addWidget(box, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(inks_.inked(QStringLiteral("Kick off n terminals based on the requirements"),
                                 UIFont::system(11.5, QFont::DemiBold), theme, ThemeColor::label, section));
    provisionDetail_ = WidgetColors::wrappingLabel(QString(), UIFont::system(9.5), QColor(), section);
    inks_.ink(provisionDetail_, theme, ThemeColor::secondaryLabel);
    texts->addWidget(provisionDetail_);
    provision->addLayout(texts, 1);
    column->addLayout(provision);
    autoProvisionBox_ = box;

    auto *steps = new RoundedPlate(withOpacity(warmAccent(), 0.07), 10, section);
    auto *list = new QVBoxLayout(steps);
    list->setContentsMargins(11, 11, 11, 11);
    list->setSpacing(5);
    list->addWidget(projectStep(QStringLiteral("1"), nullptr,
                                QStringLiteral("Plans the project (milestones + how it'll verify)"), theme, steps));
    list->addWidget(projectStep(QStringLiteral("2"), nullptr, QStringLiteral("Builds it end to end"), theme, steps));
    // Only the third step asks for its label back. Its wording depends on the checkbox, so it
    // starts empty and refreshProvisionTexts fills it in.
    list->addWidget(projectStep(QStringLiteral("3"), &stepThree_, QString(), theme, steps));
    list->addWidget(projectStep(QStringLiteral("4"), nullptr,
                                QStringLiteral("Tests on the real target (simulator / emulator / web)"), theme, steps));
    column->addWidget(steps);

    // Connected after setChecked, so setting the initial state doesn't run it. The start button
    // needs no refresh here: canStart doesn't look at autoProvision_, which only decides in
    // launch() how the project begins.
    connect(box, &QCheckBox::toggled, this, [this](bool on) {
        autoProvision_ = on;
        refreshProvisionTexts();
    });
    // Both texts were created empty; this first call has to come after provisionDetail_ and
    // stepThree_ are set.
    refreshProvisionTexts();
    return section;
}

// Typing, the default text and the example chips all end in the same editor, and its textChanged
// is the one place in this section that writes instruction_. A new way of filling in the text only
// has to set the editor's content.
QWidget *AFKIntakeView::makeInstructionSection(const Theme &theme) {
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    auto *heading = new QHBoxLayout;
    heading->addWidget(
        sectionLabel(QStringLiteral("What should it do?"), QStringLiteral("text.alignleft"), theme, section), 1);
    auto *useDefault = new PlainTextButton({}, section);
    // In the warm accent, deepened where the light panel needs it.
    inks_.add(useDefault, theme, [useDefault](const Theme &now) {
        // The ink is worked out against the panel's own colour for the theme at hand, which is why
        // it is set anew at each repaint.
        useDefault->setRuns({{QStringLiteral("Use default"), UIFont::system(10, QFont::DemiBold),
                              warmAccentInk(AFKIntakeView::panelColor(now))}});
    });
    useDefault->setToolTip(QStringLiteral("KT + what's expected on return"));
    useDefault->setCursor(Qt::PointingHandCursor);
    heading->addWidget(useDefault);
    useDefaultButton_ = useDefault;
    column->addLayout(heading);

    auto *plate = new RoundedPlate(QColor(), 10, section);
    GrowingTextEdit *editor = editorOn(
        plate, 9, UIFont::system(12.5),
        QStringLiteral("Describe the goal and the bar for \"done\". The brain writes acceptance tests from this and "
                       "verifies them."),
        instruction_, inks_, theme, 1, 1);
    // The design's 92 pixels, in whole lines of the instruction.
    editor->setLinesForHeight(92);
    editor->setObjectName(QStringLiteral("instruction"));
    // The outline reads the theme the form is drawn in now.
    const auto outline = [this, plate](bool focused) {
        // Focus shows as a stronger and slightly wider line. The width is given in both branches,
        // or the 1.5 would stay after the focus has gone.
        if (focused) {
            plate->setStroke(withOpacity(warmAccent(), 0.6), 1.5);
        } else {
            plate->setStroke(sectionInk(builtTheme_, 0.1), 1);
        }
    };
    inks_.add(plate, theme, [plate, editor, outline](const Theme &now) {
        plate->setFill(sectionInk(now, 0.05));
        // A repaint can come while the user is typing, so the outline is redrawn for the editor's
        // actual focus and not simply reset to the quiet state.
        outline(editor->hasFocus());
    });
    // The plate is the context object, so the connection ends with the plate that the closure
    // draws on.
    connect(editor, &GrowingTextEdit::focusChanged, plate, outline);
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
        instruction_ = editor->toPlainText();
        refreshStartState();
    });
    // Both replace the whole instruction; neither appends.
    connect(useDefault, &QAbstractButton::clicked, editor,
            [editor] { editor->setPlainText(QString::fromUtf8(kDefaultInstruction)); });
    instructionEditor_ = editor;
    instructionPlate_ = plate;
    column->addWidget(plate);

    // Two terminals are also the least for which the toggle offers the Complex tab. With one, the
    // single-goal examples are shown and routingHint_ stays null.
    const bool several = builtScene_.terminals.size() >= 2;
    auto *examples = new QVBoxLayout;
    examples->setSpacing(6);
    QFont caps = UIFont::system(8.5, QFont::Bold);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    examples->addWidget(inks_.inked(QStringLiteral("EXAMPLES"), caps, theme, ThemeColor::tertiaryLabel, section));
    // The chip's text replaces the editor's content, and the textChanged that follows stores it
    // and updates the start button, just as typing does.
    auto *chips = new FlowChips(
        several ? multiExamples() : singleExamples(), [editor](const QString &text) { editor->setPlainText(text); },
        inks_, theme, section);
    exampleChips_ = chips->chips();
    examples->addWidget(chips);
    column->addLayout(examples);

    if (several) {
        auto *hint = new QHBoxLayout;
        hint->setSpacing(6);
        hint->addWidget(new SymbolLabel(QStringLiteral("wand.and.stars"), 10, warmAccent(), section), 0, Qt::AlignTop);
        routingHint_ = WidgetColors::wrappingLabel(
            QStringLiteral("Name terminals (\"terminal 1 does X, terminal 2 does Y\") and AFK routes the work."),
            UIFont::system(10), QColor(), section);
        inks_.ink(routingHint_, theme, ThemeColor::secondaryLabel);
        hint->addWidget(routingHint_, 1);
        column->addLayout(hint);
    }
    return section;
}

} // namespace korvane
