/*
 * Checks the picker that lists voice recordings from a folder and hands the ticked ones to an
 * import callback. The static helpers for labels, sizes, paths and the choice of view are tested
 * with fixed inputs. The last case runs the whole path on real audio files: the folder comes from
 * the settings, a reload lists it in the background, and ticks in the list model drive the import
 * title and the paths handed on. Each reload or folder change has to be waited for before the rows
 * are read.
 */
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "presentation/VoiceMemoPickerViewModel.h"
#include "support/AudioTestUtil.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// Switches the shared language for one scope. The destructor sets German rather than the language
// found before, and the German texts expected in the import test rely on that.
struct Language {
    explicit Language(const char* code) { LocalizationService::shared().setLanguage(QString::fromLatin1(code)); }
    ~Language() { LocalizationService::shared().setLanguage(QStringLiteral("de")); }
};

// Three recordings of a chosen folder: from today, yesterday and ten days ago.
QString memoFolder(const QDateTime& now)
{
    const QString folder = AudioTestUtil::home(QStringLiteral("Exports"));
    struct File {
        const char* name;
        qint64 ageSeconds;
    };
    // Ages are seconds before now: one minute, one day (86400) and ten days (864000). They decide
    // both the list order, newest first, and the date label of each row.
    for (const File& f : {File {"Standup.m4a", 60}, File {"Kundentermin.m4a", 86400}, File {"Workshop.m4a", 10 * 86400}}) {
        const QString path = AudioTestUtil::makeAudio(folder + QLatin1Char('/') + QString::fromLatin1(f.name),
            QStringLiteral("sine=frequency=440:duration=1"));
        QFile file(path);
        // QFile can set a file time only while the file is open; ReadWrite keeps the audio
        // content, where WriteOnly would truncate it.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(now.addSecs(-f.ageSeconds), QFileDevice::FileModificationTime);
    }
    return folder;
}

bool loaded(const VoiceMemoPickerViewModel& vm)
{
    // Each listing probes every file with ffprobe: generous on a busy machine.
    return TestEnvironment::waitUntil([&] { return !vm.isLoading(); }, 60000);
}
}

