/*
 * A line edit that keeps plain Return, Enter and Escape to itself and reports them as signals.
 * Such a key passes twice: event() claims it as a shortcut override, then keyPressEvent turns it
 * into submitted or escaped. Focus changes are reported after the base class has handled them.
 */
#include "views/shared/SearchField.h"

#include "views/shared/Theme.h"

#include <QKeyEvent>

namespace {
// Keypad Enter carries KeypadModifier, so that one is ignored; Shift+Return or Ctrl+Return is not
// the field's own.
bool isOwnKey(const QKeyEvent* e)
{
    const int key = e->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
}

SearchField::SearchField(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setFrame(false);
    setFont(Theme::font(13));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
}

bool SearchField::event(QEvent* event)
{
    // Claim the keys before window shortcuts (the sheet's Escape) see them.
    if (event->type() == QEvent::ShortcutOverride && isOwnKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent* event)
{
    if (!isOwnKey(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Accepting stops the key from travelling on to the parent. QLineEdit does not see it either,
    // so returnPressed is not emitted.
    event->accept();
    if (event->key() == Qt::Key_Escape)
        emit escaped();
    else
        emit submitted();
}

void SearchField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit focusChanged(true);
}

void SearchField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false);
}
