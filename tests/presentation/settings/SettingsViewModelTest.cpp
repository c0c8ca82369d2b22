// The settings screen's state without a display: what it shows while keys are
// absent, that looking writes nothing, the size estimate, the dump with its
// outcome, the log and folder actions.
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "presentation/settings/SettingsViewModel.h"
#include "support/CapturingUrlOpener.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Returns the raw bytes of the settings file, so two calls can be compared for an exact match. A
// file that cannot be opened gives a marker text instead of an empty array, which keeps "no file"
// apart from "an empty file": creating an empty settings file would already count as a write.
QByteArray settingsBytes()
{
    QFile f(Paths::settingsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}
}

TEST(SettingsViewModelTest, EmptySettingsShowTheDefaultsAndReadingWritesNothing)
{
    // Flushes pending writes first, so that the bytes read next are a settled baseline. Without
    // it, an earlier write reaching the disk later would look as if the view model had caused it.
    UserDefaults::standard().sync();
    const QByteArray before = settingsBytes();
    SettingsViewModel m;
    EXPECT_EQ(m.selectedTab(), SettingsViewModel::SettingsTab::konto);
    EXPECT_EQ(m.defaultLanguage(), QStringLiteral("de"));
    EXPECT_TRUE(m.autoSummaryEnabled());
    EXPECT_TRUE(m.reviewSheetEnabled());
    EXPECT_TRUE(m.profileAutoUpdateEnabled());
    EXPECT_EQ(m.exportFormat(), QStringLiteral("markdown"));
    EXPECT_TRUE(m.useObsidian());
    EXPECT_TRUE(m.obsidianVaultPath().isEmpty());
    EXPECT_TRUE(m.vaultName().isEmpty());
    EXPECT_TRUE(m.showsVaultNotice());
    EXPECT_TRUE(m.defaultRecordingFolder().isEmpty());
    EXPECT_EQ(m.audioChannels(), 2);
    EXPECT_EQ(m.audioBitrate(), QStringLiteral("64k"));
    EXPECT_EQ(m.audioQualityInfo(), QStringLiteral("~28 MB pro Stunde · Stereo · 64 kbps"));
    EXPECT_TRUE(m.debugEnabled());
    EXPECT_TRUE(m.debugDumpFolderPath().isEmpty());
    EXPECT_EQ(m.colorSchemePreference(), QStringLiteral("system"));
    EXPECT_EQ(m.languageSelection(), QStringLiteral("system"));
    EXPECT_FALSE(m.soundEffectsEnabled());
    // Walking through the tabs must leave the store alone as well: the selected tab is state of
    // the screen, not a setting.
    for (const auto& tab : SettingsViewModel::tabs())
        m.setSelectedTab(tab.tab);
    // Choosing what is already shown is no change either.
    m.setDefaultLanguage(QStringLiteral("de"));
    m.setAudioChannels(2);
    m.setUseObsidian(true);
    // A second flush forces out whatever the reads and setters above may have queued. Without it
    // the byte comparison could pass merely because a write was still pending.
    UserDefaults::standard().sync();
    EXPECT_EQ(settingsBytes(), before);
    // The key list catches a default that was stored as a value, and the message names the
    // offending keys.
    EXPECT_TRUE(UserDefaults::standard().allKeys().isEmpty()) << qPrintable(UserDefaults::standard().allKeys().join(u','));
}

TEST(SettingsViewModelTest, StoredValuesWinAndControlsWriteTheirKeysAtOnce)
{
    // The values are stored before the view model exists, so what it shows at first must come from
    // the store and not from its defaults.
    UserDefaults& d = UserDefaults::standard();
    d.setString(SettingsKeys::assemblyAIDefaultLanguage, QStringLiteral("fr"));
    d.setBool(SettingsKeys::analysisAutoSummary, false);
    d.setString(SettingsKeys::audioBitrate, QStringLiteral("96k"));
    SettingsViewModel m;
    int changes = 0;
    QObject::connect(&m, &SettingsViewModel::changed, [&] { ++changes; });
    // A value the pickers do not offer stays as stored until the user picks one.
    EXPECT_EQ(m.defaultLanguage(), QStringLiteral("fr"));
    // A stored false has to win over a default of true, so an absent key and a false value must be
    // told apart.
    EXPECT_FALSE(m.autoSummaryEnabled());
    EXPECT_EQ(m.audioQualityInfo(), QStringLiteral("~42 MB pro Stunde · Stereo · 96 kbps"));

    m.setDefaultLanguage(QStringLiteral("auto"));
    // Going from two channels to one changes only the word in the info text. The estimate stays at
    // 42 MB because the bit rate covers all channels together.
    m.setAudioChannels(1);
    m.setExportFormat(QStringLiteral("plaintext"));
    m.setObsidianVaultPath(QStringLiteral("~/Vault"));
    m.setReviewSheetEnabled(false);
    EXPECT_EQ(d.string(SettingsKeys::assemblyAIDefaultLanguage), QStringLiteral("auto"));
    EXPECT_EQ(d.intValue(SettingsKeys::audioChannels), 1);
    EXPECT_EQ(m.audioQualityInfo(), QStringLiteral("~42 MB pro Stunde · Mono · 96 kbps"));
    EXPECT_EQ(d.string(SettingsKeys::exportFormat), QStringLiteral("plaintext"));
    EXPECT_EQ(d.string(SettingsKeys::exportObsidianVaultPath), QStringLiteral("~/Vault")) << "typed paths are stored as typed";
    EXPECT_FALSE(m.showsVaultNotice());
    EXPECT_EQ(d.boolValue(SettingsKeys::postMeetingReviewSheetEnabled), false);
    // Each control writes its own key only. The profile switch was not touched, so its key must
    // still be absent after five other writes.
    EXPECT_FALSE(d.contains(SettingsKeys::profileAutoUpdateEnabled));
    // Five setters ran, so at least five signals are due. The check is a lower bound because one
    // write may be announced more than once.
    EXPECT_GE(changes, 5);

    // A value written elsewhere while the screen is open shows at once.
    const int before = changes;
    // This write goes straight to the store and bypasses the view model's setters, so the signal
    // and the new value show that it listens to the store.
    d.setString(SettingsKeys::exportFormat, QStringLiteral("markdown"));
    EXPECT_GT(changes, before);
    EXPECT_EQ(m.exportFormat(), QStringLiteral("markdown"));
    d.setString(SettingsKeys::appLanguage, QStringLiteral("xx"));
    EXPECT_EQ(m.languageSelection(), QStringLiteral("xx"));
}

