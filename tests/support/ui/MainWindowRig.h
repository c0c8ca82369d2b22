#pragma once

#include "app/AppState.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "views/mainwindow/MainWindowView.h"

#include <QApplication>
#include <QListView>
#include <QTest>

#include <memory>

// The real main window over the shared store, on a clock the test moves.
struct MainWindowRig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    std::unique_ptr<MainWindowView> view;

    void open()
    {
        view = std::make_unique<MainWindowView>(state);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    // The sidebar's section shown in the content column.
    QString shownSection() const
    {
        for (QWidget* w : find("contentColumn")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden())
                return w->property("sidebarSection").toString();
        return QStringLiteral("<none>");
    }
    bool presented(const char* name) const { return find(name)->property("presented").toBool(); }
    // The library chosen with the mouse on its sidebar row.
    void openLibrary() const
    {
        auto* sidebar = find<QListView>("sidebarList");
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(sidebar->model()->index(2, 0)).center());
    }
};
