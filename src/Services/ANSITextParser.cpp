/*
 * Splits text at its colour sequences into runs, each with the style in force where it stands.
 * attributed() looks for ESC units, has sgrLength() measure the sequence, closes the run so far
 * and only then lets SGRState::apply() change the style; SGRState::run() turns that style into a
 * StyledRun. StyledRun::format() is a separate, later step that resolves a run against a palette.
 * An ESC that starts no colour sequence is dropped before "[" and kept elsewhere.
 */
#include "Services/ANSITextParser.h"

#include <QFontDatabase>
#include <QPalette>

#include <array>
#include <charconv>
#include <optional>
#include <vector>

namespace korvane {

namespace {

constexpr char16_t kEscapeUnit = 0x1B;

QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

// The style in force while one text is parsed.
struct SGRState {
    bool bold = false;
    // One colour source is in force at a time: a basic code here or, with `is256` set, `color256`,
    // which means nothing otherwise.
    std::optional<int> colorCode;
    bool is256 = false;
    int color256 = 0;

    void apply(QStringView parameters) {
        std::vector<int> codes;
        for (QStringView piece : parameters.split(u';', Qt::SkipEmptyParts)) {
            const QByteArray latin = piece.toLatin1();
            int code = 0;
            const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), code);
            // A piece counts only if all of it parses; a number too large for int becomes 0 and so
            // resets the style.
            codes.push_back(error == std::errc() && end == latin.constData() + latin.size() ? code : 0);
        }
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int code = codes[i];
            if (code == 0) {
                bold = false;
                clearColor();
            } else if (code == 1) {
                bold = true;
            } else if (code == 22) {
                bold = false;
            } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
                colorCode = code;
                is256 = false;
            } else if (code == 38 && i + 2 < codes.size() && codes[i + 1] == 5) {
                // In "1;38;5;208" the index is 208; skipping two keeps the 5 and the 208 from
                // being read as codes of their own.
                is256 = true;
                color256 = codes[i + 2];
                colorCode.reset();
                i += 2;
            } else if (code == 38 && i + 4 < codes.size() && codes[i + 1] == 2) {
                // True colour is not shown; its four parameters are skipped.
                i += 4;
            } else if (code == 39) {
                clearColor();
            }
        }
    }

    void clearColor() {
        colorCode.reset();
        is256 = false;
    }

    // The foreground stays `none` unless a code set a colour. Codes that standard() has no colour
    // for, such as 37 and 90, give primaryText instead.
    StyledRun run(QString text) const {
        StyledRun run;
        run.text = std::move(text);
        run.bold = bold;
        if (is256) {
            setColor(run, xterm256(color256));
        } else if (colorCode) {
            setColor(run, standard(*colorCode));
        }
        return run;
    }

    // Absent: the view's primary text colour.
    static std::optional<QColor> standard(int code) {
        switch (code) {
        case 30:
            return rgb(0.3, 0.3, 0.3);
        case 31:
        case 91:
            return rgb(0.93, 0.33, 0.31);
        case 32:
        case 92:
            return rgb(0.40, 0.78, 0.40);
        case 33:
        case 93:
            return rgb(0.90, 0.76, 0.36);
        case 34:
        case 94:
            return rgb(0.40, 0.60, 0.92);
        case 35:
        case 95:
            return rgb(0.78, 0.47, 0.87);
        case 36:
        case 96:
            return rgb(0.33, 0.79, 0.82);
        default:
            return std::nullopt;
        }
    }

    static std::optional<QColor> xterm256(int index) {
        static constexpr std::array<int, 16> kBasicCodes{30, 31, 32, 33, 34, 35, 36, 37,
                                                         90, 91, 92, 93, 94, 95, 96, 97};
        if (index <= 15) {
            return standard(kBasicCodes[std::size_t(std::max(index, 0))]);
        }
        if (index <= 231) {
            // A cube of six levels per channel: index 208 gives n = 192 and levels 5, 2 and 0, so
            // red 255, green 135 and blue 0 out of 255.
            const int n = index - 16;
            const auto level = [](int k) { return k == 0 ? 0.0 : (k * 40 + 55) / 255.0; };
            return rgb(level(n / 36 % 6), level(n / 6 % 6), level(n % 6));
        }
        // Greys run evenly from 0.1 at index 232 to 0.95 at 255.
        const double white = (index - 232) / 23.0 * 0.85 + 0.1;
        return rgb(white, white, white);
    }

    static void setColor(StyledRun &run, const std::optional<QColor> &color) {
        if (color) {
            run.foreground = StyledRun::Foreground::fixed;
            run.color = *color;
        } else {
            run.foreground = StyledRun::Foreground::primaryText;
        }
    }
};

// Length of a colour sequence (ESC "[" digits-or-";" "m") starting at `at`, or 0.
qsizetype sgrLength(QStringView text, qsizetype at) {
    if (at + 1 >= text.size() || text[at + 1] != u'[') {
        return 0;
    }
    for (qsizetype i = at + 2; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'm') {
            return i + 1 - at;
        }
        if (!(c.unicode() >= u'0' && c.unicode() <= u'9') && c != u';') {
            return 0;
        }
    }
    // The text ended before the "m", so this does not count as a colour sequence.
    return 0;
}

} // namespace

QTextCharFormat StyledRun::format(const QPalette &palette) const {
    QTextCharFormat format;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFont(font);
    switch (foreground) {
    case Foreground::none:
        break;
    case Foreground::primaryText:
        format.setForeground(palette.color(QPalette::Text));
        break;
    case Foreground::fixed:
        format.setForeground(color);
        break;
    }
    return format;
}

StyledText ANSITextParser::attributed(const QString &text) {
    StyledText styled;
    SGRState state;
    QString run;
    const QStringView view(text);
    qsizetype copiedUpTo = 0; // start of the text not yet added to `run`
    // Closes the run at `end`. An empty run is not added, so sequences in a row leave nothing
    // between them. The caller must move copiedUpTo on.
    const auto flush = [&](qsizetype end) {
        run.append(view.sliced(copiedUpTo, end - copiedUpTo));
        if (!run.isEmpty()) {
            styled.append(state.run(std::move(run)));
            run = QString();
        }
    };
    qsizetype i = 0;
    while (i < view.size()) {
        i = view.indexOf(QChar(kEscapeUnit), i);
        if (i < 0) {
            break;
        }
        if (const qsizetype length = sgrLength(view, i); length > 0) {
            // The text before the sequence belongs to the old style, so the run is closed before
            // apply() changes it.
            flush(i);
            // Cuts off ESC, "[" and "m": ESC "[31m" has length 5 and leaves the two units "31".
            state.apply(view.sliced(i + 2, length - 3));
            i += length;
            copiedUpTo = i;
        } else if (i + 1 < view.size() && view[i + 1] == u'[') {
            // Not a colour sequence: the ESC goes, the rest reads as text.
            run.append(view.sliced(copiedUpTo, i - copiedUpTo));
            // The style is unchanged, so the run stays open: a, ESC "[K" and b read as "a[Kb".
            copiedUpTo = ++i;
        } else {
            ++i; // the ESC stays as a plain character
        }
    }
    flush(view.size());
    return styled;
}

} // namespace korvane
