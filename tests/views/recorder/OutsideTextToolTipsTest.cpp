// A row's tooltip that is outside text (a meeting's title from a calendar, a
// memo's name from the catalogue) is shown literally. Qt lays a tooltip that
// looks like markup out as rich text, and rich text opens every image it
// names on the main thread: a FIFO waits for a writer for good.
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"
#include "views/recorder/MeetingMenuDelegate.h"
#include "views/recorder/VoiceMemoRowDelegate.h"

#include <QApplication>
#include <QHelpEvent>
#include <QListView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

TEST(OutsideTextToolTipsTest, ARowsToolTipOpensNoImageItNames)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/tips-XXXXXX"));
    FifoTrap trap(1000);
    const QString fifo = dir.path() + QStringLiteral("/bild.png");
    ASSERT_TRUE(trap.make(fifo));
    const QString title = QStringLiteral("<b>Planung</b> <img src=\"%1\">").arg(fifo);
    const std::pair<const char*, std::function<QAbstractItemDelegate*(QObject*)>> delegates[] {
        {"meeting menu", [](QObject* parent) { return new MeetingMenuDelegate(parent); }},
        {"voice memos", [](QObject* parent) { return new VoiceMemoRowDelegate(parent); }},
    };
    for (const auto& [what, make] : delegates) {
        SCOPED_TRACE(what);
        QStandardItemModel model;
        auto* item = new QStandardItem(QStringLiteral("Planung"));
        item->setData(title, Qt::ToolTipRole);
        model.appendRow(item);
        QListView view;
        view.setModel(&model);
        view.setItemDelegate(make(&view));
        view.resize(300, 200);
        view.show();
        QApplication::processEvents();
        const QPoint at = view.visualRect(model.index(0, 0)).center();
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        QApplication::processEvents();
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;img"))) << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
    EXPECT_FALSE(trap.fired()) << "a tooltip opened the image its text names";
}
