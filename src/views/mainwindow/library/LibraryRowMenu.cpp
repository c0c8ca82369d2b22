/*
 * Turns the given entries into menu actions, in their order, and reports a triggered one to the
 * callback by its kind.
 */
#include "views/mainwindow/library/LibraryRowMenu.h"

#include "views/shared/SymbolIcon.h"

LibraryRowMenu::LibraryRowMenu(const QList<LibraryRowMenuEntry>& entries, std::function<void(LibraryRowMenuEntry::Kind)> chosen,
    QWidget* parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("libraryRowMenu"));
    // A disabled entry says why when the pointer rests on it.
    setToolTipsVisible(true);
    for (const LibraryRowMenuEntry& e : entries) {
        if (e.separatorBefore)
            addSeparator();
        QAction* action = addAction(SymbolIcon::icon(e.symbol), e.title);
        action->setObjectName(e.name);
        action->setEnabled(e.enabled);
        // Only an entry that names a gated action carries the gate's property.
        if (e.action)
            action->setProperty(MeetingActionGate::entryProperty, int(*e.action));
        if (!e.toolTip.isEmpty())
            action->setToolTip(e.toolTip);
        // The kind is copied, because `e` refers to a list element that need not outlive the
        // constructor.
        connect(action, &QAction::triggered, this, [chosen, kind = e.kind] { chosen(kind); });
    }
}
