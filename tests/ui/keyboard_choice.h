#pragma once
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

// Chooses an entry the way a user does: with the keyboard on the closed list.
inline void choose(QComboBox* box, const QString& text) {
    box->setFocus();
    const int target = box->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    while (box->currentIndex() != target)
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}
