// The Brain console's pure pieces: the filter over the log, the formatters of
// costs, token counts and durations, the spoken labels and the colour rules.
// Figures use "." as the decimal mark and no grouping whatever the locale.
#include "Services/SearchFolding.h"
#include "Services/Text.h"
#include "Views/BrainConsoleView.h"
#include "Views/ColorOpacity.h"
#include "Views/MaterialPanel.h"
#include "Views/ReadableColour.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace korvane {

namespace {

// The value is rounded, not cut: 0.256 with two decimals gives "0.26". The 'f' format keeps very
// small and very large values out of exponent notation.
QString withDecimals(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Only a count of exactly 1 keeps the bare noun: 0 gives "0 calls", 1 gives "1 call".
QString plural(qint64 count, const char *noun) {
    return QString::number(count) + u' ' + QLatin1String(noun) + (count == 1 ? QString() : QStringLiteral("s"));
}

// The caller must pass a needle that is already folded. A stored folded form of the text is used
// when there is one; otherwise the text is folded here, again for each search.
bool occursIn(const QString &folded, const std::optional<QString> &kept, const QString &text) {
    return (kept ? *kept : text::foldedForSearch(text)).contains(folded);
}

} // namespace

// The three conditions must all hold, and the calls that pass keep the order they came in. An
// unset feature, a false flag or an empty search drops nothing.
QList<BrainCall> BrainConsoleView::filterCalls(const QList<BrainCall> &calls, const std::optional<QString> &feature,
                                               bool failuresOnly, const QString &search) {
    const QString needle = text::foldedForSearch(text::trimmedWhitespace(search));
    QList<BrainCall> passing;
    for (const BrainCall &call : calls) {
        if (feature && call.feature != *feature) {
            continue;
        }
        if (failuresOnly && call.status != BrainCall::Status::Failed) {
            continue;
        }
        // A call passes when the needle is in its prompt or its reply. One with no reply yet can
        // match through its prompt only.
        if (!needle.isEmpty() && !occursIn(needle, call.promptForSearch, call.prompt) &&
            !(call.reply && occursIn(needle, call.replyForSearch, *call.reply))) {
            continue;
        }
        passing.append(call);
    }
    return passing;
}

// Amounts below one cent get four decimals so that they don't round away: 0.004 gives "$0.0040",
// while 0.25 gives "$0.25". Zero, negative and non-finite costs all give "$0".
QString BrainConsoleView::fmtCost(double cost) {
    if (!std::isfinite(cost) || cost <= 0) {
        return QStringLiteral("$0");
    }
    return u'$' + withDecimals(cost, cost < 0.01 ? 4 : 2);
}

// The unit is chosen by the exact count, then one decimal is kept: 950 stays "950", 1234 gives
// "1.2k" and 1500000 gives "1.5M".
QString BrainConsoleView::fmtTokens(qint64 count) {
    if (count < 0) {
        return QStringLiteral("0");
    }
    const double value = static_cast<double>(count);
    if (count >= 1'000'000'000) {
        return withDecimals(value / 1e9, 1) + u'B';
    }
    if (count >= 1'000'000) {
        return withDecimals(value / 1e6, 1) + u'M';
    }
    if (count >= 1'000) {
        return withDecimals(value / 1e3, 1) + u'k';
    }
    return QString::number(count);
}

// Precision falls as the time grows: 9.5 gives "9.5s", 42.4 gives "42s" and 125 gives "2m05s". A
// duration that is zero, negative or not finite shows as a middle dot.
QString BrainConsoleView::fmtDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return QStringLiteral("\u00B7");
    }
    if (seconds < 10) {
        return withDecimals(seconds, 1) + u's';
    }
    if (seconds < 60) {
        return QString::number(static_cast<qint64>(std::round(seconds))) + u's';
    }
    // Beyond what a difference of two dates can be, the largest count shows.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<qint64>::max());
    // The limit rounds up to 2^63 as a double, so the >= test catches the first value that the
    // cast could not hold; such a cast is undefined.
    const qint64 whole = seconds >= kLimit ? std::numeric_limits<qint64>::max() : static_cast<qint64>(seconds);
    // Minutes are not carried into hours: 3700 seconds give "61m40s".
    return QString::number(whole / 60) + u'm' + QString::number(whole % 60).rightJustified(2, u'0') + u's';
}

// The limits and decimals must stay in step with fmtCost, so that the spoken amount is the one on
// screen.
QString BrainConsoleView::spokenCost(double cost) {
    if (!std::isfinite(cost) || cost <= 0) {
        return QStringLiteral("no cost");
    }
    return withDecimals(cost, cost < 0.01 ? 4 : 2) + QStringLiteral(" dollars");
}

// Tokens are spoken in full, not shortened as on screen: "Brain usage: 0.25 dollars spent, 1234
// tokens, 1 call".
QString BrainConsoleView::summaryAccessibilityLabel(double cost, qint64 tokens, qint64 calls, qint64 running) {
    QString label = QStringLiteral("Brain usage: ") + spokenCost(cost) + QStringLiteral(" spent, ") +
                    QString::number(tokens) + QStringLiteral(" tokens, ") + plural(calls, "call");
    if (running >= 1) {
        label += QStringLiteral(", ") + QString::number(running) + QStringLiteral(" running now");
    }
    return label;
}

QString BrainConsoleView::agentAccessibilityLabel(const BrainConsole::AgentRollup &rollup) {
    QStringList parts{rollup.feature + QStringLiteral(" agent"), plural(rollup.calls, "call")};
    if (rollup.running > 0) {
        parts << QString::number(rollup.running) + QStringLiteral(" running");
    }
    if (rollup.failures > 0) {
        parts << QString::number(rollup.failures) + QStringLiteral(" failed");
    }
    parts << QString::number(rollup.totalTokens) + QStringLiteral(" tokens") << spokenCost(rollup.costUSD);
    // The average covers the timed calls alone: 12 seconds over 3 of them is spoken as "average
    // 4.0s". This test also prevents a division by zero, and the next one keeps fmtDuration's dot
    // out of the spoken text.
    if (rollup.timedCalls > 0) {
        const double average = rollup.totalDuration / static_cast<double>(rollup.timedCalls);
        if (average > 0) {
            parts << QStringLiteral("average ") + fmtDuration(average);
        }
    }
    return parts.join(QStringLiteral(", "));
}

// The limits are inclusive: 5 is red, 1 is orange and 0.99 is green.
QColor BrainConsoleView::costColor(double cost, const Theme &theme) {
    if (cost >= 5) {
        return theme.color(ThemeColor::red);
    }
    if (cost >= 1) {
        return theme.color(ThemeColor::orange);
    }
    return theme.color(ThemeColor::green);
}

QColor BrainConsoleView::plateGround(const Theme &theme) {
    return shownOver(withOpacity(theme.color(ThemeColor::primary), 0.05), materialPanelColour(theme));
}

// Names are compared exactly, case included, and any other feature gets purple.
QColor BrainConsoleView::featureColor(const QString &feature, const Theme &theme) {
    if (feature == u"Vazaz") {
        return theme.color(ThemeColor::orange);
    }
    if (feature == u"Goal") {
        return theme.color(ThemeColor::blue);
    }
    if (feature == u"Web") {
        return theme.color(ThemeColor::teal);
    }
    return theme.color(ThemeColor::purple);
}

} // namespace korvane
