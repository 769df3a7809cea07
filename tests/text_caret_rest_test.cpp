// A text field's caret blinks for a while after the last key, click or focus
// change, then stands still, shown, and the field stops repainting; a key
// starts the blinking again, and the desktop's pace comes back when the rest
// goes.
#include "Views/TextCaretRest.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace korvane;

namespace {

class CountedField : public QLineEdit {
public:
    int paints = 0;
    using QLineEdit::cursorRect;

protected:
    void paintEvent(QPaintEvent *event) override {
        ++paints;
        QLineEdit::paintEvent(event);
    }
};

// How often the field repaints in the next `milliseconds`, stretched for a
// busy machine.
int paintsWithin(CountedField &field, int milliseconds) {
    const int before = field.paints;
    QTest::qWait(test::scaledDeadline(milliseconds));
    return field.paints - before;
}

// Whether the empty field shows its caret: a column of the text's colour in
// the cursor's place.
bool caretShown(CountedField &field) {
    const QImage shot = field.grab().toImage();
    const QRect place = field.cursorRect();
    const QColor text = field.palette().color(QPalette::Text);
    for (int x = std::max(place.left(), 0); x <= std::min(place.right(), shot.width() - 1); ++x) {
        const QColor pixel = shot.pixelColor(x, place.center().y());
        if (std::abs(pixel.lightness() - text.lightness()) < 40) {
            return true;
        }
    }
    return false;
}

TEST(TextCaretRest, TheCaretStandsShownAfterItsBlinkingAndAKeyWakesIt) {
    const int desktopPace = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GE(desktopPace, 2) << "the platform blinks no caret";
    auto rest = std::make_unique<TextCaretRest>(std::chrono::milliseconds(600));
    CountedField field;
    field.resize(200, 30);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field, korvane::test::scaledDeadline(5000)));
    field.setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field.hasFocus(); }));

    // Blinking: a repaint every half a pace.
    EXPECT_GE(paintsWithin(field, desktopPace * 2), 2);
    ASSERT_TRUE(test::waitUntil([&] { return rest->resting(); }));
    QTest::qWait(korvane::test::scaledDeadline(50));
    EXPECT_EQ(paintsWithin(field, desktopPace * 2), 0) << "a resting caret still repaints its field";
    EXPECT_TRUE(caretShown(field)) << "the caret rests hidden";

    // A key: blinking again, and so is a field focused later.
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_FALSE(rest->resting());
    EXPECT_GE(paintsWithin(field, desktopPace * 2), 2);
    ASSERT_TRUE(test::waitUntil([&] { return rest->resting(); }));

    // Gone while resting, the rest leaves the desktop's pace behind.
    rest.reset();
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), desktopPace);
    EXPECT_GE(paintsWithin(field, desktopPace * 2), 2);
}

} // namespace
