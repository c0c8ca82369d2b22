/*
 * Tests the banner that offers recordings left on disk as temp_recording_*.wav. Each fixture test
 * first writes such files, then lets the service scan for them, and only then builds the model,
 * whose rows are the orphans the scan found. From there a row is either discarded, which deletes
 * its file after a confirmation, or recovered, which hands name and path to a save target and
 * keeps the file. The manual clock supplies the "now" against which most file ages are set. The
 * rules test at the top needs none of this and checks thresholds and German or English texts
 * directly.
 */
#include "platform/Paths.h"
#include "platform/audio/WavWriter.h"
#include "localization/LocalizationService.h"
#include "presentation/RecoveryBannerModel.h"
#include "services/audio/RecoveryService.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {
// A recording the recorder left behind: a WAV header claiming the whole file.
QString leftBehind(const QString& name, const QDateTime& modified, qint64 size = 2 * 1048576)
{
    Paths::ensurePrivateDir(Paths::dataDir());
    const QString path = Paths::dataDir() + QStringLiteral("/temp_recording_") + name + QStringLiteral(".wav");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The header takes 44 bytes, so the data length it claims is the rest: 2097152 - 44 = 2097108
    // for the default size.
    f.write(WavWriter::header(1, 44100, quint32(size - 44)));
    // Growing the file fills it up to the claimed length without writing any samples.
    f.resize(size);
    f.close();
    // The time is set on a freshly opened handle after all content is in place, because a later
    // write would move it again. ReadWrite keeps the content.
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(modified, QFileDevice::FileModificationTime);
    return path;
}

// Each call adds two entries, the name and then the path, so one restored recording gives a list
// of two.
struct SaveSheet : RecoverySaveTarget {
    QStringList calls;
    void presentRecoveredRecording(const QString& name, const QString& wav) override { calls << name << wav; }
};

class RecoveryBannerModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Members are built in this order, so the clock is installed before the service is constructed
    // and removed only after the service is gone.
    ManualClock::Scope scope {clock};
    RecoveryService service;
    SaveSheet sheet;

    void scan()
    {
        bool done = false;
        // Connected before the scan starts, so the signal is caught however early it comes.
        QObject::connect(&service, &RecoveryService::scanFinished, &service, [&] { done = true; });
        service.scan();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    }
    // Reads the directory itself, so it also shows files the model does not offer. Sorting by name
    // keeps comparisons stable.
    QStringList leftOnDisk() const
    {
        return QDir(Paths::dataDir()).entryList({QStringLiteral("temp_recording_*.wav")}, QDir::Files, QDir::Name);
    }
};
}

TEST(RecoveryBannerModelRules, GroupThresholdSizesAndTexts)
{
    EXPECT_FALSE(RecoveryBannerModel::showsGroup(3)) << "three still show as rows";
    EXPECT_TRUE(RecoveryBannerModel::showsGroup(4));
    // The decimal separator of the interface language.
    EXPECT_EQ(RecoveryBannerModel::sizeText(1572864), QStringLiteral("1,5 MB"));
    EXPECT_EQ(RecoveryBannerModel::sizeText(0), QStringLiteral("0,0 MB"));
    // 1572864 / 1048576 = 1.5, so one MB here is 1024 * 1024 bytes, shown with one decimal. Only
    // the separator changes with the language.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(RecoveryBannerModel::sizeText(1572864), QStringLiteral("1.5 MB"));
    // Back to German, which the group texts and the comma in the sizes below depend on.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    EXPECT_EQ(RecoveryBannerModel::groupLabel(4), QStringLiteral("4 ungespeicherte Aufnahmen gefunden"));
    EXPECT_EQ(RecoveryBannerModel::discardAllTitle(12), QStringLiteral("Alle verwerfen (12)"));
    EXPECT_EQ(RecoveryBannerModel::discardAllMessage(5), QStringLiteral("Alle 5 nicht-gespeicherten Aufnahmen werden gelöscht."));

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime at(QDate(2026, 3, 2), QTime(14, 5));
    // Both values stand for an unknown length. NaN needs its own case because it compares unequal
    // to everything, itself included.
    for (double unknown : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        const OrphanRecording o {QUuid::createUuid(), QStringLiteral("/x.wav"), at, 1572864, unknown};
        EXPECT_EQ(RecoveryBannerModel::detailLine(o), QStringLiteral("Unbekannt · 2. März 2026, 14:05 · 1,5 MB"));
    }
    // 754 s = 12 * 60 + 34, and 30 * 1048576 bytes give 30,0 MB.
    const OrphanRecording timed {QUuid::createUuid(), QStringLiteral("/x.wav"), at, 1048576 * 30, 754};
    EXPECT_EQ(RecoveryBannerModel::detailLine(timed), QStringLiteral("12 min 34 s · 2. März 2026, 14:05 · 30,0 MB"));
}

