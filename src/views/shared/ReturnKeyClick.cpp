/*
 * Settles whether a plain key goes to the focused control or to a shortcut or default button. A
 * filter on the application claims the ShortcutOverride events that usesKey grants to a widget,
 * and turns Return into a press on buttons and fixed-choice combo boxes. Further filters sit on
 * single controls, put there by pressAsButton, ReturnKeyClick::install and RowKeys::install; they
 * run after the application's. The filters ignore the keypad modifier and act once for a held key.
 */
#include "views/shared/ReturnKeyClick.h"

#include "views/shared/HeldKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>

namespace {
bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }
bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool isPaging(int key)
{
    return key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

// Seen by the application before any shortcut is matched: a ShortcutOverride
// accepted by the focused control sends the key to it as a plain key press.
// And Return presses any focused button, Qt's own ones too (a tool button,
// a check box), as ReturnKeyClick does for the kit's.
class ShortcutYield : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application filter is shown the events of objects that are no widgets too, such as
        // the QWindow a key reaches first; these must pass before the casts below.
        if (!watched->isWidgetType() || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress) {
            // Return on a list to choose from opens it, as Space does: it is
            // no press of the dialog's default button.
            if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->hasFocus() && !combo->isEditable()
                && combo->isEnabled() && isReturn(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // Repeats open nothing but are swallowed all the same, or a held Return would go
                // on to the dialog.
                if (!key->isAutoRepeat())
                    combo->showPopup();
                key->accept();
                return true;
            }
            // An ignored key press climbs to the parent widgets and passes here for each of them;
            // hasFocus keeps the press to the button it was typed on.
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (!button || !button->hasFocus() || !button->isEnabled() || !isReturn(key->key())
                || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
                return false;
            if (!key->isAutoRepeat())
                button->click();
            key->accept();
            return true;
        }
        // Space on a focused button is claimed, so a window's Space shortcut stays silent;
        // Ctrl+Space is not, and can still match a shortcut.
        if (!FocusedControlKeys::usesKey(*widget, *key))
            return false;
        key->accept();
        return true;
    }
};

QPointer<ShortcutYield>& yield()
{
    // Turns null when the application deletes the filter, so install() never takes a dead filter
    // for a live one.
    static QPointer<ShortcutYield> installed;
    return installed;
}
}

void FocusedControlKeys::install()
{
    if (yield() || !qApp)
        return;
    yield() = new ShortcutYield(qApp);
    qApp->installEventFilter(yield());
    // Seen before the yield: a held key's repeats never reach it elsewhere.
    HeldKeys::install();
}

QShortcut* FocusedControlKeys::shortcut(const QKeySequence& key, QWidget* parent, Qt::ShortcutContext context)
{
    install();
    auto* s = new QShortcut(key, parent);
    s->setContext(context);
    return s;
}

bool FocusedControlKeys::usesKey(const QWidget& focus, const QKeyEvent& key)
{
    // The keypad's Enter carries KeypadModifier and still counts as plain; Shift+Return does not.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !focus.isEnabled())
        return false;
    const int k = key.key();
    // The first matching type decides. Buttons claim the arrows because Qt moves the focus between
    // neighbouring buttons with them.
    if (qobject_cast<const QAbstractButton*>(&focus))
        return k == Qt::Key_Space || isReturn(k) || isArrow(k);
    if (focus.property(pressedAsButton).toBool())
        return k == Qt::Key_Space || isReturn(k);
    if (qobject_cast<const QAbstractItemView*>(&focus))
        return k == Qt::Key_Space || isReturn(k) || isArrow(k) || isPaging(k);
    // An editable combo box keeps Space, which may be typed text, but does not claim Return.
    if (const auto* combo = qobject_cast<const QComboBox*>(&focus))
        return k == Qt::Key_Space || isArrow(k) || isPaging(k) || (isReturn(k) && !combo->isEditable());
    if (qobject_cast<const QAbstractSlider*>(&focus) || qobject_cast<const QAbstractSpinBox*>(&focus))
        return isArrow(k) || isPaging(k);
    // A read-only text claims nothing here, so Space over it can still reach a window's shortcut.
    const auto* plain = qobject_cast<const QPlainTextEdit*>(&focus);
    const auto* rich = qobject_cast<const QTextEdit*>(&focus);
    if ((plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly()))
        return k == Qt::Key_Space || isReturn(k) || isArrow(k) || isPaging(k);
    // No refusal: the widget still receives the ShortcutOverride and may accept it itself, as a
    // QLineEdit does for typed characters.
    return false;
}

