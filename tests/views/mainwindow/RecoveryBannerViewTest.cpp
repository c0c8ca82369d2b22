/*
 * Drives the banner that offers recordings left behind by an earlier run, against real files in
 * the data folder and a hand-set clock. Fake WAV files must be on disk before an AppState is
 * built, because the tests wait for its recovery service to list them before any view is made. Up
 * to three finds are expected as plain rows, four as a closed group with one button to discard
 * them all. The tests then act by mouse or button and compare three things: what the banner shows,
 * what the application state holds and which files remain.
 */
#include "app/AppState.h"
#include "platform/Paths.h"
#include "platform/audio/WavWriter.h"
#include "services/audio/RecoveryService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/mainwindow/RecoveryBannerView.h"
#include "views/mainwindow/RecoveryRowDelegate.h"
#include "views/shared/KitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A recording the recorder left behind, modified `hoursAgo` before the clock's now.
QString leftBehind(const QString& name, const QDateTime& modified)
{
    Paths::ensurePrivateDir(Paths::dataDir());
    const QString path = Paths::dataDir() + QStringLiteral("/temp_recording_") + name + QStringLiteral(".wav");
    // 1.5 MiB, that is 1572864 bytes. The header announces 1572820 of them as audio, the size less
    // its own 44 bytes, and resize() then stretches the file to match, so header and length agree
    // without any samples being written.
    const qint64 size = 3 * 1048576 / 2;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(WavWriter::header(1, 44100, quint32(size - 44)));
    f.resize(size);
    f.close();
    // Opened a second time so that the buffered header is already on disk: a write flushed after
    // setFileTime() would replace the chosen time with the present one. Without Truncate the
    // content stays.
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(modified, QFileDevice::FileModificationTime);
    return path;
}

// The member order matters: destruction runs backwards, so the window goes before the state it
// refers to, and the clock outlives both and its own scope.
struct Rig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindowView> view;

    // The application starts with `count` recordings left behind.
    void start(int count)
    {
        // Each file is ten minutes older than the one before: r0 at 16:30, r1 at 16:20, r2 at
        // 16:10. All fall on 2026-03-12, the date the save sheet's title is checked for.
        for (int i = 0; i < count; ++i)
            leftBehind(QStringLiteral("r%1").arg(i), QDateTime(QDate(2026, 3, 12), QTime(16, 30)).addSecs(-600 * i));
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        // The count must match exactly, so a listed file beyond `count` fails the start just as a
        // missing one does.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->recoveryService().recoverableOrphans().size() == count; }));
        view = std::make_unique<MainWindowView>(*state);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    template <class T = QWidget>
    T* find(const char* name) const
    {
        T* w = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void clickRow(int row, RecoveryRowDelegate::Action action) const
    {
        // The row's buttons are not looked up as widgets; their place is computed from the row's
        // rectangle. That rectangle is in viewport coordinates, so the click has to go to the
        // viewport and not to the list itself.
        auto* rows = find<QListView>("recoveryRows");
        const QRect r = RecoveryRowDelegate::buttonRect(rows->visualRect(rows->model()->index(row, 0)), action);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, r.center());
    }
};
}

