// A row's tooltip that is outside text (a meeting's title from a calendar, a
// memo's name from the catalogue, a sound device's name) is shown literally. Qt lays a tooltip that
// looks like markup out as rich text, and rich text opens every image it
// names on the main thread: a FIFO waits for a writer for good.
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"
#include "views/recorder/MeetingMenuDelegate.h"
#include "views/recorder/VoiceMemoRowDelegate.h"
#include "views/shared/Theme.h"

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
    // Our delegates, and a list whose delegate is not ours (the device menu's).
    const std::pair<const char*, std::function<void(QListView&)>> views[] {
        {"meeting menu", [](QListView& view) { view.setItemDelegate(new MeetingMenuDelegate(&view)); }},
        {"voice memos", [](QListView& view) { view.setItemDelegate(new VoiceMemoRowDelegate(&view)); }},
        {"a combo box's list", [](QListView& view) { Theme::plainItemToolTips(&view); }},
    };
    for (const auto& [what, prepare] : views) {
        SCOPED_TRACE(what);
        QStandardItemModel model;
        auto* item = new QStandardItem(QStringLiteral("Planung"));
        item->setData(title, Qt::ToolTipRole);
        model.appendRow(item);
        QListView view;
        view.setModel(&model);
        prepare(view);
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