TEST_F(RecoveryBannerModelTest, FourOrphansFoldIntoAGroupAndDiscardAllRemovesExactlyThem)
{
    const QDateTime now = clock.now();
    for (int i = 0; i < 4; ++i)
        leftBehind(QStringLiteral("orphan%1").arg(i), now.addSecs(-3600 * (i + 1)));
    // Sixteen days old: the scan leaves it out, so five files on disk give four rows.
    leftBehind(QStringLiteral("ancient"), now.addDays(-16));
    scan();
    RecoveryBannerModel model(service, sheet);
    // Watches the signals and indexes of the model through every change below and aborts on the
    // first inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(RecoveryBannerModel::showsGroup(model.rowCount()));
    EXPECT_FALSE(model.isExpanded()) << "the group starts closed";
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Nicht gespeicherte Aufnahme gefunden"));
    EXPECT_TRUE(model.index(0).data(RecoveryBannerModel::DetailRole).toString().endsWith(QStringLiteral(" · 2,0 MB")));

    // Opened first, so that the closed state after the confirmation is a real change.
    model.setExpanded(true);
    model.requestMassDiscard();
    EXPECT_TRUE(model.pendingMassDiscard());
    model.cancelMassDiscard();
    EXPECT_EQ(leftOnDisk().size(), 5) << "cancelling deletes nothing";

    model.requestMassDiscard();
    model.confirmMassDiscard();
    EXPECT_FALSE(model.pendingMassDiscard());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.isExpanded());
    // Discard-all deletes the offered files only; the old one, never listed, is still there.
    EXPECT_EQ(leftOnDisk(), QStringList({QStringLiteral("temp_recording_ancient.wav")}));
    EXPECT_TRUE(sheet.calls.isEmpty());
}

TEST_F(RecoveryBannerModelTest, SingleDiscardAsksFirstAndAFileThatStaysStaysListed)
{
    const QDateTime now = clock.now();
    // Ten, twenty and thirty minutes old, which puts "gone" in the middle, at row 1, when sorted
    // by age.
    const QString kept = leftBehind(QStringLiteral("kept"), now.addSecs(-600));
    const QString gone = leftBehind(QStringLiteral("gone"), now.addSecs(-1200));
    const QString stuck = leftBehind(QStringLiteral("stuck"), now.addSecs(-1800));
    scan();
    RecoveryBannerModel model(service, sheet);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);

    model.requestDiscard(1);
    ASSERT_TRUE(model.pendingDiscardOrphan().has_value());
    EXPECT_EQ(model.pendingDiscardOrphan()->url, gone);
    EXPECT_TRUE(QFile::exists(gone)) << "nothing is deleted before the answer";
    model.cancelDiscard();
    EXPECT_FALSE(model.pendingDiscardOrphan().has_value());
    EXPECT_EQ(model.rowCount(), 3);

    model.requestDiscard(1);
    model.confirmDiscard();
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.pendingDiscardOrphan().has_value());

    // A file that cannot be deleted (someone removed it meanwhile) stays
    // offered after discard-all, so the user can try again.
    ASSERT_TRUE(QFile::remove(stuck));
    model.setExpanded(true);
    model.requestMassDiscard();
    model.confirmMassDiscard();
    EXPECT_FALSE(QFile::exists(kept));
    // Of the two rows left, "kept" is deleted and drops out, while the deletion of "stuck" fails
    // and its row remains. The group closes all the same.
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.orphans().first().url, stuck);
    EXPECT_FALSE(model.isExpanded());
}

TEST_F(RecoveryBannerModelTest, RestoringHandsTheFileToTheSaveSheetAndLeavesItInPlace)
{
    // A fixed date, because the title expected below is built from the day the file was last
    // modified.
    const QString wav = leftBehind(QStringLiteral("restore"), QDateTime(QDate(2026, 3, 12), QTime(16, 30)));
    scan();
    RecoveryBannerModel model(service, sheet);
    ASSERT_EQ(model.rowCount(), 1);
    model.recover(0);
    EXPECT_EQ(sheet.calls, QStringList({QStringLiteral("2026-03-12 - Wiederhergestellte Aufnahme"), wav}));
    // The row goes as soon as the recording is handed over, although its file still exists.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(QFile::exists(wav));
}