TEST(RecoveryBannerViewTest, ThreeRowsRestoreIntoTheSaveSheet)
{
    Rig rig;
    rig.start(3);
    auto* banner = rig.find("recoveryBanner");
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(rig.find("recoveryGroupHeader")->isVisible()) << "three still show as rows";
    EXPECT_FALSE(rig.find("discardAllRow")->isVisible());
    auto* rows = rig.find<QListView>("recoveryRows");
    EXPECT_EQ(rows->model()->rowCount(), 3);
    EXPECT_EQ(rows->height(), 3 * RecoveryRowDelegate::rowHeight());

    // "Verwerfen" asks; "Behalten" keeps the file and the row.
    rig.clickRow(1, RecoveryRowDelegate::Action::discard);
    // The question is open while the click has already returned, so the test can find the box and
    // answer it itself.
    auto* box = rig.view->window()->findChild<QMessageBox*>(QStringLiteral("discardOrphanConfirm"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Aufnahme verwerfen?"));
    box->findChild<QAbstractButton*>(QStringLiteral("keepButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(rows->model()->rowCount(), 3);

    // Noted before the click, since restoring takes the entry out of the list and another would
    // then be first.
    const QString wav = rig.state->recoveryService().recoverableOrphans().first().url;
    rig.clickRow(0, RecoveryRowDelegate::Action::recover);
    QApplication::processEvents();
    EXPECT_TRUE(rig.state->showReviewSheet());
    auto* sheet = rig.view->findChild<QDialog*>(QStringLiteral("saveSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(),
        QStringLiteral("2026-03-12 - Wiederhergestellte Aufnahme"));
    EXPECT_EQ(rig.state->pendingWavURL(), wav);
    EXPECT_EQ(rows->model()->rowCount(), 2);
    EXPECT_TRUE(QFile::exists(wav)) << "the file stays where it is";
}

TEST(RecoveryBannerViewTest, FourFoldIntoAGroupThatDiscardsAllAfterOneQuestion)
{
    Rig rig;
    // Sixteen days old by the rig's clock and written before the start, so the search can meet it.
    // The start still waits for exactly four, which holds only if this one is not offered.
    leftBehind(QStringLiteral("old"), rig.clock.now().addDays(-16));
    rig.start(4);
    EXPECT_TRUE(rig.find("recoveryGroupHeader")->isVisible());
    EXPECT_EQ(rig.find<KitLabel>("recoveryGroupLabel")->text(), QStringLiteral("4 ungespeicherte Aufnahmen gefunden"));
    EXPECT_FALSE(rig.find("recoveryRows")->isVisible()) << "the group starts closed";

    QTest::mouseClick(rig.find("recoveryGroupHeader"), Qt::LeftButton);
    EXPECT_TRUE(rig.find("recoveryRows")->isVisible());
    auto* discardAll = rig.find<QAbstractButton>("discardAllButton");
    EXPECT_TRUE(discardAll->isVisible());
    EXPECT_EQ(discardAll->text(), QStringLiteral("Alle verwerfen (4)"));
    EXPECT_TRUE(ScreenShots::clippedTexts(rig.find("recoveryBanner")).isEmpty());

    discardAll->click();
    auto* box = rig.view->window()->findChild<QMessageBox*>(QStringLiteral("discardAllConfirm"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), QStringLiteral("Alle 4 nicht-gespeicherten Aufnahmen werden gelöscht."));
    box->findChild<QAbstractButton*>(QStringLiteral("discardAllConfirmButton"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(rig.find("recoveryBanner")->isVisible()) << "nothing left: the banner takes no room";
    // Discarding all removes just the four that were offered; the old file, never listed, is still
    // on disk.
    EXPECT_EQ(QDir(Paths::dataDir()).entryList({QStringLiteral("temp_recording_*.wav")}, QDir::Files),
        QStringList({QStringLiteral("temp_recording_old.wav")}));
}

TEST(RecoveryBannerViewTest, TheBannerIsLookedAt)
{
    ManualClock clock;
    ManualClock::Scope scope {clock};
    for (int i = 0; i < 5; ++i)
        leftBehind(QStringLiteral("shot%1").arg(i), clock.now().addSecs(-3600 * (i + 1)));
    AppState state(std::make_unique<IdleRecorder>());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.recoveryService().recoverableOrphans().size() == 5; }));
    // A copy of the list, so that positions 0 to 2 keep naming the same recordings below while
    // discard() shrinks the service's own list from five to two.
    const auto orphans = state.recoveryService().recoverableOrphans();
    ScreenShots::render(QStringLiteral("recovery-banner-group"), [&]() -> QWidget* {
        auto* banner = new RecoveryBannerView(state, state.recoveryService());
        // The group starts closed, so it is opened for the picture to show its rows.
        QTest::mouseClick(banner->findChild<QWidget*>(QStringLiteral("recoveryGroupHeader")), Qt::LeftButton);
        return banner;
    }, QSize(1000, 400));
    // Down to two: plain rows.
    for (int i = 0; i < 3; ++i)
        state.recoveryService().discard(orphans.at(i));
    // The height is exactly two rows, so a banner needing more room than its rows would show up as
    // clipped text.
    const QStringList clipped = ScreenShots::renderChecked(QStringLiteral("recovery-banner-rows"), [&]() -> QWidget* {
        return new RecoveryBannerView(state, state.recoveryService());
    }, QSize(1000, 2 * RecoveryRowDelegate::rowHeight())).clipped;
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
}