TEST(SettingsViewModelTest, SizeEstimateFollowsTheBitRateOnly)
{
    // One row per input pair; the channel count is 64-bit and may hold values that no picker
    // offers.
    struct Case { const char* bitrate; qint64 channels; const char* expected; };
    // The estimates agree with kbps × 3600 / 8 / 1024: 64 gives 28.1 and is shown as 28, 128 gives
    // 56.25 and is shown as 56. Only a channel count of 1 reads as Mono; 0, -1, 2 and 3 read as
    // Stereo. Text without a usable number, such as "fast", counts as 64 kbps. Every "k" is
    // dropped wherever it stands, so "k1k28k" is 128, and a leading plus sign is accepted.
    const Case cases[] = {
        {"32k", 2, "~14 MB pro Stunde · Stereo · 32 kbps"},
        {"64k", 2, "~28 MB pro Stunde · Stereo · 64 kbps"},
        {"128k", 1, "~56 MB pro Stunde · Mono · 128 kbps"},
        {"192k", 2, "~84 MB pro Stunde · Stereo · 192 kbps"},
        {"96k", 0, "~42 MB pro Stunde · Stereo · 96 kbps"},
        {"fast", -1, "~28 MB pro Stunde · Stereo · 64 kbps"},
        {"", 3, "~28 MB pro Stunde · Stereo · 64 kbps"},
        {"k1k28k", 2, "~56 MB pro Stunde · Stereo · 128 kbps"},
        {"+32", 1, "~14 MB pro Stunde · Mono · 32 kbps"},
        {"6 4k", 2, "~28 MB pro Stunde · Stereo · 64 kbps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsViewModel::audioQualityInfo(QString::fromUtf8(c.bitrate), c.channels), QString::fromUtf8(c.expected)) << c.bitrate;

    // The texts are looked up at the time of the call, so the static functions answer in the new
    // language straight away, without a view model being rebuilt.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(SettingsViewModel::audioQualityInfo(QStringLiteral("64k"), 1), QStringLiteral("~28 MB per hour · Mono · 64 kbps"));
    EXPECT_EQ(SettingsViewModel::exportFormatHint(QStringLiteral("plaintext")), QStringLiteral("Plain text without formatting — readable everywhere."));
}

TEST(SettingsViewModelTest, DumpNowShowsItsOutcome)
{
    // Time moves only through clock.advance while the scope is alive, so the 2 s confirmation can
    // be checked to the millisecond without waiting. The scope is set up before the view model is
    // built.
    ManualClock clock;
    ManualClock::Scope scope(clock);
    QTemporaryDir dir;
    // Three levels that do not exist yet: creating the dump has to create the whole path, not just
    // the last folder.
    const QString folder = dir.filePath(QStringLiteral("not/yet/there"));
    UserDefaults::standard().setString(SettingsKeys::debugDumpFolderPath, folder);
    SettingsViewModel m;
    EXPECT_EQ(m.debugDumpFolder(), folder);

    m.createDump();
    EXPECT_TRUE(m.dumpCreated());
    EXPECT_FALSE(m.dumpError());
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The file name starts with a sortable date and time down to the second, followed by a fixed
    // ending.
    static const QRegularExpression name(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}_database-dump\.md$)"));
    EXPECT_TRUE(name.match(files.first()).hasMatch()) << qPrintable(files.first());
    // The log is flushed before it is read back, since a line could otherwise still be waiting to
    // be written.
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Debug dump created: ") + files.first()));

    // Presses inside the 2 s: the confirmation goes 2 s after the first.
    clock.advance(1500);
    // A second press at 1500 ms must not restart the countdown. The confirmation is still there at
    // 1500 + 499 = 1999 ms and gone at 2000 ms; a restarted one would last until 3500 ms.
    m.createDump();
    clock.advance(499);
    EXPECT_TRUE(m.dumpCreated());
    clock.advance(1);
    EXPECT_FALSE(m.dumpCreated());

    // A folder that cannot be made: no confirmation, the reason instead.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    // Opening for writing creates an empty regular file, and the temporary object closes it at the
    // end of the statement. A folder below a regular file cannot be created, so the next dump
    // fails on any account, whatever its permissions.
    QFile(blocker).open(QIODevice::WriteOnly);
    UserDefaults::standard().setString(SettingsKeys::debugDumpFolderPath, blocker + QStringLiteral("/dumps"));
    m.createDump();
    EXPECT_FALSE(m.dumpCreated());
    // This stops the test when there is no error, because the next line dereferences the optional.
    ASSERT_TRUE(m.dumpError());
    EXPECT_FALSE(m.dumpError()->isEmpty());
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Debug dump failed: ")));

    // The next success clears the error line.
    UserDefaults::standard().setString(SettingsKeys::debugDumpFolderPath, folder);
    // The same view model picks up the folder that was just put back, so the path is read from the
    // settings at each press and not kept from construction.
    m.createDump();
    EXPECT_TRUE(m.dumpCreated());
    EXPECT_FALSE(m.dumpError());
}

TEST(SettingsViewModelTest, FoldersLogsAndPaths)
{
    // Records the addresses that would be opened, so the test can compare them without a file
    // manager.
    CapturingUrlOpener opener;
    SettingsViewModel m;
    // Without a stored folder the default one, which opening creates.
    const QString fallback = QDir(Paths::xdgDataHome()).filePath(QStringLiteral("Halvora/Dumps"));
    EXPECT_EQ(m.debugDumpFolder(), fallback);
    // Asking for the folder's path must not create it; only the open action below does.
    EXPECT_FALSE(QFileInfo::exists(fallback));
    m.openDumpFolder();
    EXPECT_TRUE(QFileInfo(fallback).isDir());
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(fallback));

    m.showLogsInFileManager();
    EXPECT_EQ(opener.opened.last(), QUrl::fromLocalFile(Paths::logDir()));

    // Removes the log so that sharing has nothing to offer and has to raise the alert.
    QFile::remove(SettingsViewModel::logFilePath());
    m.shareLogFile();
    EXPECT_TRUE(m.showNoLogAlert());
    m.setShowNoLogAlert(false);
    EXPECT_FALSE(m.showNoLogAlert());

    const QString home = Paths::homeDir();
    // Paths below the home folder are shortened to a tilde for display, and others stay as they
    // are. This concerns only what is shown: stored paths keep their full form, as the next check
    // proves.
    EXPECT_EQ(SettingsViewModel::shownPath(home + QStringLiteral("/.local/share/Halvora/Dumps")), QStringLiteral("~/.local/share/Halvora/Dumps"));
    EXPECT_EQ(SettingsViewModel::shownPath(QStringLiteral("/srv/dumps")), QStringLiteral("/srv/dumps"));

    // The trailing slash is dropped before storing, so one folder does not end up under two
    // spellings.
    m.storeChosenFolder(SettingsViewModel::FolderTarget::recordings, home + QStringLiteral("/Aufnahmen/"));
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::recordingDefaultFolderPath), home + QStringLiteral("/Aufnahmen"));
    // An empty path stands for a panel closed without a choice. No dump folder was stored in this
    // test, so the key must still be absent rather than present with an empty value.
    m.storeChosenFolder(SettingsViewModel::FolderTarget::debugDump, QString());
    EXPECT_FALSE(UserDefaults::standard().contains(SettingsKeys::debugDumpFolderPath)) << "a panel without a folder changes nothing";
    EXPECT_EQ(SettingsViewModel::folderPanelTitle(SettingsViewModel::FolderTarget::recordings), QStringLiteral("Standard-Aufnahmeordner wählen"));
}

// Choosing a language does two things in one call: it stores the choice and switches the running
// localization service.
TEST(SettingsViewModelTest, LanguageIsStoredAsChosenAndAppliedAtOnce)
{
    SettingsViewModel m;
    m.chooseLanguage(QStringLiteral("en"));
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::appLanguage), QStringLiteral("en"));
    EXPECT_EQ(LocalizationService::shared().currentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(m.languageSelection(), QStringLiteral("en"));
    m.chooseLanguage(QStringLiteral("system"));
    // Following the system is stored as the word "system" and not by removing the key, so after a
    // choice the key is present either way.
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::appLanguage), QStringLiteral("system"));
    EXPECT_EQ(m.languageSelection(), QStringLiteral("system"));
}
