/*
 * Picks the key sequences that quit and puts them on an action the window owns; it is returned
 * unconnected, for the caller to wire up.
 */
#include "views/shared/QuitShortcut.h"

#include <QAction>
#include <QWidget>

QList<QKeySequence> QuitShortcut::keys()
{
    const QList<QKeySequence> theme = QKeySequence::keyBindings(QKeySequence::Quit);
    return theme.isEmpty() ? QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::Key_Q)} : theme;
}

QAction* QuitShortcut::addTo(QWidget* window)
{
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("startQuitCommand"));
    action->setShortcuts(keys());
    window->addAction(action);
    return action;
}
