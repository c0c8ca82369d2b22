/*
 * Drives VoiceMemoPickerSheet through its widgets, looked up by object name, against real audio
 * files in a folder under the test home. The folder path goes into UserDefaults before a sheet is
 * built, and a listing off the main thread then fills the rows. Most checks therefore wait for the
 * listing to end, while the last test looks at the sheet before that. The factories that build
 * sheets also serve the screenshot helper, so one test creates several independent sheets.
 */
#include "core/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "support/AudioTestUtil.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "presentation/VoiceMemoListModel.h"
#include "views/recorder/VoiceMemoPickerSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Gives the files fixed ages of one minute, one day and 40 days, so sorting newest first yields
// rows 0, 1 and 2 in the order written here.
QString memoFolder()
{
    const QString folder = AudioTestUtil::home(QStringLiteral("Sprachmemos Export"));
    const QDateTime now = QDateTime::currentDateTime();
    struct File {
        const char* name;
        qint64 ageSeconds;
    };
    for (const File& f : {File {"Standup_Team_Nord.m4a", 60}, File {"Kundentermin Müller GmbH.m4a", 86400},
             File {"2026-03-04T10_15_00.m4a", 40 * 86400}}) {
        const QString path = AudioTestUtil::makeAudio(folder + QLatin1Char('/') + QString::fromUtf8(f.name),
            QStringLiteral("sine=frequency=440:duration=2"));
        // A file must be open for setFileTime to work. ReadWrite keeps the audio just made,
        // whereas WriteOnly alone would truncate it.
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(now.addSecs(-f.ageSeconds), QFileDevice::FileModificationTime);
    }
    return folder;
}

QWidget* currentContent(QWidget* sheet)
{
    // Takes the first stacked widget found below the sheet and needs one to exist, as the pointer
    // is not checked.
    return sheet->findChild<QStackedWidget*>()->currentWidget();
}

// The listing is over: neither the loading view nor, under the rows found, the line that more may come.
bool settled(QWidget* sheet)
{
    // Both conditions are polled together, because the list page can already be current while the
    // scan line is still visible. isVisible is also false for children of a window not yet shown,
    // so the sheet has to be shown before this is called.
    return TestEnvironment::waitUntil([&] {
        return currentContent(sheet)->objectName() != QLatin1String("loadingView")
            && !sheet->findChild<QWidget*>(QStringLiteral("scanRunning"))->isVisible();
    }, 60000);
}

QWidget* rendered(QWidget* sheet)
{
    // The listing runs off the main thread: a screenshot waits for it.
    sheet->resize(480, 520);
    sheet->show();
    settled(sheet);
    return sheet;
}
}

TEST(VoiceMemoPickerSheetTest, TickingRowsImportsThemNewestFirst)
{
    const QString folder = memoFolder();
    // A recording the sync cut off, the oldest: listed last, saying why it
    // has no length.
    {
        QFile cut(folder + QStringLiteral("/Abgebrochen.m4a"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // The length is given because the data starts with NUL bytes, at which a plain C string
        // would end. The literal is split after \x20, since the f of the next part would otherwise
        // be read as another hex digit.
        cut.write(QByteArray("\0\0\0\x20" "ftypM4A ", 12));
        cut.close();
        // Reopened after the close, so that no buffered write can replace the modification time
        // set here. At 90 days it is older than the 40 days of the oldest complete file.
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        cut.setFileTime(QDateTime::currentDateTime().addDays(-90), QFileDevice::FileModificationTime);
    }
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, folder);
    // Declared before the sheets, whose callbacks hold a reference to it. Each import appends one
    // list, so its size counts the imports.
    QList<QStringList> handedOn;
    // Each call builds a new sheet with nothing ticked yet. The sheet has no parent, so whoever
    // receives it must delete it.
    auto make = [&] { return rendered(new VoiceMemoPickerSheet([&](const QStringList& urls) { handedOn << urls; })); };
    ScreenShots::render(QStringLiteral("voice-memos-list"), make, QSize(480, 520));
    // By keyboard: the row the keyboard is on is ringed, and Space ticks it.
    const auto byKeys = [](QWidget& sheet) -> QWidget* {
        sheet.activateWindow();
        // EXPECT is used because the ASSERT macros return without a value, which a lambda
        // returning QWidget* does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
        // Keyboard focus is only drawn by styles that honour it when the window carries this
        // attribute. It is set by hand since no real Tab key was pressed.
        sheet.setAttribute(Qt::WA_KeyboardFocusChange);
        auto* list = sheet.findChild<QListView*>(QStringLiteral("memoList"));
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_EQ(list->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        return &sheet;
    };
    EXPECT_EQ(ScreenShots::renderChecked(QStringLiteral("voice-memos-keyboard"), make, QSize(480, 520), byKeys).clipped, QStringList());

    std::unique_ptr<QWidget> sheet(make());
    ASSERT_EQ(currentContent(sheet.get())->objectName(), QStringLiteral("listView"));
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("folderPath"))->text(), QStringLiteral("~/Sprachmemos Export"));
    auto* list = sheet->findChild<QListView*>(QStringLiteral("memoList"));
    auto* import = sheet->findChild<QAbstractButton*>(QStringLiteral("importButton"));
    ASSERT_EQ(list->model()->rowCount(), 4);
    // Row 3 is the cut file, after the recordings aged one minute, one day and 40 days.
    const QModelIndex cut = list->model()->index(3, 0);
    EXPECT_EQ(cut.data().toString(), QStringLiteral("Abgebrochen"));
    EXPECT_EQ(cut.data(VoiceMemoListModel::DurationTextRole).toString(), QString()) << "no 0:00";
    EXPECT_EQ(cut.data(VoiceMemoListModel::DetailRole).toString(),
        QStringLiteral("Die Datei kann nicht gelesen werden: Sie ist beschädigt oder unvollständig."));
    // Row 1 was ticked on another sheet, so this one starts without a selection and with the
    // button disabled.
    EXPECT_FALSE(import->isEnabled());
    EXPECT_EQ(import->text(), QStringLiteral("Sprachmemos importieren"));

    // A click on the duration (trailing edge) of the third row, then on the name of the first.
    const QRect third = list->visualRect(list->model()->index(2, 0));
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // visualRect is in viewport coordinates, so the clicks go to the viewport and not to the list.
    // The older row is ticked first, which lets the order checked below show that the list decides
    // it and not the clicks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(third.right() - 20, third.center().y()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 80, first.center().y()));
    EXPECT_EQ(import->text(), QStringLiteral("2 Sprachmemos importieren"));
    EXPECT_TRUE(import->isEnabled());
    import->click();
    ASSERT_EQ(handedOn.size(), 1);
    EXPECT_EQ(handedOn.first().size(), 2);
    EXPECT_TRUE(handedOn.first().at(0).endsWith(QStringLiteral("Standup_Team_Nord.m4a")));
    EXPECT_TRUE(handedOn.first().at(1).endsWith(QStringLiteral("2026-03-04T10_15_00.m4a")));
    EXPECT_EQ(ScreenShots::clippedTexts(sheet.get()), QStringList());

    // Resetting the folder removes its row and, with nothing else to read, shows the ways in.
    sheet->findChild<QAbstractButton*>(QStringLiteral("resetFolderButton"))->click();
    // The reset can set off another listing, so the page is only checked once that is over.
    ASSERT_TRUE(settled(sheet.get()));
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("folderRow"))->isVisible());
    EXPECT_EQ(currentContent(sheet.get())->objectName(), QStringLiteral("emptyView"));
    EXPECT_EQ(ScreenShots::clippedTexts(sheet.get()), QStringList());
}