TEST(VoiceMemoPickerViewModelTest, DateTimeSizeAndPathTexts)
{
    // The current time is passed in, so the labels do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 12, 12), QTime(15, 0));
    struct Case {
        const char* language;
        QDateTime date;
        const char* label;
    };
    const Case cases[] = {
        {"de", QDateTime(QDate(2026, 12, 12), QTime(0, 5)), "Heute"},
        {"de", QDateTime(QDate(2026, 12, 11), QTime(23, 59)), "Gestern"},
        {"en", QDateTime(QDate(2026, 12, 12), QTime(8, 0)), "Today"},
        {"en", QDateTime(QDate(2026, 12, 11), QTime(8, 0)), "Yesterday"},
        {"de", QDateTime(QDate(2026, 3, 4), QTime(8, 0)), "4. März"},
        // Another year still shows day and month only.
        {"de", QDateTime(QDate(2025, 12, 24), QTime(8, 0)), "24. Dez."},
        {"en", QDateTime(QDate(2025, 12, 24), QTime(8, 0)), "Dec 24"},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so the label is built in the case's language before
        // German returns.
        Language language(c.language);
        // Calendar days count, not elapsed hours: 23:59 on the 11th is only about fifteen hours
        // before now and still reads "Gestern".
        EXPECT_EQ(VoiceMemoPickerViewModel::relativeDateLabel(c.date, now),
            QString::fromUtf8(c.label))
            << c.language << " " << c.date.toString().toStdString();
    }
    const QDateTime afternoon(QDate(2026, 12, 12), QTime(14, 5));
    {
        Language german("de");
        EXPECT_EQ(VoiceMemoPickerViewModel::timeString(afternoon), QStringLiteral("14:05"));
    }
    {
        Language english("en");
        // Only the marker is checked, since the character before it can differ between versions of
        // the locale data.
        EXPECT_TRUE(VoiceMemoPickerViewModel::timeString(afternoon).contains(QStringLiteral("PM")));
    }

    // The unit alone is checked, which leaves the digits and their separators to the formatter.
    EXPECT_TRUE(VoiceMemoPickerViewModel::fileSizeText(2500).endsWith(QStringLiteral(" KB")));
    EXPECT_TRUE(VoiceMemoPickerViewModel::fileSizeText(1234567).endsWith(QStringLiteral(" MB")));
    // A gigabyte and more is still written in megabytes.
    EXPECT_TRUE(VoiceMemoPickerViewModel::fileSizeText(3'000'000'000).endsWith(QStringLiteral(" MB")));

    EXPECT_EQ(VoiceMemoPickerViewModel::displayPath(QStringLiteral("/home/anna/Musik/Memos"), QStringLiteral("/home/anna")),
        QStringLiteral("~/Musik/Memos"));
    // A path outside the home folder is shown in full.
    EXPECT_EQ(VoiceMemoPickerViewModel::displayPath(QStringLiteral("/srv/memos"), QStringLiteral("/home/anna")),
        QStringLiteral("/srv/memos"));
}

TEST(VoiceMemoPickerViewModelTest, ContentFollowsLoadingAccessAndRecordings)
{
    using C = VoiceMemoPickerViewModel::Content;
    const auto accessible = VoiceMemoAccessState::accessible(QStringLiteral("/x"));
    struct Case {
        bool loading;
        std::optional<VoiceMemoAccessState> access;
        bool empty;
        C content;
    };
    // Loading wins over everything, even over recordings already listed, and is the one state
    // tested without a known access. After it comes consent; only then does the number of
    // recordings choose between the empty view and the list.
    const Case cases[] = {
        {true, std::nullopt, true, C::loading},
        {true, accessible, false, C::loading},
        {false, VoiceMemoAccessState::needsConsent(), true, C::consent},
        {false, VoiceMemoAccessState::unavailable(), true, C::empty},
        {false, accessible, true, C::empty},
        {false, accessible, false, C::list},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceMemoPickerViewModel::contentFor(c.loading, c.access, c.empty), c.content);
}

TEST(VoiceMemoPickerViewModelTest, TickedRecordingsAreHandedOnInListOrder)
{
    const QString folder = memoFolder(QDateTime::currentDateTime());
    // Stored before the view model exists, which then reports the folder without chooseFolder
    // being called.
    UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, folder);
    // Declared before the view model because the callback holds it by reference and must not
    // outlive it.
    QList<QStringList> handedOn;
    VoiceMemoPickerViewModel vm([&](const QStringList& urls) { handedOn << urls; });
    QAbstractItemModelTester tester(&vm.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(vm.customFolder(), folder);
    vm.reloadMemos();
    ASSERT_TRUE(loaded(vm));
    ASSERT_EQ(vm.content(), VoiceMemoPickerViewModel::Content::list);
    VoiceMemoListModel& model = vm.model();
    ASSERT_EQ(model.rowCount(), 3);
    // The title is the file name without its extension.
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Standup"));
    EXPECT_TRUE(model.index(0).data(VoiceMemoListModel::DetailRole).toString().startsWith(QStringLiteral("Heute · ")));
    EXPECT_TRUE(model.index(1).data(VoiceMemoListModel::DetailRole).toString().startsWith(QStringLiteral("Gestern · ")));
    const QString dated = model.index(2).data(VoiceMemoListModel::DetailRole).toString();
    EXPECT_FALSE(dated.startsWith(QStringLiteral("Heute")) || dated.startsWith(QStringLiteral("Gestern"))) << dated.toStdString();
    // The generated tone lasts one second, which the row shows as minutes and seconds.
    EXPECT_EQ(model.index(0).data(VoiceMemoListModel::DurationTextRole).toString(), QStringLiteral("0:01"));

    EXPECT_EQ(vm.importTitle(), QStringLiteral("Sprachmemos importieren"));
    EXPECT_FALSE(vm.canImport());
    // With nothing ticked this must not reach the callback, not even with an empty list.
    vm.importSelection();
    EXPECT_TRUE(handedOn.isEmpty());

    // Third, then first: handed on in the list's order.
    model.toggle(2);
    EXPECT_EQ(vm.importTitle(), QStringLiteral("1 Sprachmemo importieren"));
    // Ticks through the model's check state role, the way a view would; it counts towards the same
    // selection as toggle().
    model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(vm.importTitle(), QStringLiteral("2 Sprachmemos importieren"));
    vm.importSelection();
    // One call carries both paths together, rather than one call for each recording.
    ASSERT_EQ(handedOn.size(), 1);
    EXPECT_EQ(handedOn.first(),
        (QStringList {model.index(0).data(VoiceMemoListModel::UrlRole).toString(),
            model.index(2).data(VoiceMemoListModel::UrlRole).toString()}));
    EXPECT_EQ(vm.importTitle(), QStringLiteral("2 Sprachmemos importieren")) << "the selection stays";

    // A second tap unticks.
    model.toggle(2);
    EXPECT_EQ(model.index(2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // Resetting the folder keeps the key, empty; with no Voice Memos folder the empty view shows.
    vm.resetFolder();
    ASSERT_TRUE(loaded(vm));
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::voiceMemosCustomFolderPath), std::optional<QString>(QString()));
    EXPECT_EQ(vm.content(), VoiceMemoPickerViewModel::Content::empty);
    EXPECT_FALSE(vm.canImport());

    // Choosing it again lists new ids; a tick made before a reload follows its file.
    vm.chooseFolder(folder);
    ASSERT_TRUE(loaded(vm));
    model.toggle(1);
    vm.reloadMemos();
    ASSERT_TRUE(loaded(vm));
    // The reload lists the files afresh, yet the tick is found again on the same recording.
    EXPECT_EQ(model.index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Just one is counted: the tick on the first row, made before the folder was reset, has not
    // come back with the folder.
    EXPECT_EQ(vm.importTitle(), QStringLiteral("1 Sprachmemo importieren"));
}
