#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace korvane::test {

// Clicks the middle of a button as a user would, failing the test when the
// button is missing or disabled: a click that cannot land proves nothing.
inline void clickEnabled(QAbstractButton *button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

} // namespace korvane::test
