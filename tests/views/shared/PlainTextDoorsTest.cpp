// The doors that keep outside text plain: a message box made through
// PlainMessageBox lays none of its texts out as rich text, and every tooltip
// of the application shows its text literally, whatever it comes from. Rich
// text reads every image it names on the main thread (a FIFO waits for a
// writer for good) and hands a clicked link to the desktop.
#include "support/CapturingUrlOpener.h"
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/Theme.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

// The boxes Qt's file panel makes itself, with a file's name in them: a name
// cannot hold a slash, but "&#47;" in markup is one, so a downloaded file's
// name can name any path. The question before the panel deletes a file and
// the warning for a typed name that is not there.
TEST(PlainTextDoorsTest, TheFilePanelsOwnBoxesShowTheFileNameLiterally)
{
    Theme::shared().install();
    Hostile hostile;
    QString named = hostile.fifo;
    named.replace(QLatin1Char('/'), QStringLiteral("&#47;"));
    // Unquoted: the panel reads a typed name in quotes as a list of names.
    const QString name = QStringLiteral("<img src=%1> Planung.m4a").arg(named);
    const QString folder = hostile.dir.path() + QStringLiteral("/Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // What the box showed, read while it waits for an answer; it is then
    // declined (the panel takes a box closed otherwise as a yes).
    const auto boxWhile = [](const std::function<void()>& ask) {
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    shown << (label->textFormat() == Qt::PlainText ? QStringLiteral("plain: ") : QStringLiteral("rich: ")) + label->text();
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->reject();
        });
        ask();
        // Where no box came, the look runs now, while `shown` is still there.
        QApplication::processEvents();
        return shown;
    };
    const std::pair<const char*, std::function<QStringList(QFileDialog*)>> boxes[] {
        {"the question before a delete", [&](QFileDialog* panel) {
             auto* model = panel->findChild<QFileSystemModel*>();
             auto* list = panel->findChild<QAbstractItemView*>(QStringLiteral("listView"));
             EXPECT_TRUE(model && list);
             if (!model || !list)
                 return QStringList();
             const QModelIndex row = model->index(file.fileName());
             EXPECT_TRUE(row.isValid());
             list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
             // As the list's context menu offers it for a file the user may delete.
             auto* remove = panel->findChild<QAction*>(QStringLiteral("qt_delete_action"));
             EXPECT_TRUE(remove);
             if (!remove)
                 return QStringList();
             remove->setEnabled(true);
             return boxWhile([&] { remove->trigger(); });
         }},
        {"a typed name that is not there", [&](QFileDialog* panel) {
             auto* typed = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             EXPECT_TRUE(typed);
             if (!typed)
                 return QStringList();
             typed->setText(QStringLiteral("Kopie ") + name);
             return boxWhile([&] { QTest::keyClick(typed, Qt::Key_Return); });
         }},
    };
    for (const auto& [what, ask] : boxes) {
        SCOPED_TRACE(what);
        QFileDialog* panel = FileDialogs::make(nullptr, QStringLiteral("Audio importieren"), folder);
        panel->setOption(QFileDialog::DontUseNativeDialog);
        panel->setFileMode(QFileDialog::ExistingFile);
        auto* model = panel->findChild<QFileSystemModel*>();
        ASSERT_TRUE(model);
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        panel->show();
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
        const QStringList shown = ask(panel);
        ASSERT_FALSE(shown.isEmpty()) << "no box came";
        EXPECT_TRUE(shown.filter(QStringLiteral("<img")).size() == 1) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(shown.filter(QStringLiteral("rich: ")).isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        delete panel;
    }
    EXPECT_TRUE(QFile::exists(file.fileName())) << "the declined question deleted nothing";
    EXPECT_FALSE(hostile.trap.fired()) << "a box of the file panel opened the image the file's name names";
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
        {"a table's header", [&] {
             QStandardItemModel table(1, 1);
             table.setHeaderData(0, Qt::Horizontal, hostile.text, Qt::ToolTipRole);
             QTableView view;
             view.setModel(&table);
             view.resize(300, 200);
             view.show();
             QApplication::processEvents();
             QHeaderView* header = view.horizontalHeader();
             restOn(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
             return shownTip();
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
