#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace UiTest {

// Types `text` into `widget` as a keyboard does, whatever the letters: QTest's
// own typing knows only ASCII and stops the program on "ü" or "ß". Letters
// beyond it arrive as a key press carrying the text, as the input method of a
// German keyboard delivers them (the key code where Qt has one, as for "Ü"
// and "ß"); each press goes through the shortcut check first, as a real one.
inline void typeText(QWidget* widget, const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80 && c.isPrint()) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QString letter(c);
        if (c.isHighSurrogate() && i + 1 < text.size())
            letter += text.at(++i);
        const char32_t upper = QChar::toUpper(letter.toUcs4().value(0));
        const Qt::Key key = upper >= 0xa0 && upper <= 0xff ? Qt::Key(upper) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, letter, Qt::NoModifier);
    }
}
}
