/*
 * Builds and paints the digest as one child widget at a time, either a loading face or a
 * scrollable state face. setState replaces that child whole when the state differs, so no label is
 * ever updated in place. faceOf turns a state into colour, symbol, badge and headline without
 * touching a widget, and makeStateFace lays out the result with the title, instruction and checks
 * taken from the state itself. The widget paints only the plate behind the face and turns a left
 * press and release into clicked.
 */
#include "Views/AFKTerminalSummary.h"

#include "Views/BusyIndicator.h"
#include "Views/ColorOpacity.h"
#include "Views/LineLimitedText.h"
#include "Views/PlainScrollArea.h"
#include "Views/RetireWidget.h"
#include "Views/RoundedPlate.h"
#include "Views/SymbolLabel.h"
#include "Views/SymbolTile.h"
#include "Views/UIFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr qreal kSummaryCornerRadius = 12;
constexpr int kSummaryInset = 28;
constexpr int kTextWidth = 460;
// Only the instruction is held to a number of lines; title, headline and check names wrap as far
// as they need, and the scroll area takes up the height.
constexpr int kInstructionLines = 3;
const QColor kWhite = Qt::white;

// Plain text is set explicitly because QLabel otherwise guesses the format: a title or test name
// with tags in it would be rendered as rich text instead of shown as written.
QLabel *wrappedLabel(const QString &text, const QFont &font, const QColor &ink, Qt::Alignment alignment,
                     QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

// The widget centred in the column and at most kTextWidth wide. A centred
// item of the column itself would be laid out at its preferred width, not
// the width its height was reckoned for, cutting the lines of a wrapping
// text; a row hands it the width it gets before asking its height.
QHBoxLayout *centredRow(QWidget *widget) {
    widget->setMaximumWidth(kTextWidth);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    // Only the widget has a stretch factor, so it takes the width first, up to its maximum, and
    // the two stretches share what is left. A row of 600 gives it 460 and leaves 70 on each side;
    // a row of 340 gives it everything.
    row->addWidget(widget, 1);
    row->addStretch();
    return row;
}

QFont spaced(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

AFKTerminalSummary::Face AFKTerminalSummary::faceOf(const State &state) {
    // The starting point is a terminal still at work; the tests below replace only what differs.
    // The values are positional and must keep the order of Face's fields.
    Face face{ThemeColor::orange, QStringLiteral("moon.zzz.fill"), QStringLiteral("WORKING"),
              state.progress,     !state.instruction.isEmpty(),    !state.tests.isEmpty()};
    if (state.complete) {
        face.color = ThemeColor::green;
        face.symbol = QStringLiteral("checkmark");
        face.badge = QStringLiteral("DONE");
    } else if (state.blocker) {
        face.color = ThemeColor::red;
        face.symbol = QStringLiteral("exclamationmark.triangle.fill");
        face.badge = QStringLiteral("NEEDS YOU");
    }
    // Tested apart from the chain above, so the headline follows the blocker even when the state
    // is complete: such a state shows a green DONE with the blocker's text under it.
    if (state.blocker) {
        face.headline = *state.blocker;
    }
    // Added last, so that it extends whichever status word was chosen: with lastPass 2, WORKING
    // becomes "WORKING · pass 2". A value of 0 adds nothing.
    if (state.lastPass >= 1) {
        face.badge += QStringLiteral(" \u00B7 pass ") + QString::number(state.lastPass);
    }
    return face;
}

QColor AFKTerminalSummary::fixedColor(ThemeColor role) {
    // One column of the system colours, whichever scheme the card has.
    return Theme(ColorScheme::dark).color(role);
}

AFKTerminalSummary::AFKTerminalSummary(const std::optional<State> &state, const Theme &theme, QWidget *parent)
    : QWidget(parent), theme_(theme) {
    setObjectName(QStringLiteral("terminalDigest"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setState(state);
}

void AFKTerminalSummary::setState(const std::optional<State> &state) {
    // An equal state keeps the face and with it the scroll position. The layout test is for the
    // constructor: given no state, it passes a value equal to the initial state_, yet the loading
    // face still has to be built.
    if (state_ == state && !layout()->isEmpty()) {
        return;
    }
    state_ = state;
    retireLayoutContents(layout());
    layout()->addWidget(state ? makeStateFace(*state) : makeLoadingFace());
}

QWidget *AFKTerminalSummary::makeLoadingFace() {
    auto *face = new QWidget(this);
    face->setObjectName(QStringLiteral("loadingFace"));
    auto *column = new QVBoxLayout(face);
    column->setContentsMargins(kSummaryInset, kSummaryInset, kSummaryInset, kSummaryInset);
    column->setSpacing(12);
    // This stretch and the one at the end of the column share the spare height, which keeps the
    // spinner and its sentence in the middle.
    column->addStretch();
    column->addWidget(new BusyIndicator(BusyIndicator::Size::large, kWhite, face), 0, Qt::AlignHCenter);
    // Across the whole width with its lines centred, for the reason
    // centredRow gives.
    column->addWidget(wrappedLabel(QStringLiteral("Reading what this terminal is doing\u2026"), UIFont::system(12),
                                   withOpacity(kWhite, 0.8), Qt::AlignHCenter, face));
    column->addStretch();
    return face;
}

QWidget *AFKTerminalSummary::makeStateFace(const State &state) {
    const Face face = faceOf(state);
    const QColor tint = fixedColor(face.color);
    // Made without a parent, as it is handed to makePlainScrollArea at the end; the widgets below
    // are parented to it, not to the digest.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kSummaryInset, kSummaryInset, kSummaryInset, kSummaryInset);
    column->setSpacing(14);
    // Together with the stretch after the badge this centres a short digest vertically. Once the
    // content is taller than the view, both shrink to nothing.
    column->addStretch();

    auto *tile = new SymbolTile(face.symbol, tint, 56, 28, 22, 0.18, content);
    tile->setObjectName(QStringLiteral("statusTile"));
    column->addWidget(tile, 0, Qt::AlignHCenter);

    auto *title = wrappedLabel(state.title, UIFont::monospaced(13, QFont::DemiBold), withOpacity(kWhite, 0.7),
                               Qt::AlignHCenter, content);
    title->setObjectName(QStringLiteral("digestTitle"));
    column->addWidget(title);

    auto *headline =
        wrappedLabel(face.headline, UIFont::system(17, QFont::DemiBold), kWhite, Qt::AlignHCenter, content);
    headline->setObjectName(QStringLiteral("digestHeadline"));
    column->addLayout(centredRow(headline));

    if (face.showsInstruction) {
        auto *instruction = new LineLimitedText(state.instruction, UIFont::system(12), withOpacity(kWhite, 0.6),
                                                kInstructionLines, Qt::AlignHCenter, content);
        instruction->setObjectName(QStringLiteral("digestInstruction"));
        column->addLayout(centredRow(instruction));
    }

    // The whole box is left out when the state has no tests, so the heading never stands over an
    // empty list.
    if (face.showsChecks) {
        auto *box = new RoundedPlate(withOpacity(kWhite, 0.06), 10, content);
        box->setObjectName(QStringLiteral("digestChecks"));
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(10, 10, 10, 10);
        rows->setSpacing(4);
        auto *heading = wrappedLabel(QStringLiteral("CHECKS"), spaced(UIFont::system(9, QFont::Bold), 1),
                                     withOpacity(kWhite, 0.55), Qt::AlignLeft, box);
        rows->addWidget(heading);
        for (const State::TestLine &test : state.tests) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            const QString symbol =
                test.passed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
            // The failed ink is slightly see-through while the passed one is solid. Both come from
            // fixedColor, so they do not change with the card's scheme.
            const QColor ink =
                test.passed ? fixedColor(ThemeColor::green) : withOpacity(fixedColor(ThemeColor::red), 0.9);
            auto *mark = new SymbolLabel(symbol, 11, ink, box);
            mark->setObjectName(QStringLiteral("checkMark"));
            row->addWidget(mark, 0, Qt::AlignVCenter);
            auto *name = wrappedLabel(test.name, UIFont::system(11), withOpacity(kWhite, 0.85), Qt::AlignLeft, box);
            name->setObjectName(QStringLiteral("checkName"));
            // The name takes all the width the mark leaves, so a long test name wraps within the
            // box, and the mark stays centred against its full height.
            row->addWidget(name, 1);
            rows->addLayout(row);
        }
        column->addLayout(centredRow(box));
    }

    // The badge shares the tile's tint, so the status word and the symbol at the top cannot
    // disagree in colour.
    auto *badge = wrappedLabel(face.badge, spaced(UIFont::system(10, QFont::Bold), 1), tint, Qt::AlignHCenter, content);
    badge->setObjectName(QStringLiteral("digestBadge"));
    column->addWidget(badge);
    column->addStretch();

    QScrollArea *scroll = makePlainScrollArea(content, this);
    scroll->setObjectName(QStringLiteral("stateFace"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // A click anywhere on the digest is the host's, the scrolled face too.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    return scroll;
}

void AFKTerminalSummary::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kSummaryCornerRadius, kSummaryCornerRadius);
    // The material, then a dark veil. Nothing here blurs what lies behind,
    // and the live terminal's text read through the digest's own: the
    // material is drawn opaque.
    QColor material = fixedColor(ThemeColor::ultraThinMaterial);
    material.setAlphaF(1);
    painter.fillPath(shape, material);
    // Black at 0.28 keeps 72 % of each channel, so a material channel of 100 ends up at 72. Being
    // laid over an opaque fill, the veil leaves the plate opaque.
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.28f));
}

void AFKTerminalSummary::mousePressEvent(QMouseEvent *event) {
    // Accepting the press keeps it from the parent and brings the matching release here. Other
    // buttons go to QWidget, which ignores them, so that they travel on to the parent.
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AFKTerminalSummary::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        // The flag is cleared before the position is looked at, so a press dragged off the digest
        // and let go outside ends without a click and leaves nothing behind for the next release.
        // It is also settled before the signal, as a slot may call setState.
        pressed_ = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace korvane
