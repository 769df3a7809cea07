// The Brain console over a real log of model calls, on the offscreen
// platform: its formatters and filter, one call row, and the whole panel with
// its summary, usage per feature, filters, list and clipboard copies.
#include "Models/SessionStore.h"
#include "Services/BrainConsole.h"
#include "Services/Preferences.h"
#include "Views/BrainCallRow.h"
#include "Views/BrainConsoleView.h"
#include "Views/BrainUsageSection.h"
#include "Views/CapsuleBadge.h"
#include "Views/CoalescedRefresh.h"
#include "Views/ColorOpacity.h"
#include "Views/ElidingLabel.h"
#include "Views/MaterialPanel.h"
#include "Views/ReadableColour.h"
#include "Views/RootView.h"
#include "Views/UsageBars.h"

#include "support/HubHome.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>
#include <limits>

using namespace korvane;

namespace {

// A fixed UTC start keeps durations independent of the clock and time zone. The fixture's finish()
// ends a call two seconds later, which is where "average 2.0s" comes from.
const QDateTime kConsoleStart = QDateTime(QDate(2026, 12, 12), QTime(9, 0), Qt::UTC);
const Theme kConsoleTheme(ColorScheme::light);
// Man, woman, girl, boy joined by zero-width joiners: one character.
const QString kConsoleFamily = QString::fromUtf8(
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");

// The count is in units of the given text, not in QChars. One family emoji takes 11 UTF-16 units
// (four surrogate pairs and three joiners), so 1201 of them make 13211 QChars.
QString repeated(const QString &unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// A reply left out stays nullopt, meaning none has arrived, which the row shows differently from
// an empty string.
BrainCall makeCall(const QString &feature, BrainCall::Status status, const QString &prompt,
                   std::optional<QString> reply = std::nullopt) {
    BrainCall call;
    call.id = QUuid::createUuid();
    call.feature = feature;
    call.status = status;
    call.prompt = prompt;
    call.reply = std::move(reply);
    return call;
}

template <typename T>
T *consoleChild(const QObject *parent, const QString &name) {
    T *found = parent->findChild<T *>(name);
    // An EXPECT is used because gtest's ASSERT macros work only in functions returning void. A
    // missing child is reported by name and null goes back to the caller.
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

// The point is in the widget's own coordinates, near its top left corner by default. A null widget
// ends this helper, not the test that called it.
void pressAt(QWidget *widget, QPoint at = QPoint(4, 4)) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

QColor textInkOf(const QWidget *widget) {
    return widget->palette().color(QPalette::WindowText);
}

// A status figure is in its status colour's hue, deepened (or lightened) as
// far as it must be to read on what it stands on.
::testing::AssertionResult inkReadsAs(const QColor &ink, ThemeColor status, const QColor &ground,
                                      double ratio = kReadableContrast) {
    const QColor colour = kConsoleTheme.color(status);
    // The hue may drift by up to 3 degrees, while lightness is left free, since that is what gets
    // adjusted for contrast.
    if (std::abs(ink.hslHue() - colour.hslHue()) > 3) {
        return ::testing::AssertionFailure()
               << ink.name().toStdString() << " is not of the hue of " << colour.name().toStdString();
    }
    // The default ratio is the one for ordinary text. Callers checking the big summary figures
    // pass the large-text ratio instead.
    const double reached = contrastBetween(ink, ground);
    if (reached < ratio) {
        return ::testing::AssertionFailure()
               << ink.name().toStdString() << " reads at " << reached << ":1 on " << ground.name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Runs every formatter check; called once as the process starts and again
// under a German C locale, whose decimal comma must not show.
void expectFormatters() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, NaN and infinite costs all collapse to "$0". Below 0.01 four decimals are
    // shown, from 0.01 on two. The choice is made before rounding: 0.0099996 is still below the
    // limit, so it prints as "$0.0100" and not "$0.01". Thousands are not grouped.
    const struct {
        double cost;
        const char *text;
        const char *spoken;
    } costs[] = {
        {0, "$0", "no cost"},
        {-3, "$0", "no cost"},
        {nan, "$0", "no cost"},
        {inf, "$0", "no cost"},
        {0.004, "$0.0040", "0.0040 dollars"},
        {0.005, "$0.0050", "0.0050 dollars"},
        {0.01, "$0.01", "0.01 dollars"},
        {0.0099996, "$0.0100", "0.0100 dollars"},
        {1.5, "$1.50", "1.50 dollars"},
        {3, "$3.00", "3.00 dollars"},
        {1234.5, "$1234.50", "1234.50 dollars"},
    };
    for (const auto &row : costs) {
        SCOPED_TRACE(row.cost);
        EXPECT_EQ(BrainConsoleView::fmtCost(row.cost), QString::fromUtf8(row.text));
        EXPECT_EQ(BrainConsoleView::spokenCost(row.cost), QString::fromUtf8(row.spoken));
    }
    // The unit is picked from the raw count and rounding comes afterwards, so 999999 stays in
    // thousands and reads "1000.0k" instead of moving up to "1.0M". Negative counts read as 0.
    const struct {
        qint64 count;
        const char *text;
    } tokens[] = {
        {-1, "0"},           {0, "0"},          {999, "999"},           {1000, "1.0k"},       {12345, "12.3k"},
        {999999, "1000.0k"}, {1000000, "1.0M"}, {999999999, "1000.0M"}, {2500000000, "2.5B"},
    };
    for (const auto &row : tokens) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(BrainConsoleView::fmtTokens(row.count), QString::fromUtf8(row.text));
    }
    // Three ranges apply. Below 10 seconds one decimal is kept, so 9.96 gives "10.0s". From 10 to
    // below 60 the value is rounded, so 59.5 gives "60s". From 60 on the seconds are cut, not
    // rounded: 125.9 gives "2m05s". There is no hours part, so 3725 is 62 minutes and 5 seconds.
    // Zero, negative and NaN values become a middle dot.
    const struct {
        double seconds;
        const char *text;
    } durations[] = {
        {0, "\u00B7"},   {-1, "\u00B7"},   {nan, "\u00B7"},  {3.14, "3.1s"}, {9.96, "10.0s"},
        {10, "10s"},     {10.4, "10s"},    {59.4, "59s"},    {59.5, "60s"},  {60, "1m00s"},
        {61.9, "1m01s"}, {125.9, "2m05s"}, {3725, "62m05s"},
    };
    for (const auto &row : durations) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(BrainConsoleView::fmtDuration(row.seconds), QString::fromUtf8(row.text));
    }

    // Spoken labels give token counts in full digits instead of the short "1.2k" form, and drop
    // the running part when nothing runs.
    EXPECT_EQ(BrainConsoleView::summaryAccessibilityLabel(0.5, 1200, 3, 1),
              "Brain usage: 0.50 dollars spent, 1200 tokens, 3 calls, 1 running now");
    EXPECT_EQ(BrainConsoleView::summaryAccessibilityLabel(0, 0, 1, 0), "Brain usage: no cost spent, 0 tokens, 1 call");

    BrainConsole::AgentRollup goal;
    goal.feature = "Goal";
    goal.calls = 3;
    goal.failures = 1;
    goal.totalTokens = 5400;
    goal.costUSD = 0.12;
    // The spoken average is total duration over timed calls: 36 / 3 = 12 seconds.
    goal.totalDuration = 36;
    goal.timedCalls = 3;
    EXPECT_EQ(BrainConsoleView::agentAccessibilityLabel(goal),
              "Goal agent, 3 calls, 1 failed, 5400 tokens, 0.12 dollars, average 12s");
    // With no timed calls there is no average to speak, so that part is left out, as is the
    // failure count of zero.
    BrainConsole::AgentRollup afk;
    afk.feature = "AFK";
    afk.calls = 1;
    afk.running = 1;
    afk.totalTokens = 1;
    EXPECT_EQ(BrainConsoleView::agentAccessibilityLabel(afk), "AFK agent, 1 call, 1 running, 1 tokens, no cost");
}

} // namespace

TEST(BrainConsoleFormat, FiguresAreTheSameInEveryLocale) {
    expectFormatters();
    // Qt carries its own locale data, so these are there on any machine: a
    // comma decimal mark with dot grouping, and digits other than 0-9.
    const QLocale before;
    for (const QLocale &locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        expectFormatters();
    }
    // The default locale is shared by the whole process. Leaving the Arabic one in place would
    // carry over into the tests that run after this one.
    QLocale::setDefault(before);
}

TEST(BrainConsoleFormat, CostColoursTurnOrangeAtOneDollarAndRedAtFive) {
    // Both limits belong to the higher band: exactly 1.0 is already orange and exactly 5.0 already
    // red. A negative cost falls in the lowest band.
    EXPECT_EQ(BrainConsoleView::costColor(0.99, kConsoleTheme), kConsoleTheme.color(ThemeColor::green));
    EXPECT_EQ(BrainConsoleView::costColor(1.0, kConsoleTheme), kConsoleTheme.color(ThemeColor::orange));
    EXPECT_EQ(BrainConsoleView::costColor(5.0, kConsoleTheme), kConsoleTheme.color(ThemeColor::red));
    EXPECT_EQ(BrainConsoleView::costColor(-1, kConsoleTheme), kConsoleTheme.color(ThemeColor::green));
    EXPECT_EQ(BrainConsoleView::featureColor("Vazaz", kConsoleTheme), kConsoleTheme.color(ThemeColor::orange));
    EXPECT_EQ(BrainConsoleView::featureColor("goal", kConsoleTheme), kConsoleTheme.color(ThemeColor::purple));
}

TEST(BrainConsoleFilter, NarrowsByFeatureFailuresAndSearch) {
    using S = BrainCall::Status;
    // The calls differ in small ways on purpose. Call 0 holds a precomposed accent and call 3 a
    // combining one, call 3 matches "cafe" through its reply alone, and "goal" and "Goal " are
    // near misses for the feature "Goal".
    const QList<BrainCall> calls{
        makeCall("Goal", S::Ok, "Plan the Caf\u00E9 menu", "done"), // 0
        makeCall("goal", S::Failed, "CAFE opening", std::nullopt),  // 1
        makeCall("Goal ", S::Ok, "cafe", "x"),                      // 2
        makeCall("Goal", S::Failed, "deploy", "Cafe\u0301 failed"), // 3
        makeCall("AFK", S::Running, "waiting", std::nullopt),       // 4
        makeCall("Web", S::Ok, "build", ""),                        // 5
    };
    // Passing calls are turned back into their positions in the list by id, so a mismatch prints
    // as readable numbers and the order of the result is checked as well.
    const auto ids = [&](const QList<BrainCall> &passing) {
        QList<int> indexes;
        for (const BrainCall &call : passing) {
            for (int i = 0; i < calls.size(); ++i) {
                if (calls[i].id == call.id) {
                    indexes << i;
                }
            }
        }
        return indexes;
    };
    // Conditions combine with "and", and the needle is trimmed, including the ideographic space
    // U+3000. With feature "Goal", failures only and "CAFE", call 1 drops out because its feature
    // is "goal" and call 0 because it succeeded, which leaves call 3.
    const struct {
        const char *name;
        std::optional<QString> feature;
        bool failuresOnly;
        QString search;
        QList<int> expected;
    } rows[] = {
        {"nothing set lists every call", std::nullopt, false, "", {0, 1, 2, 3, 4, 5}},
        {"a needle of spaces narrows nothing", std::nullopt, false, " \t\n\u3000", {0, 1, 2, 3, 4, 5}},
        {"case and accents do not matter", std::nullopt, false, " cafe ", {0, 1, 2, 3}},
        {"an accented needle finds plain text", std::nullopt, false, "CAF\u00C9", {0, 1, 2, 3}},
        {"the feature matches exactly", "Goal", false, "", {0, 3}},
        {"failures only", std::nullopt, true, "", {1, 3}},
        {"failures only with a feature", "Goal", true, "", {3}},
        {"all three", "Goal", true, "CAFE", {3}},
        {"a needle that occurs nowhere", std::nullopt, false, "menus", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ids(BrainConsoleView::filterCalls(calls, row.feature, row.failuresOnly, row.search)), row.expected);
    }
}

TEST(BrainConsoleFilter, ARunningCallIsFoundThroughItsPromptUntilItsReplyArrives) {
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    BrainConsole log(*preferences);
    const QUuid id = log.begin("Goal", "evaluate the screen", 1, kConsoleStart);
    // Log changes are delivered through the event loop, so they are let through before the list is
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(BrainConsoleView::filterCalls(log.calls(), std::nullopt, false, "na\u00EFve").isEmpty());
    EXPECT_EQ(BrainConsoleView::filterCalls(log.calls(), std::nullopt, false, "SCREEN").size(), 1);
    log.finish(id, "A NAIVE answer", true, std::nullopt, kConsoleStart.addSecs(2));
    QCoreApplication::processEvents();
    // The needle that found nothing a moment ago must now match the reply. Any search text kept
    // for a call therefore has to be renewed when the call finishes.
    EXPECT_EQ(BrainConsoleView::filterCalls(log.calls(), std::nullopt, false, "na\u00EFve").size(), 1);
}

TEST(ElidingLabelScale, ShrinksDownToItsMinimumScaleThenCuts) {
    ElidingLabel label;
    label.show();
    QFont font = label.font();
    font.setPixelSize(20);
    label.setFont(font);
    label.setMinimumScale(0.6);
    label.setFullText("$1234.50");
    // The natural width is measured with the same font the label uses, so the widths below can be
    // given as shares of it whatever font the machine supplies.
    const qreal natural = QFontMetricsF(font).horizontalAdvance("$1234.50");

    // The four extra pixels make up for the fraction lost in the cast to int. Without slack the
    // label could shrink although the text is meant to fit.
    label.resize(static_cast<int>(natural) + 4, 30);
    EXPECT_EQ(label.currentScale(), 1.0);
    EXPECT_EQ(label.text(), "$1234.50");
    EXPECT_EQ(label.font().pixelSize(), 20);

    // At 80% of the width the text must shrink but is still above the 0.6 floor, so nothing is
    // cut. The upper bound is 0.85 and not 0.8 because text width does not follow the font size
    // exactly.
    label.resize(static_cast<int>(natural * 0.8), 30);
    EXPECT_LT(label.currentScale(), 0.85);
    EXPECT_GE(label.currentScale(), 0.6);
    EXPECT_EQ(label.text(), "$1234.50");
    EXPECT_LT(label.font().pixelSize(), 20);

    // At 30% of the width even the smallest scale is too wide. The font stops at 20 * 0.6 = 12
    // pixels and the rest of the text gives way to an ellipsis.
    label.resize(static_cast<int>(natural * 0.3), 30);
    EXPECT_EQ(label.currentScale(), 0.6);
    EXPECT_EQ(label.font().pixelSize(), 12);
    EXPECT_TRUE(label.text().endsWith(u'\u2026'));

    // Widening must bring back the full 20 pixels, so the scale has to be worked out from the font
    // that was set, not from the shrunken one.
    label.resize(static_cast<int>(natural) + 4, 30);
    EXPECT_EQ(label.font().pixelSize(), 20);
}

// One row on its own, as the list makes it.
class CallRowTest : public ::testing::Test {
protected:
    // The callback does nothing but count, so a test can tell how often the row asked to be opened
    // or closed. The row is shown at a fixed size so that it has a layout before it is clicked.
    std::unique_ptr<BrainCallRow> make(const BrainCall &call, bool expanded = true) {
        auto row = std::make_unique<BrainCallRow>(
            call, expanded, [this] { ++toggles; }, kConsoleTheme);
        row->resize(496, 400);
        row->show();
        return row;
    }

    // Null means the row has no such field. Tests look up "body", "copy" and "unfold" inside a
    // field because the prompt and the reply use the same child names.
    static QWidget *field(const BrainCallRow &row, const QString &name) {
        return row.findChild<QWidget *>("field:" + name);
    }
    static QString body(const BrainCallRow &row, const QString &name) {
        return field(row, name)->findChild<QTextEdit *>("body")->toPlainText();
    }
    // Null when the text is short enough to be shown whole, which the tests rely on to tell that
    // nothing was cut.
    static QAbstractButton *unfold(const BrainCallRow &row, const QString &name) {
        return field(row, name)->findChild<QAbstractButton *>("unfold");
    }

    int toggles = 0;
};

TEST_F(CallRowTest, LongTextsAreCutAt1200CharactersUntilUnfolded) {
    // The limit counts characters as a reader sees them, and 1200 is still allowed. The emoji rows
    // would fail if QChars or code points were counted, since one family is 7 code points and 11
    // QChars.
    const struct {
        const char *name;
        QString character;
        int characters;
    } rows[] = {
        {"1200 letters", "a", 1200},
        {"1201 letters", "a", 1201},
        {"1201 family emoji", kConsoleFamily, 1201},
        {"1200 family emoji", kConsoleFamily, 1200},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString text = repeated(row.character, row.characters);
        const int characters = row.characters;
        const bool cut = characters > 1200;
        auto view = make(makeCall("Goal", BrainCall::Status::Ok, "prompt", text));
        // The count describes the whole text, not the part on show, so it reads 1201 even while
        // the body is cut.
        EXPECT_EQ(field(*view, "REPLY")->findChild<QLabel *>("characterCount")->text(),
                  QString::number(characters) + " chars");
        if (!cut) {
            EXPECT_EQ(body(*view, "REPLY"), text);
            EXPECT_EQ(unfold(*view, "REPLY"), nullptr);
            continue;
        }
        const QString shown = body(*view, "REPLY");
        EXPECT_TRUE(shown.endsWith(u'\u2026'));
        // The ellipsis is a single QChar, so chopping one leaves the kept text. It must be exactly
        // 1200 whole units, which shows that the cut does not split an emoji at one of its
        // joiners.
        EXPECT_EQ(shown.chopped(1), repeated(row.character, 1200));
        ASSERT_NE(unfold(*view, "REPLY"), nullptr);
        EXPECT_EQ(unfold(*view, "REPLY")->text(), "Show full (1201 chars)");

        // Copying takes the full text while the field is still folded; the cut affects the display
        // alone.
        pressAt(field(*view, "REPLY")->findChild<QAbstractButton *>("copy"));
        EXPECT_EQ(clipboardText(), text);

        // The button is looked up again after each click, so the test does not depend on the row
        // keeping the same button object.
        unfold(*view, "REPLY")->click();
        EXPECT_EQ(body(*view, "REPLY"), text);
        EXPECT_EQ(unfold(*view, "REPLY")->text(), "Show less");
        EXPECT_EQ(view->expandedFields(), QSet<QString>{"REPLY"});
        unfold(*view, "REPLY")->click();
        EXPECT_TRUE(body(*view, "REPLY").endsWith(u'\u2026'));
    }
    // Neither copying nor unfolding may count as a press on the row, or reading a long reply would
    // close it.
    EXPECT_EQ(toggles, 0);
}

// A model's or a program's text shows in a tooltip exactly as written, never
// as markup that draws pictures, links or styles.
TEST_F(CallRowTest, TheFirstLinesTooltipShowsMarkupAsTheTextItIs) {
    // What Qt's tooltip shows for a tooltip text.
    const auto shown = [](const QString &tip) {
        if (!Qt::mightBeRichText(tip)) {
            return tip;
        }
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    // These cover tags that load a file, style text or link, an entity that must stay spelled
    // "&amp;", and double spaces that HTML would fold into one.
    const QString texts[] = {
        "<img src=\"file:///etc/hostname\"> look",
        "<b>bold</b> &amp; <a href=\"https://example.com\">link</a>",
        "<table><tr><td>cell</td></tr></table>  two  spaces",
        "a < b and c > d",
        "plain words",
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The second line is there to be left out: the tooltip holds the first line alone.
        auto view = make(makeCall("Goal", BrainCall::Status::Ok, text + "\nsecond line", ""));
        auto *firstLine = consoleChild<ElidingLabel>(view.get(), "firstLine");
        EXPECT_EQ(shown(firstLine->toolTip()), text);
    }
}

TEST_F(CallRowTest, TheSummaryLineShowsTokensInPlainDigitsAndSecondsWithOneDecimal) {
    // Leading blank lines are skipped and the surrounding spaces trimmed, so the line shown is
    // "first line" and not an empty one.
    BrainCall call = makeCall("AFK", BrainCall::Status::Ok, "\n  \t\n  first line  \nsecond", "");
    // The four token kinds add up to 1,234,567, shown as "1.2M" with the full figure in the
    // tooltip. The cache chip joins the last two: 34,000 + 567 = 34,567, or "34.6k".
    call.usage = BrainUsage{1'000'000, 200'000, 34'000, 567, 0.5};
    // The row keeps plain seconds with one decimal, so this reads "125.0s", where fmtDuration
    // would give "2m05s".
    call.duration = 125;
    auto view = make(call);
    auto *tokens = consoleChild<QLabel>(view.get(), "tokenCount");
    // isVisibleTo asks whether the label would show along with the row, so the result does not
    // hinge on the state of the window around it.
    EXPECT_TRUE(tokens->isVisibleTo(view.get()));
    EXPECT_EQ(tokens->text(), "1.2M");
    EXPECT_EQ(tokens->toolTip(), "1234567 tokens \u00B7 $0.50");
    EXPECT_EQ(consoleChild<QLabel>(view.get(), "duration")->text(), "125.0s");
    EXPECT_EQ(consoleChild<ElidingLabel>(view.get(), "firstLine")->fullText(), "first line");
    EXPECT_EQ(consoleChild<CapsuleBadge>(view.get(), "featureLabel")->style().fill,
              kConsoleTheme.color(ThemeColor::purple));
    // A reply that is there but empty is a field of its own, not "Running…".
    EXPECT_EQ(field(*view, "REPLY")->findChild<QLabel *>("characterCount")->text(), "0 chars");
    EXPECT_EQ(view->findChild<QLabel *>("running"), nullptr);
    EXPECT_EQ(consoleChild<QWidget>(view.get(), "chip:cache")->findChild<QLabel *>("value")->text(), "34.6k");

    // A very short but recorded duration still shows, as "0.0s". All-zero usage hides the token
    // count yet keeps the chips, since usage was reported.
    call.duration = 0.04;
    call.usage = BrainUsage{};
    view->setCall(call);
    EXPECT_EQ(consoleChild<QLabel>(view.get(), "duration")->text(), "0.0s");
    // The label fetched before setCall is used again here, so the row must update it in place and
    // not replace it.
    EXPECT_FALSE(tokens->isVisibleTo(view.get()));
    EXPECT_EQ(consoleChild<QWidget>(view.get(), "chip:cost")->findChild<QLabel *>("value")->text(), "$0");

    // With no usage, duration or reply, the row leaves out the chips and the time and shows its
    // running marker.
    BrainCall running = makeCall("Vazaz", BrainCall::Status::Running, "look");
    auto started = make(running);
    EXPECT_FALSE(consoleChild<QLabel>(started.get(), "duration")->isVisibleTo(started.get()));
    EXPECT_NE(started->findChild<QLabel *>("running"), nullptr);
    EXPECT_EQ(started->findChild<QWidget *>("usageChips"), nullptr);
}

TEST_F(CallRowTest, OnlyTheSummaryLineOpensAndClosesTheRow) {
    // A prompt of 1300 characters is over the 1200 limit, so the field has an unfold button to
    // press.
    BrainCall call = makeCall("Goal", BrainCall::Status::Ok, repeated("p", 1300), "reply");
    call.usage = BrainUsage{1, 2, 3, 4, 0.1};
    auto view = make(call);
    QWidget *line = consoleChild<QWidget>(view.get(), "collapsedLine");
    pressAt(consoleChild<QWidget>(view.get(), "chip:in"));
    // A text edit takes its mouse input on the viewport, so that is the widget to click.
    pressAt(field(*view, "PROMPT")->findChild<QTextEdit *>("body")->viewport());
    unfold(*view, "PROMPT")->click();
    // Presses on a chip, in the text or on the unfold button stay inside the open part and never
    // reach the toggle.
    EXPECT_EQ(toggles, 0);
    // Anywhere on the line, gaps between its pieces included.
    pressAt(line, QPoint(line->width() / 2, line->height() / 2));
    pressAt(line, QPoint(line->width() - 3, 3));
    EXPECT_EQ(toggles, 2);
}

// The panel over a log of the test's own and a hub of its own.
class ConsoleScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The panel holds references to the hub and the log, so it goes first, before the hub
        // shuts down.
        view.reset();
        hub->shutdownAll();
    }

    // A filter passed in stands for a panel that starts out narrowed to one feature. The events
    // let through afterwards give it its first layout and rows.
    void open(std::optional<QString> filter = std::nullopt) {
        view = std::make_unique<BrainConsoleView>(*hub, log, kConsoleTheme, std::move(filter));
        view->show();
        QCoreApplication::processEvents();
    }

    // Lets queued log changes and the panel's refresh run.
    void settle() {
        // The order matters. The queued log change has to arrive first, since it is what asks for
        // a refresh; waiting before that would find nothing pending and return too early. Without
        // a panel there is no refresh to wait for.
        QCoreApplication::processEvents();
        if (view) {
            auto *coalesced = view->findChild<CoalescedRefresh *>();
            ASSERT_TRUE(test::waitUntil([&] { return !coalesced->isPending(); }));
        }
    }

    // Works before open() as well, which lets a test fill the log first and then look at the
    // panel's initial state.
    QUuid begin(const QString &feature, const QString &prompt = "prompt") {
        const QUuid id = log.begin(feature, prompt, 1, kConsoleStart);
        settle();
        return id;
    }
    void finish(const QUuid &id, std::optional<BrainUsage> usage, bool ok = true,
                const std::optional<QString> &reply = QString("reply")) {
        log.finish(id, reply, ok, usage, kConsoleStart.addSecs(2));
        settle();
    }
    // Settles twice, once after the start and once after the finish, so it is no use for tests
    // that count refreshes.
    QUuid done(const QString &feature, std::optional<BrainUsage> usage, bool ok = true) {
        const QUuid id = begin(feature);
        finish(id, usage, ok);
        return id;
    }

    BrainFeatureRow *featureRow(const QString &feature) const {
        for (BrainFeatureRow *row : view->findChild<BrainUsageSection *>()->rows()) {
            if (row->rollup().feature == feature) {
                return row;
            }
        }
        ADD_FAILURE() << "no row for " << feature.toStdString();
        return nullptr;
    }
    // Lists the rows built so far, in display order. Rows further down are built on scrolling, so
    // this equals the whole list only while the calls are few.
    QStringList listedFeatures() const {
        QStringList features;
        for (BrainCallRow *row : view->builtRows()) {
            features << row->call().feature;
        }
        return features;
    }
    QString metricOf(BrainFeatureRow *row, const QString &name) const {
        return row->findChild<QWidget *>("metric:" + name)->findChild<QLabel *>("value")->text();
    }
    bool shows(const QString &name) const { return consoleChild<QWidget>(view.get(), name)->isVisibleTo(view.get()); }

    test::HubHome home;
    // Declaration order carries meaning: the hub is launched from the home and the log is built on
    // the preferences, so each must come after what it uses. The panel is declared last and thus
    // destroyed first.
    std::unique_ptr<SessionStore> hub = home.launch();
    std::unique_ptr<Preferences> preferences = Preferences::createInMemory();
    BrainConsole log{*preferences};
    std::unique_ptr<BrainConsoleView> view;
};

TEST_F(ConsoleScreenTest, AnEmptyLogShowsOnlyTheEmptyStateEvenWithAllTimeTotals) {
    done("Goal", BrainUsage{1, 1, 0, 0, 0.2});
    // Clearing the calls keeps the all-time totals, and the next line makes sure of it. Otherwise
    // the hidden footer below would prove nothing.
    log.clearCalls();
    ASSERT_EQ(log.lifetime().totalCalls(), 1);
    open();
    EXPECT_FALSE(consoleChild<QAbstractButton>(view.get(), "copyUsage")->isEnabled());
    EXPECT_FALSE(consoleChild<QAbstractButton>(view.get(), "clearTranscript")->isEnabled());
    EXPECT_TRUE(consoleChild<QAbstractButton>(view.get(), "close")->isEnabled());
    EXPECT_TRUE(shows("emptyState"));
    EXPECT_FALSE(shows("summaryStrip"));
    EXPECT_FALSE(shows("searchBar"));
    EXPECT_FALSE(shows("lifetimeFooter"));

    // The flag is raised by hand so that the close button has something to lower. It works through
    // the hub and does not close the widget itself.
    hub->setBrainConsoleVisible(true);
    pressAt(consoleChild<QAbstractButton>(view.get(), "close"));
    EXPECT_FALSE(hub->brainConsoleVisible());
}

TEST_F(ConsoleScreenTest, TheThirdTileCountsRunningCallsInOrangeWhileTheyRun) {
    open();
    const QUuid id = begin("Goal");
    EXPECT_TRUE(shows("summaryStrip"));
    EXPECT_TRUE(consoleChild<QAbstractButton>(view.get(), "copyUsage")->isEnabled());
    // These pointers are used again after the call finishes, so the tile must change its texts in
    // place.
    auto *caption = consoleChild<QLabel>(view.get(), "thirdCaption");
    auto *value = consoleChild<ElidingLabel>(view.get(), "thirdValue");
    EXPECT_EQ(caption->text(), "RUNNING");
    EXPECT_EQ(value->fullText(), "1");
    const QColor panel = materialPanelColour(kConsoleTheme);
    EXPECT_TRUE(inkReadsAs(textInkOf(value), ThemeColor::orange, panel, kReadableLargeContrast));
    // Only the figure pulses.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(value->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Waits for the opacity to drop, which shows that the animation is running and not merely
    // attached.
    EXPECT_TRUE(test::waitUntil([&] { return effect->opacity() < 0.9; }));
    EXPECT_EQ(caption->graphicsEffect(), nullptr);
    // At the faintest the pulse fades it, the figure still reads as large
    // text.
    double low = 1;
    // The faintest point is taken from the start and end values of the animations, since sampling
    // the live opacity could miss it.
    for (const QPropertyAnimation *half : effect->findChildren<QPropertyAnimation *>()) {
        low = std::min({low, half->startValue().toDouble(), half->endValue().toDouble()});
    }
    // The faded ink is first blended over the panel colour, because contrast has to be measured on
    // the colour that reaches the screen.
    EXPECT_GE(contrastBetween(shownOver(withOpacity(textInkOf(value), low), panel), panel), kReadableLargeContrast)
        << "the pulse fades the figure to " << low;

    // The strip presents itself to screen readers as one element with a single sentence. Its inner
    // labels are hidden from them, so the figures are not read out piecemeal.
    QAccessibleInterface *strip =
        QAccessible::queryAccessibleInterface(consoleChild<QWidget>(view.get(), "summaryStrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->childCount(), 0);
    EXPECT_EQ(strip->text(QAccessible::Name), "Brain usage: no cost spent, 0 tokens, 1 call, 1 running now");

    finish(id, BrainUsage{10, 5, 0, 0, 1.0});
    EXPECT_EQ(caption->text(), "CALLS");
    EXPECT_EQ(value->fullText(), "1");
    EXPECT_EQ(textInkOf(value), kConsoleTheme.color(ThemeColor::primary));
    // The effect is removed, not just stopped, so the figure cannot stay stuck at a half-faded
    // opacity.
    EXPECT_EQ(value->graphicsEffect(), nullptr);
    EXPECT_TRUE(inkReadsAs(textInkOf(consoleChild<ElidingLabel>(view.get(), "spentValue")), ThemeColor::orange, panel,
                           kReadableLargeContrast)); // SPENT $1.00
    EXPECT_EQ(strip->text(QAccessible::Name), "Brain usage: 1.00 dollars spent, 15 tokens, 1 call");
}

TEST_F(ConsoleScreenTest, PressingAFeatureRowNarrowsTintsSelectsAndOpensItsBreakdown) {
    done("AFK", BrainUsage{1, 1, 0, 0, 0.5});
    done("Goal", BrainUsage{1, 1, 0, 0, 0.2});
    done("Goal", BrainUsage{1, 1, 0, 0, 0.1});
    open();
    // The list is newest first, the reverse of the order in which the calls were made.
    EXPECT_EQ(listedFeatures(), (QStringList{"Goal", "Goal", "AFK"}));
    EXPECT_FALSE(shows("filterChip"));

    BrainFeatureRow *goal = featureRow("Goal");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(goal);
    EXPECT_EQ(accessible->childCount(), 0);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_FALSE(accessible->state().selected);
    // The figures are sums over both Goal calls: 0.20 + 0.10 dollars, 2 + 2 tokens, and two calls
    // of two seconds each.
    EXPECT_EQ(accessible->text(QAccessible::Name), "Goal agent, 2 calls, 4 tokens, 0.30 dollars, average 2.0s");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Activate to show only this agent's calls.");

    // One press does several things together: it narrows the list, shows the chip, tints and
    // selects the row, and opens its breakdown. The same row object is checked throughout, so it
    // must outlive the refresh.
    pressAt(goal);
    EXPECT_EQ(view->filterFeature(), "Goal");
    EXPECT_EQ(listedFeatures(), (QStringList{"Goal", "Goal"}));
    EXPECT_TRUE(shows("filterChip"));
    EXPECT_EQ(consoleChild<QLabel>(view.get(), "filterChipText")->text(), "Showing Goal only");
    EXPECT_EQ(goal->isSelected(), true);
    EXPECT_TRUE(accessible->state().selected);
    EXPECT_EQ(accessible->text(QAccessible::Description), "Showing only this agent. Activate to clear.");
    EXPECT_EQ(goal->fill(), withOpacity(kConsoleTheme.color(ThemeColor::blue), 0.14));
    EXPECT_NE(goal->findChild<QWidget *>("breakdown"), nullptr);
    EXPECT_EQ(featureRow("AFK")->findChild<QWidget *>("breakdown"), nullptr);

    // A second press on the selected row undoes all of it, which is what the accessible
    // description promised.
    pressAt(goal);
    EXPECT_EQ(view->filterFeature(), std::nullopt);
    EXPECT_EQ(listedFeatures(), (QStringList{"Goal", "Goal", "AFK"}));
    EXPECT_FALSE(shows("filterChip"));
    EXPECT_FALSE(accessible->state().selected);
    EXPECT_EQ(goal->fill().alpha(), 0);
    EXPECT_EQ(goal->findChild<QWidget *>("breakdown"), nullptr);

    // The chip clears the filter too; a filter hiding every call shows the
    // no-matches state under the usage section.
    pressAt(featureRow("AFK"));
    consoleChild<QLineEdit>(view.get(), "searchField")->setText("nowhere");
    // The log still has calls, so the panel says that nothing matches instead of showing the empty
    // state, and the usage section stays for changing the filter.
    EXPECT_TRUE(shows("noMatchesState"));
    EXPECT_TRUE(shows("usageSection"));
    // This one button resets the feature and the search together. The text field is checked as
    // well as the stored search, since the two could drift apart.
    pressAt(consoleChild<QAbstractButton>(view.get(), "clearFilters"));
    EXPECT_EQ(view->filterFeature(), std::nullopt);
    EXPECT_EQ(view->searchText(), "");
    EXPECT_EQ(consoleChild<QLineEdit>(view.get(), "searchField")->text(), "");
    EXPECT_EQ(listedFeatures().size(), 3);
}

TEST_F(ConsoleScreenTest, ClearingWithAFilterEmptiesThePanelAndLaterCallsAreStillFiltered) {
    done("Goal", BrainUsage{});
    open("Goal");
    // A call is left running on purpose, to see what becomes of it when the log is cleared beneath
    // it.
    const QUuid running = begin("Goal");
    pressAt(consoleChild<QAbstractButton>(view.get(), "clearTranscript"));
    EXPECT_TRUE(log.calls().isEmpty());
    EXPECT_EQ(log.runningCount(), 0);
    EXPECT_TRUE(shows("emptyState"));
    // Read after the clear, so that the finish below has a figure to be compared with.
    const qint64 lifetimeCalls = log.lifetime().totalCalls();
    // The call cleared while running never reaches the all-time totals.
    finish(running, BrainUsage{5, 5, 0, 0, 1});
    EXPECT_EQ(log.lifetime().totalCalls(), lifetimeCalls);
    EXPECT_TRUE(shows("emptyState"));

    // Clearing does not drop the filter. The AFK call therefore ends the empty state but stays out
    // of the list, and only the Goal call appears.
    done("AFK", BrainUsage{});
    done("Goal", BrainUsage{});
    EXPECT_FALSE(shows("emptyState"));
    EXPECT_EQ(listedFeatures(), QStringList{"Goal"});
    EXPECT_TRUE(shows("filterChip"));
}

TEST_F(ConsoleScreenTest, ReopeningStartsWithNoFiltersAndNoOpenRow) {
    done("Goal", BrainUsage{});
    done("AFK", BrainUsage{});
    QWidget window;
    window.resize(980, 660);
    RootView root(*hub, &window);
    root.resize(980, 660);
    // The root is given a factory, not a widget, so a new panel can be built for a later opening.
    // That is what makes the filters start afresh.
    root.setScreen(RootScreen::brainConsole, [this, &root] { return new BrainConsoleView(*hub, log, root.theme()); });
    window.show();
    // Looked up anew each time, because the panel is replaced on reopening. Null means that no
    // panel is in place.
    const auto current = [&] {
        return qobject_cast<BrainConsoleView *>(
            root.workingLayer()->layer(RootView::layerKey(RootScreen::brainConsole)));
    };
    hub->setBrainConsoleVisible(true);
    ASSERT_NE(current(), nullptr);
    BrainConsoleView *first = current();
    QCoreApplication::processEvents();
    // Every piece of state that could survive is set before closing: an open row, a feature, a
    // search text and the failures switch.
    pressAt(first->findChild<QWidget *>("collapsedLine"));
    EXPECT_TRUE(first->expandedID().has_value());
    pressAt(first->findChild<BrainUsageSection *>()->rows().first());
    first->findChild<QLineEdit *>("searchField")->setText("prompt");
    pressAt(first->findChild<QAbstractButton *>("failuresOnly"));
    EXPECT_TRUE(first->filterFeature().has_value());
    EXPECT_TRUE(first->failuresOnly());

    hub->setBrainConsoleVisible(false);
    // The old panel does not vanish at once, so the test waits for it. From here on "first" must
    // not be used, as its widget may be gone. Reopening without the wait could meet the old panel
    // and its filters.
    ASSERT_TRUE(test::waitUntil([&] { return current() == nullptr; }));
    hub->setBrainConsoleVisible(true);
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->filterFeature(), std::nullopt);
    EXPECT_EQ(current()->searchText(), "");
    EXPECT_FALSE(current()->failuresOnly());
    EXPECT_EQ(current()->expandedID(), std::nullopt);
    hub->setBrainConsoleVisible(false);
}

TEST_F(ConsoleScreenTest, CopiedUsageStartsWithItsHeaderAndEndsWithTheTotals) {
    done("Goal", BrainUsage{100, 20, 0, 0, 0.25});
    done("Web", BrainUsage{10, 2, 0, 0, 0.5}, false);
    open();
    pressAt(consoleChild<QAbstractButton>(view.get(), "copyUsage"));
    const QStringList lines = clipboardText().split('\n');
    EXPECT_EQ(lines.first(), "feature,calls,failures,total_tokens,avg_tokens,avg_secs,cost_usd");
    EXPECT_TRUE(lines.last().startsWith("TOTAL,2,1,132,"));
    // Four lines are the header, one line for each of the two features, and the totals. There is
    // no line break at the end, or the split would give a fifth, empty one.
    EXPECT_EQ(lines.size(), 4);

    // The failed Web call counts here too: 120 + 12 = 132 tokens over 2 calls.
    EXPECT_EQ(consoleChild<QLabel>(view.get(), "lifetimeFigures")->text(), "2 calls \u00B7 132 tok");
    pressAt(consoleChild<QAbstractButton>(view.get(), "copyLifetime"));
    EXPECT_TRUE(clipboardText().startsWith("feature,calls,total_tokens,avg_tokens,cost_usd\n"));
    pressAt(consoleChild<QAbstractButton>(view.get(), "resetLifetime"));
    EXPECT_EQ(consoleChild<QLabel>(view.get(), "lifetimeFigures")->text(), "0 calls \u00B7 0 tok");
    EXPECT_EQ(consoleChild<QLabel>(view.get(), "lifetimeCost")->text(), "$0");
    EXPECT_FALSE(consoleChild<QAbstractButton>(view.get(), "copyLifetime")->isEnabled());
    // Resetting the all-time totals leaves the calls in the log alone, just as clearing the log
    // leaves the totals alone.
    EXPECT_EQ(log.calls().size(), 2);
}

TEST_F(ConsoleScreenTest, BreakdownFiguresCountCacheReadsAndOnlyFinishedCalls) {
    done("Goal", BrainUsage{100, 0, 300, 0, 0.2});
    done("Goal", BrainUsage{0, 0, 0, 0, 0.1}, false);
    begin("Goal");
    begin("AFK");
    open();
    BrainFeatureRow *goal = featureRow("Goal");
    pressAt(goal);
    // Cache share is cache reads over input plus cache reads: 300 / (100 + 300) = 75%.
    EXPECT_EQ(metricOf(goal, "cache"), "75%");
    // One of the two finished calls succeeded. The running call is left out, or the figure would
    // be 33%.
    EXPECT_EQ(metricOf(goal, "success"), "50%");
    // Unlike the success rate, the average cost divides by every call, the running one included:
    // 0.30 / 3 = 0.10.
    EXPECT_EQ(metricOf(goal, "avg/call"), "$0.10");
    EXPECT_NE(goal->findChild<QWidget *>("legend:in"), nullptr);
    // A token kind with a count of zero gets no legend entry.
    EXPECT_EQ(goal->findChild<QWidget *>("legend:out"), nullptr);
    EXPECT_EQ(consoleChild<QLabel>(goal, "running")->text(), "\u00B7 1\u27F3");
    EXPECT_EQ(consoleChild<QLabel>(goal, "failures")->text(), "\u00B7 1\u2717");

    BrainFeatureRow *afk = featureRow("AFK");
    pressAt(afk);
    // Selecting another feature moves the breakdown, so at most one is open.
    EXPECT_EQ(goal->findChild<QWidget *>("breakdown"), nullptr);
    // With no finished call the success rate reads 100%, and with no tokens the cache share reads
    // 0%. Both avoid dividing by zero.
    EXPECT_EQ(metricOf(afk, "success"), "100%");
    EXPECT_EQ(metricOf(afk, "cache"), "0%");
    EXPECT_EQ(consoleChild<QLabel>(afk, "calls")->text(), "1 call");
    EXPECT_TRUE(afk->findChild<SegmentBar *>()->blockWidths().isEmpty());
}

TEST_F(ConsoleScreenTest, CostBarsScaleToTheCostliestFeatureAndKeepAStubAtZeroOrNaN) {
    done("AFK", BrainUsage{});
    done("Web", BrainUsage{});
    open();
    // When every cost is zero there is no largest value to scale by. The fraction must be 0, not 0
    // / 0, and a stub of 2 pixels keeps the bar visible.
    for (const QString feature : {"AFK", "Web"}) {
        auto *bar = featureRow(feature)->findChild<CostBar *>();
        EXPECT_EQ(bar->fraction(), 0.0);
        EXPECT_EQ(bar->fillWidth(), 2.0);
    }
    // The bars scale to the costliest feature, here 2.0, so Brain gets 1.0 / 2.0 = 0.5. The NaN
    // cost must neither become the maximum nor spoil the other fractions, and its own bar is
    // empty.
    done("Goal", BrainUsage{0, 0, 0, 0, 2.0});
    done("Brain", BrainUsage{0, 0, 0, 0, 1.0});
    done("Vazaz", BrainUsage{0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(featureRow("Goal")->findChild<CostBar *>()->fraction(), 1.0);
    EXPECT_EQ(featureRow("Brain")->findChild<CostBar *>()->fraction(), 0.5);
    EXPECT_EQ(featureRow("Vazaz")->findChild<CostBar *>()->fraction(), 0.0);
    // At 2 dollars the cost falls in the orange band. It is ordinary small text, so the stricter
    // default contrast applies, measured on the plate behind the row.
    EXPECT_TRUE(inkReadsAs(textInkOf(consoleChild<QLabel>(featureRow("Goal"), "cost")), ThemeColor::orange,
                           BrainConsoleView::plateGround(kConsoleTheme)));
}

TEST_F(ConsoleScreenTest, ABurstOfFinishingCallsRebuildsThePanelOnceAndATypedCharacterTheListOnce) {
    open();
    QList<QUuid> ids;
    for (int i = 0; i < 50; ++i) {
        // Uses the log directly, since the fixture's begin() settles after each call and would
        // break up the burst.
        ids << log.begin("Goal", QString("call %1").arg(i), i, kConsoleStart);
    }
    settle();
    ASSERT_EQ(log.runningCount(), 50);
    // The counters are read after the starts have settled, so just the refresh caused by the
    // finishes is measured.
    const int refreshes = view->refreshCount();
    const int lists = view->listBuildCount();
    for (const QUuid &id : ids) {
        log.finish(id, QString("reply"), true, BrainUsage{1, 1, 0, 0, 0.01}, kConsoleStart.addSecs(1));
    }
    settle();
    EXPECT_EQ(log.runningCount(), 0);
    EXPECT_EQ(view->refreshCount(), refreshes + 1);
    EXPECT_EQ(view->listBuildCount(), lists + 1);

    const int beforeTyping = view->listBuildCount();
    // Nothing is settled between the key press and the check, so the list must be rebuilt within
    // the key event itself.
    QTest::keyClick(consoleChild<QLineEdit>(view.get(), "searchField"), Qt::Key_4);
    EXPECT_EQ(view->listBuildCount(), beforeTyping + 1);
    // "call 4", "call 14", "call 24", "call 34" and "call 40" to "call 49".
    EXPECT_EQ(view->visibleCalls().size(), 14);
}

TEST_F(ConsoleScreenTest, RowsAreBuiltAsTheyScrollIntoViewAndKeepTheirStateWhenTheirCallFinishes) {
    QList<QUuid> ids;
    for (int i = 0; i < 200; ++i) {
        // Two hundred repeats of at least seven characters make 1400 or more, past the 1200 limit,
        // so an opened prompt has its unfold button.
        ids << log.begin(i % 2 ? "Goal" : "AFK", repeated(QString("line %1 ").arg(i), 200), i, kConsoleStart);
    }
    QCoreApplication::processEvents();
    open();
    settle();
    const qsizetype firstBuilt = view->builtRows().size();
    // The bounds are loose because the number of rows in a screenful depends on the font. What
    // matters is that far fewer than 200 are built.
    EXPECT_GT(firstBuilt, 3);
    EXPECT_LT(firstBuilt, 60);
    QScrollBar *scroll = consoleChild<QScrollArea>(view.get(), "callScroll")->verticalScrollBar();
    // Each step builds a screenful and waits for the layout; under the
    // sanitizers two hundred rows take a while.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Building more rows makes the content taller and moves the maximum, so the scroll
            // position is set again on each try.
            scroll->setValue(scroll->maximum());
            return view->builtRows().size() == 200;
        },
        60000));

    // The newest call: open it, unfold its prompt, then let it finish.
    BrainCallRow *row = view->builtRows().first();
    pressAt(row->findChild<QWidget *>("collapsedLine"));
    ASSERT_EQ(view->expandedID(), ids.last());
    row->findChild<QWidget *>("field:PROMPT")->findChild<QAbstractButton *>("unfold")->click();
    log.finish(ids.last(), QString("done"), true, std::nullopt, kConsoleStart.addSecs(3));
    settle();
    // The same row object must remain after the finish. A rebuilt one would lose the unfolded
    // prompt and the reader's place.
    EXPECT_EQ(view->builtRows().first(), row);
    EXPECT_EQ(row->call().status, BrainCall::Status::Ok);
    EXPECT_EQ(row->expandedFields(), QSet<QString>{"PROMPT"});
    EXPECT_EQ(row->findChild<QWidget *>("field:PROMPT")->findChild<QAbstractButton *>("unfold")->text(), "Show less");
    // The reply field appears in the row that is already open, without closing it.
    EXPECT_NE(row->findChild<QWidget *>("field:REPLY"), nullptr);

    // Opening another row closes the first.
    pressAt(view->builtRows()[1]->findChild<QWidget *>("collapsedLine"));
    EXPECT_FALSE(row->expanded());
    EXPECT_TRUE(view->builtRows()[1]->expanded());
}

TEST_F(ConsoleScreenTest, ANewSchemeRedrawsThePanelAndKeepsItsFilters) {
    done("Goal", BrainUsage{});
    done("AFK", BrainUsage{});
    open("Goal");
    const Theme dark(ColorScheme::dark);
    // The filter given at opening lives in the panel, not in the theme, so it must survive the
    // redraw.
    view->setTheme(dark);
    EXPECT_EQ(view->filterFeature(), "Goal");
    EXPECT_EQ(listedFeatures(), QStringList{"Goal"});
    EXPECT_TRUE(shows("filterChip"));
    // The row is fetched after the change, and its tint must be mixed from the dark scheme's blue,
    // so no colour worked out for the light scheme may linger.
    EXPECT_EQ(featureRow("Goal")->fill(), withOpacity(dark.color(ThemeColor::blue), 0.14));
    EXPECT_EQ(view->palette().color(QPalette::Base), dark.palette().color(QPalette::Base));
}
