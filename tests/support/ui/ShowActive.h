#pragma once

#include <QApplication>
#include <QSize>
#include <QTest>
#include <QWidget>

namespace UiTest {
// Shows the window at size and makes it the active one, as a user's window
// is when keys reach it; false when the window system did not activate it.
inline bool showActive(QWidget& window, QSize size)
{
    window.resize(size);
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}
}