namespace {
class ButtonKeys : public QObject {
public:
    ButtonKeys(QWidget* control, std::function<void()> press)
        : QObject(control)
        , press_(std::move(press))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool space = key->key() == Qt::Key_Space;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || (!space && !isReturn(key->key())))
            return false;
        // Return acts on its press, Space on its release. A held Space sends a press, then
        // repeats, then one release that is no repeat: only that last event calls press_. The rest
        // is swallowed below.
        if (!key->isAutoRepeat() && (space ? event->type() == QEvent::KeyRelease : event->type() == QEvent::KeyPress))
            press_();
        return true;
    }

private:
    std::function<void()> press_;
};
}

void FocusedControlKeys::pressAsButton(QWidget* control, std::function<void()> press)
{
    install();
    control->setFocusPolicy(Qt::TabFocus);
    // usesKey reads this property; without it a window's Space or Return shortcut would win over
    // the control.
    control->setProperty(pressedAsButton, true);
    control->installEventFilter(new ButtonKeys(control, std::move(press)));
}

ReturnKeyClick::ReturnKeyClick(QAbstractButton* button)
    : QObject(button)
{
}

void ReturnKeyClick::install(QAbstractButton* button) { button->installEventFilter(new ReturnKeyClick(button)); }

// Once the application's filter is installed, it consumes a focused button's Return before this
// one sees it, so the two never click twice for one key.
bool ReturnKeyClick::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // The cast holds because install() puts this filter on buttons only.
    auto* button = static_cast<QAbstractButton*>(watched);
    if (!button->isEnabled())
        return false;
    // A held key presses once, as Space does.
    if (!key->isAutoRepeat())
        button->click();
    // Qt stops passing a key press to the parents only when it is both handled and accepted, so
    // the dialog's default button stays unpressed.
    key->accept();
    return true;
}

namespace {
class RowKeyFilter : public QObject {
public:
    RowKeyFilter(QAbstractItemView* list, std::function<void(const QModelIndex&)> press)
        : QObject(list)
        , list_(list)
        , press_(std::move(press))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only a key typed on the list itself: one an open edit field let
        // pass (its Return, which closes it) is not a press on the row.
        if (event->type() != QEvent::KeyPress || !list_->hasFocus())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && (isReturn(key->key()) || key->key() == Qt::Key_Space)) {
            const QModelIndex row = list_->currentIndex();
            // With no current row, or a disabled one, nothing is pressed, yet the key is still
            // consumed.
            if (!key->isAutoRepeat() && row.isValid() && (row.flags() & Qt::ItemIsEnabled))
                press_(row);
            key->accept();
            return true;
        }
        // Not a search in the list: handed on to the widgets around it.
        const QString text = key->text();
        // Shift+A has the text "A" and goes on; Ctrl+A stays with the list, and so does Down,
        // which has no text and moves the current row.
        if (!text.isEmpty() && text.at(0).isPrint() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Returning true keeps the key from the list, while ignoring it makes Qt offer it to
            // the parent widget next.
            key->ignore();
            return true;
        }
        return false;
    }

private:
    QAbstractItemView* list_;
    std::function<void(const QModelIndex&)> press_;
};
}

void RowKeys::install(QAbstractItemView* list, std::function<void(const QModelIndex&)> press)
{
    // Reached by Tab but not by a click, so clicking a row leaves the keyboard where it was.
    list->setFocusPolicy(Qt::TabFocus);
    list->installEventFilter(new RowKeyFilter(list, std::move(press)));
}
