#pragma once

#include <QObject>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QModelIndex;

class QKeyEvent;
class QKeySequence;
class QShortcut;
class QWidget;

// A plain key that the control holding the keyboard uses goes to that
// control, never to a window-wide shortcut of the same key: Space and Return
// press the focused button or tab, the arrows move in the focused list, and
// only elsewhere does Space play the audio or Return close the sheet.
namespace FocusedControlKeys {
// Once for the application (the shortcuts below do it too).
void install();
// A shortcut of the window (or of `parent` and its children) that yields so.
QShortcut* shortcut(const QKeySequence& key, QWidget* parent, Qt::ShortcutContext context = Qt::WindowShortcut);
// Whether `focus` does something with the key itself.
bool usesKey(const QWidget& focus, const QKeyEvent& key);
// The property of a button left out of the Tab chain because a key does the
// same where the keyboard already is (Escape closes the sheet, Escape in a
// search field clears it): that key, in words, for whoever checks that
// every button has a key.
inline constexpr const char* equivalentKey = "keyboardEquivalent";
// The property of a control that is no button but is pressed as one (a drop
// zone a click opens, a card a click chooses): Space and Return are its own.
inline constexpr const char* pressedAsButton = "pressedAsButton";
// Makes `control` such a control, for as long as it lives: a Tab stop whose
// Return or Enter calls `press` as the key goes down and whose Space calls it
// as the key comes up, as Qt's buttons do, so that a held Space's repeats
// never reach what the press opened. A held key presses once, and its
// repeats stay with the control. The control draws its own ring.
void pressAsButton(QWidget* control, std::function<void()> press);
}

// Return and the keypad's Enter press a focused kit button as Space does. Qt
// gives those keys to QPushButton alone; the kit's buttons would otherwise let
// them through to the dialog, which presses its default button instead, or
// take only Space, which a keyboard user does not expect of a button.
class ReturnKeyClick : public QObject {
    Q_OBJECT
public:
    // Lives as long as the button.
    static void install(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReturnKeyClick(QAbstractButton* button);
};

// A list whose rows each do one thing (play, choose, mark) does it by keyboard
// too: the list joins the Tab chain, the arrows move its current row (ringed
// by the row's delegate), Return, Enter and Space do the current row's thing,
// and typed letters and digits go on to the window, whose keys they may be,
// instead of searching the list.
namespace RowKeys {
// Lives as long as the list.
void install(QAbstractItemView* list, std::function<void(const QModelIndex&)> press);
}
