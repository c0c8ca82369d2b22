// The doors that keep outside text plain: a message box made through
// PlainMessageBox lays none of its texts out as rich text, and every tooltip
// of the application shows its text literally, whatever it comes from. Rich
// text reads every image it names on the main thread (a FIFO waits for a
// writer for good) and hands a clicked link to the desktop.
#include "support/CapturingUrlOpener.h"
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/Theme.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace {
struct Hostile {
    QTemporaryDir dir {TestEnvironment::home() + QStringLiteral("/doors-XXXXXX")};
    FifoTrap trap {1000};
    QString fifo = dir.path() + QStringLiteral("/bild.png");
    QString text = QStringLiteral("<b>Planung</b> <img src=\"%1\"> <a href=\"file://%1\">Anhang</a>").arg(fifo);
    Hostile() { EXPECT_TRUE(trap.make(fifo)); }
};

void restOn(QWidget* widget, const QPoint& at)
{
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
}
}

TEST(PlainTextDoorsTest, EveryTextOfAMessageBoxShowsLiterally)
{
    Hostile hostile;
    CapturingUrlOpener opener;
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The texts given at construction and later, and a label made for the
    // informative text once and reused.
    PlainMessageBox box(QMessageBox::Warning, hostile.text, hostile.text, QMessageBox::Ok, &window);
    box.setInformativeText(QStringLiteral("Erster Fehler"));
    box.setInformativeText(hostile.text);
    box.setDetailedText(hostile.text);
    box.open();
    QApplication::processEvents();
    EXPECT_EQ(box.text(), hostile.text);
    EXPECT_EQ(box.informativeText(), hostile.text);
    int labels = 0;
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<img")))
            continue;
        ++labels;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        EXPECT_FALSE(label->openExternalLinks()) << label->objectName().toStdString();
        EXPECT_GT(label->sizeHint().width(), 0);
    }
    EXPECT_EQ(labels, 2) << "the main and the informative label";
    // A click where the link would stand opens nothing.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        QTest::mouseClick(informative, Qt::LeftButton, {}, informative->rect().center());
    // Dropped and given again: the new label is as plain.
    box.setInformativeText(QString());
    EXPECT_EQ(box.informativeText(), QString());
    box.setInformativeText(hostile.text);
    QApplication::processEvents();
    EXPECT_EQ(box.informativeText(), hostile.text);
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("<img")))
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    box.close();
    EXPECT_TRUE(opener.opened.isEmpty());
    // As the account's alert shows a backend's failure.
    EXPECT_EQ(ScreenShots::render(QStringLiteral("plain-message-box"), [&] {
        auto* alert = new PlainMessageBox(QMessageBox::NoIcon, QStringLiteral("Fehler beim Öffnen des Checkouts"),
            QStringLiteral("Fehler beim Öffnen des Checkouts"), QMessageBox::Ok);
        alert->setInformativeText(QStringLiteral("Der Server antwortete: ") + hostile.text);
        return alert;
    }).size(), 4);
    EXPECT_FALSE(hostile.trap.fired()) << "a message box opened the image its text names";
}

// Each place a tooltip comes from, laid out by Qt's own handling unless the
// application's tooltips take it: a row of a list with Qt's delegate (a
// combo box's popup among them), a widget, a menu's action and a tab.
TEST(PlainTextDoorsTest, EveryToolTipShowsItsTextLiterally)
{
    Theme::installPlainToolTips();
    Hostile hostile;
    EXPECT_EQ(QStringLiteral("Schließen (Esc)"), [] {
        QPushButton close(QStringLiteral("x"));
        close.setToolTip(QStringLiteral("Schließen (Esc)"));
        close.show();
        restOn(&close, close.rect().center());
        return QToolTip::text();
    }()) << "a plain tooltip stays as it is";
    QToolTip::hideText();

    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("Planung"));
    item->setData(hostile.text, Qt::ToolTipRole);
    model.appendRow(item);
    // Each returns the tooltip shown while its widget still stands.
    const auto shownTip = [] { return QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("<no tooltip>"); };
    const std::pair<const char*, std::function<QString()>> sources[] {
        {"a list's row", [&] {
             QListView view;
             view.setModel(&model);
             view.resize(300, 200);
             view.show();
             QApplication::processEvents();
             restOn(view.viewport(), view.visualRect(model.index(0, 0)).center());
             return shownTip();
         }},
        {"a combo box's list", [&] {
             QComboBox combo;
             combo.setModel(&model);
             combo.show();
             combo.showPopup();
             QApplication::processEvents();
             QAbstractItemView* view = combo.view();
             restOn(view->viewport(), view->visualRect(model.index(0, 0)).center());
             const QString tip = shownTip();
             combo.hidePopup();
             return tip;
         }},
        {"a widget", [&] {
             QPushButton button(QStringLiteral("Planung"));
             button.setToolTip(hostile.text);
             button.show();
             QApplication::processEvents();
             restOn(&button, button.rect().center());
             return shownTip();
         }},
        {"a menu's action", [&] {
             QMenu menu;
             menu.setToolTipsVisible(true);
             menu.addAction(QStringLiteral("Planung"))->setToolTip(hostile.text);
             menu.popup(QPoint(10, 10));
             QApplication::processEvents();
             restOn(&menu, menu.actionGeometry(menu.actions().first()).center());
             return shownTip();
         }},
        {"a tab", [&] {
             QTabBar tabs;
             tabs.setTabToolTip(tabs.addTab(QStringLiteral("Planung")), hostile.text);
             tabs.show();
             QApplication::processEvents();
             restOn(&tabs, tabs.tabRect(0).center());
             return shownTip();
         }},
    };
    for (const auto& [what, rest] : sources) {
        SCOPED_TRACE(what);
        QToolTip::hideText();
        QApplication::processEvents();
        const QString tip = rest();
        EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img"))) << tip.toStdString();
    }
    QToolTip::hideText();
    EXPECT_FALSE(hostile.trap.fired()) << "a tooltip opened the image its text names";
}
