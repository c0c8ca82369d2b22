#pragma once

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace UiTest {
// The widget under `root` with the object name, of type T; a test that
// expects one fails when it is not there, naming it.
template <class T = QWidget>
T* find(const QWidget* root, const char* name)
{
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
}