TEST(VoiceMemoPickerSheetTest, EmptyAndConsentViews)
{
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, QString());
    auto make = [] { return rendered(new VoiceMemoPickerSheet([](const QStringList&) { })); };
    ScreenShots::render(QStringLiteral("voice-memos-empty"), make, QSize(480, 520));
    {
        // The scope destroys this sheet before the folder for the consent case is created.
        std::unique_ptr<QWidget> sheet(make());
        EXPECT_EQ(currentContent(sheet.get())->objectName(), QStringLiteral("emptyView"));
        EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("folderRow"))->isVisible());
    }

    // The Voice Memos folder exists but was never granted: the consent view, without a Full Disk Access link.
    QDir().mkpath(AudioTestUtil::home(QStringLiteral("Library/Group Containers/group.com.apple.VoiceMemos.shared/Recordings")));
    ScreenShots::render(QStringLiteral("voice-memos-consent"), make, QSize(480, 520));
    std::unique_ptr<QWidget> sheet(make());
    EXPECT_EQ(currentContent(sheet.get())->objectName(), QStringLiteral("consentView"));
    EXPECT_NE(sheet->findChild<QAbstractButton*>(QStringLiteral("grantButton")), nullptr);
}

TEST(VoiceMemoPickerSheetTest, TheListFillsWhileTheFolderIsScanned)
{
    // Enough recordings that the scan is still measuring when the first rows show.
    const QString folder = memoFolder();
    for (int i = 0; i < 40; ++i)
        QFile::copy(folder + QStringLiteral("/Standup_Team_Nord.m4a"), folder + QStringLiteral("/Sprachmemo %1.m4a").arg(i));
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, folder);
    // Set from inside the factory and checked after rendering, so it has to live outside the
    // lambda.
    bool sawRowsWhileScanning = false;
    ScreenShots::render(QStringLiteral("voice-memos-scanning"), [&]() -> QWidget* {
        auto* sheet = new VoiceMemoPickerSheet([](const QStringList&) { });
        sheet->resize(480, 520);
        sheet->show();
        auto* list = sheet->findChild<QListView*>(QStringLiteral("memoList"));
        // Waits for the first row only. Waiting with settled() would last until the scan is over
        // and miss the state wanted here.
        TestEnvironment::waitUntil([&] { return list->isVisible() && list->model()->rowCount() > 0; }, 60000);
        // Accumulated with |=, so a later call of the factory that finds the scan finished does
        // not erase an earlier sighting.
        sawRowsWhileScanning |= sheet->findChild<QWidget*>(QStringLiteral("scanRunning"))->isVisible();
        return sheet;
    }, QSize(480, 520));
    EXPECT_TRUE(sawRowsWhileScanning);
}
