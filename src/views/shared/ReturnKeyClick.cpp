#include "views/shared/ReturnKeyClick.h"

#include <QAbstractButton>
#include <QKeyEvent>

ReturnKeyClick::ReturnKeyClick(QAbstractButton* button)
    : QObject(button)
{
}

void ReturnKeyClick::install(QAbstractButton* button) { button->installEventFilter(new ReturnKeyClick(button)); }

bool ReturnKeyClick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = static_cast<QAbstractButton*>(watched);
    if (!button->isEnabled())
        return false;
    // A held key presses once, as Space does.
    if (!key->isAutoRepeat())
        button->click();
    key->accept();
    return true;
}
