// A held key acts once where it went down, and a fast typist loses nothing:
// every real press acts, however quick after the last one; a repeat types
// where it types (a space in a field, a line in a text) and presses nothing
// else. Keys as the X server sends them, with their moments: a repeat is a
// release and a press of the same moment, marked as a repeat ("paired") or,
// where the window system could not pair them, not.
#include "views/shared/ReturnKeyClick.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace {
quint64 now = 5000000;

QString textOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Return:
        return QStringLiteral("\r");
    case Qt::Key_Space:
        return QStringLiteral(" ");
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QString(QChar(8));
    default:
        return key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar('a' + (key - Qt::Key_A))) : QString();
    }
}

// To the window that has the keyboard: shortcuts first, then its control.
void send(Qt::Key key, bool press, bool repeat, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_TRUE(window);
    const QString text = mods == Qt::NoModifier ? textOf(key) : QString();
    if (press) {
        QObject* focus = window->focusObject() ? window->focusObject() : window;
        if (qt_sendShortcutOverrideEvent(focus, now, key, mods, text, repeat, 1))
            return;
    }
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, text, repeat);
    event.setTimestamp(now);
    QCoreApplication::sendEvent(window, &event);
}

// A press and its release, `gap` ms after the last key: a fast typist's.
void tap(Qt::Key key, int gap = 1)
{
    now += gap;
    send(key, true, false);
    now += 30;
    send(key, false, false);
}

void hold(Qt::Key key, int repeats, bool paired, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    now += 100;
    send(key, true, false, mods);
    now += 500;
    for (int i = 0; i < repeats; ++i) {
        now += 33;
        send(key, false, paired, mods);
        send(key, true, paired, mods);
    }
    now += 20;
    send(key, false, false, mods);
}

bool activate(QWidget& window)
{
    window.activateWindow();
    return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); });
}

struct Form {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QLineEdit* next = new QLineEdit(&window);
    QPlainTextEdit* text = new QPlainTextEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Los"), &window);
    int clicks = 0;

    Form()
    {
        FocusedControlKeys::install();
        auto* column = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(next), static_cast<QWidget*>(text),
                 static_cast<QWidget*>(button)})
            column->addWidget(w);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        EXPECT_TRUE(activate(window));
    }
};
}

TEST(HeldKeysTest, EveryQuickPressActs)
{
    Form f;
    f.field->setFocus();
    for (Qt::Key k : {Qt::Key_S, Qt::Key_S, Qt::Key_Space, Qt::Key_Space, Qt::Key_A})
        tap(k);
    EXPECT_EQ(f.field->text().toStdString(), "ss  a");

    f.text->setFocus();
    tap(Qt::Key_Return);
    tap(Qt::Key_Return);
    EXPECT_EQ(f.text->toPlainText().toStdString(), "\n\n");

    // Return in one field hands the keyboard on; the next Return, a moment
    // later, is the next field's own.
    int inNext = 0;
    QObject::connect(f.field, &QLineEdit::returnPressed, [&] { f.next->setFocus(); });
    QObject::connect(f.next, &QLineEdit::returnPressed, [&] { ++inNext; });
    f.field->setFocus();
    tap(Qt::Key_Return);
    tap(Qt::Key_Return);
    EXPECT_EQ(inNext, 1);

    f.button->setFocus();
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Space, Qt::Key_Space})
        tap(k);
    EXPECT_EQ(f.clicks, 4);
}

TEST(HeldKeysTest, ARepeatTypesWhereItTypesAndPressesOnce)
{
    Form f;
    for (const bool paired : {true, false}) {
        SCOPED_TRACE(paired ? "paired" : "not paired");
        f.field->clear();
        f.field->setFocus();
        hold(Qt::Key_Space, 5, paired);
        EXPECT_EQ(f.field->text().size(), 6);
        f.text->clear();
        f.text->setFocus();
        hold(Qt::Key_Return, 5, paired);
        EXPECT_EQ(f.text->toPlainText().size(), 6);
        f.field->setText(QStringLiteral("abcdef"));
        f.field->setFocus();
        hold(Qt::Key_Backspace, 3, paired);
        EXPECT_EQ(f.field->text().toStdString(), "ab");
        // A field's own command repeats there: the typed letters undone.
        f.field->setText(QStringLiteral("x"));
        for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_C})
            tap(k, 40);
        hold(Qt::Key_Z, 3, paired, Qt::ControlModifier);
        EXPECT_EQ(f.field->text().toStdString(), "x");

        f.clicks = 0;
        f.button->setFocus();
        hold(Qt::Key_Space, 5, paired);
        hold(Qt::Key_Return, 5, paired);
        EXPECT_EQ(f.clicks, 2);

        f.field->setFocus();
        hold(Qt::Key_Tab, 2, paired);
        EXPECT_EQ(QApplication::focusWidget(), f.text);
    }
}

// The control a key went down in goes away while the key is held: its
// repeats land nowhere, and the next press types where the keyboard is.
TEST(HeldKeysTest, AHeldKeyWhoseControlIsDeletedTypesNowhereElse)
{
    Form f;
    auto* gone = new QLineEdit(&f.window);
    gone->show();
    gone->setFocus();
    now += 100;
    send(Qt::Key_X, true, false);
    delete gone;
    f.field->setFocus();
    for (int i = 0; i < 3; ++i) {
        now += 33;
        send(Qt::Key_X, false, true);
        send(Qt::Key_X, true, true);
    }
    now += 20;
    send(Qt::Key_X, false, false);
    tap(Qt::Key_X, 40);
    EXPECT_EQ(f.field->text().toStdString(), "x");
}

// Escape held in a dialog over a dialog closes the one it went down in; its
// repeats reach the one behind, which the window system now gives the
// keyboard, unpaired, and leave it open.
TEST(HeldKeysTest, AHeldEscapeClosesOneDialog)
{
    Form f;
    QDialog outer(&f.window);
    new QLineEdit(&outer);
    outer.open();
    ASSERT_TRUE(activate(outer));
    QDialog inner(&outer);
    auto* field = new QLineEdit(&inner);
    inner.open();
    ASSERT_TRUE(activate(inner));
    field->setFocus();
    now += 100;
    send(Qt::Key_Escape, true, false);
    EXPECT_FALSE(inner.isVisible());
    ASSERT_TRUE(activate(outer));
    for (int i = 0; i < 5; ++i) {
        now += 33;
        send(Qt::Key_Escape, false, false);
        send(Qt::Key_Escape, true, false);
    }
    now += 20;
    send(Qt::Key_Escape, false, false);
    EXPECT_TRUE(outer.isVisible()) << "the held Escape closed the dialog behind";
    EXPECT_TRUE(f.window.isVisible());
}
