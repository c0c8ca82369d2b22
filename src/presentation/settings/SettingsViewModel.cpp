/*
 * Puts the settings screen on top of the standard user defaults, without copies of the values:
 * getters read the store each time and supply a fallback, setters write to it. A write comes back
 * through valueChanged, which the constructor filters by key and turns into changed(), so edits
 * made elsewhere refresh the screen in the same way. State that is not a setting, such as the
 * selected tab, the dump result and the missing-log alert, lives in this object and signals
 * changed() itself. The static helpers turn values into display text.
 */
#include "presentation/settings/SettingsViewModel.h"

#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/FileRevealer.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "services/audio/MP3ConverterService.h"
#include "services/store/DebugExportService.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
constexpr qint64 kDumpConfirmationMs = 2000;

// The keys whose changes the screen shows while it is open.
bool isShownKey(const QString& key)
{
    // A setting with a getter or setter here needs its key in this list; without it the value
    // would be stored but the open screen would not refresh.
    static const QStringList keys {
        SettingsKeys::assemblyAIDefaultLanguage, SettingsKeys::exportObsidianVaultPath, SettingsKeys::exportVaultName,
        SettingsKeys::exportUseObsidian, SettingsKeys::recordingDefaultFolderPath, SettingsKeys::debugEnabled,
        SettingsKeys::debugDumpFolderPath, SettingsKeys::appearanceColorScheme, SettingsKeys::exportFormat,
        SettingsKeys::analysisAutoSummary, SettingsKeys::postMeetingReviewSheetEnabled, SettingsKeys::soundEffectsEnabled,
        SettingsKeys::profileAutoUpdateEnabled, SettingsKeys::audioChannels, SettingsKeys::audioBitrate,
        SettingsKeys::appLanguage,
    };
    return keys.contains(key);
}
}

const QList<SettingsViewModel::TabInfo>& SettingsViewModel::tabs()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<TabInfo> all {
        {SettingsTab::konto, QStringLiteral("Konto"), QStringLiteral("person.circle")},
        {SettingsTab::transkription, QStringLiteral("Transkription"), QStringLiteral("waveform")},
        {SettingsTab::export_, QStringLiteral("Export"), QStringLiteral("square.and.arrow.up")},
        {SettingsTab::erweitert, QStringLiteral("Erweitert"), QStringLiteral("gearshape.2")},
        {SettingsTab::ueber, QStringLiteral("Über"), QStringLiteral("info.circle")},
    };
    return all;
}

SettingsViewModel::SettingsViewModel(SettingsTab initialTab, QObject* parent)
    : QObject(parent)
    , selectedTab_(initialTab)
{
    // With this object as the connection's context, Qt drops the connection when it is destroyed,
    // although the defaults object lives on.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (isShownKey(key))
            emit changed();
    });
}

void SettingsViewModel::setSelectedTab(SettingsTab tab)
{
    if (selectedTab_ == tab)
        return;
    selectedTab_ = tab;
    emit changed();
}

// The fallback applies to reading alone; a missing key stays missing.
bool SettingsViewModel::boolSetting(const QString& key, bool fallback) const { return UserDefaults::standard().boolOr(key, fallback); }

QString SettingsViewModel::stringSetting(const QString& key, const QString& fallback) const
{
    return UserDefaults::standard().stringOr(key, fallback);
}

// The current value comes from the getter, fallback included. With no stored auto summary value
// the getter gives true, so switching it to true writes nothing, and switching it to false creates
// the key.
void SettingsViewModel::writeBool(const QString& key, bool current, bool value)
{
    if (current != value)
        UserDefaults::standard().setBool(key, value);
}

void SettingsViewModel::writeString(const QString& key, const QString& current, const QString& value)
{
    if (current != value)
        UserDefaults::standard().setString(key, value);
}

QString SettingsViewModel::defaultLanguage() const { return stringSetting(SettingsKeys::assemblyAIDefaultLanguage, QStringLiteral("de")); }
void SettingsViewModel::setDefaultLanguage(const QString& value) { writeString(SettingsKeys::assemblyAIDefaultLanguage, defaultLanguage(), value); }
bool SettingsViewModel::autoSummaryEnabled() const { return boolSetting(SettingsKeys::analysisAutoSummary, true); }
void SettingsViewModel::setAutoSummaryEnabled(bool on) { writeBool(SettingsKeys::analysisAutoSummary, autoSummaryEnabled(), on); }
bool SettingsViewModel::reviewSheetEnabled() const { return boolSetting(SettingsKeys::postMeetingReviewSheetEnabled, true); }
void SettingsViewModel::setReviewSheetEnabled(bool on) { writeBool(SettingsKeys::postMeetingReviewSheetEnabled, reviewSheetEnabled(), on); }
bool SettingsViewModel::profileAutoUpdateEnabled() const { return boolSetting(SettingsKeys::profileAutoUpdateEnabled, true); }

QString SettingsViewModel::exportFormat() const { return stringSetting(SettingsKeys::exportFormat, QStringLiteral("markdown")); }
void SettingsViewModel::setExportFormat(const QString& value) { writeString(SettingsKeys::exportFormat, exportFormat(), value); }
bool SettingsViewModel::useObsidian() const { return boolSetting(SettingsKeys::exportUseObsidian, true); }
void SettingsViewModel::setUseObsidian(bool on) { writeBool(SettingsKeys::exportUseObsidian, useObsidian(), on); }
QString SettingsViewModel::obsidianVaultPath() const { return stringSetting(SettingsKeys::exportObsidianVaultPath, QString()); }
void SettingsViewModel::setObsidianVaultPath(const QString& path) { writeString(SettingsKeys::exportObsidianVaultPath, obsidianVaultPath(), path); }
QString SettingsViewModel::vaultName() const { return stringSetting(SettingsKeys::exportVaultName, QString()); }
void SettingsViewModel::setVaultName(const QString& name) { writeString(SettingsKeys::exportVaultName, vaultName(), name); }
QString SettingsViewModel::defaultRecordingFolder() const { return stringSetting(SettingsKeys::recordingDefaultFolderPath, QString()); }
void SettingsViewModel::setDefaultRecordingFolder(const QString& path)
{
    writeString(SettingsKeys::recordingDefaultFolderPath, defaultRecordingFolder(), path);
}
// There is no helper for integers, so the setter below does the same comparison itself.
qint64 SettingsViewModel::audioChannels() const { return UserDefaults::standard().intOr(SettingsKeys::audioChannels, 2); }
void SettingsViewModel::setAudioChannels(qint64 channels)
{
    if (audioChannels() != channels)
        UserDefaults::standard().setInt(SettingsKeys::audioChannels, channels);
}
// The fallback agrees with the 64 kbps that audioQualityInfo() assumes for a text it cannot read.
QString SettingsViewModel::audioBitrate() const { return stringSetting(SettingsKeys::audioBitrate, QStringLiteral("64k")); }
void SettingsViewModel::setAudioBitrate(const QString& value) { writeString(SettingsKeys::audioBitrate, audioBitrate(), value); }
bool SettingsViewModel::soundEffectsEnabled() const { return boolSetting(SettingsKeys::soundEffectsEnabled, false); }

bool SettingsViewModel::debugEnabled() const { return boolSetting(SettingsKeys::debugEnabled, true); }
void SettingsViewModel::setDebugEnabled(bool on) { writeBool(SettingsKeys::debugEnabled, debugEnabled(), on); }
// The path as stored, empty when none was chosen; debugDumpFolder() gives the folder that is
// really in use.
QString SettingsViewModel::debugDumpFolderPath() const { return stringSetting(SettingsKeys::debugDumpFolderPath, QString()); }
QString SettingsViewModel::debugDumpFolder() const
{
    // The same rule the dump itself follows, so the folder shown is the folder written.
    return DebugExportService::dumpFolder();
}
QString SettingsViewModel::colorSchemePreference() const { return stringSetting(SettingsKeys::appearanceColorScheme, QStringLiteral("system")); }
void SettingsViewModel::setColorSchemePreference(const QString& value)
{
    writeString(SettingsKeys::appearanceColorScheme, colorSchemePreference(), value);
}
QString SettingsViewModel::languageSelection() const { return stringSetting(SettingsKeys::appLanguage, QStringLiteral("system")); }
// Goes through the localization service and not through writeString(), unlike the other choices on
// this screen.
void SettingsViewModel::chooseLanguage(const QString& value) { LocalizationService::shared().setLanguage(value); }

void SettingsViewModel::createDump()
{
    const auto result = DebugExportService::exportDatabaseDump();
    if (!result) {
        // A failed dump takes back a confirmation still showing from an earlier one. The error
        // then stays until a later dump succeeds or fails with another.
        dumpCreated_ = false;
        dumpError_ = result.error().description;
        emit changed();
        return;
    }
    dumpError_.reset();
    dumpCreated_ = true;
    emit changed();
    // Every press schedules its own reset, so several presses in a row clear
    // the confirmation 2 s after the first of them.
    Clock::shared().singleShot(kDumpConfirmationMs, this, [this] {
        // The first timer or a failed dump may have cleared the confirmation already; then there
        // is nothing to signal.
        if (!dumpCreated_)
            return;
        dumpCreated_ = false;
        emit changed();
    });
}

void SettingsViewModel::openDumpFolder() const
{
    const QString folder = debugDumpFolder();
    // Creates missing parent folders too, and does nothing when the folder exists, so opening does
    // not depend on an earlier dump.
    QDir().mkpath(folder);
    UrlOpener::shared().open(QUrl::fromLocalFile(folder));
}

void SettingsViewModel::showLogsInFileManager() const { UrlOpener::shared().open(QUrl::fromLocalFile(Paths::logDir())); }

void SettingsViewModel::shareLogFile()
{
    const QString file = logFilePath();
    // Without a log file there is nothing to reveal, so the alert is raised and the file manager
    // stays closed.
    if (!QFileInfo::exists(file)) {
        setShowNoLogAlert(true);
        return;
    }
    FileRevealer::reveal(file);
}

void SettingsViewModel::setShowNoLogAlert(bool value)
{
    if (showNoLogAlert_ == value)
        return;
    showNoLogAlert_ = value;
    emit changed();
}

void SettingsViewModel::storeChosenFolder(FolderTarget target, const QString& path)
{
    // Qt's folder dialog returns an empty path on cancel; the stored folder then stays as it was.
    if (path.isEmpty())
        return;
    // Normalises the path before it is stored: "/a/b/../c/" becomes "/a/c".
    QString plain = QDir::cleanPath(path);
    UserDefaults::standard().setString(folderKey(target), plain);
}

QString SettingsViewModel::folderFor(FolderTarget target) const
{
    switch (target) {
    case FolderTarget::vault: return obsidianVaultPath();
    case FolderTarget::recordings:
        // Until a folder is chosen, the converter's default directory stands in. The vault above
        // has no such substitute and may come back empty.
        return defaultRecordingFolder().isEmpty() ? MP3ConverterService::defaultDirectory() : defaultRecordingFolder();
    case FolderTarget::debugDump: return debugDumpFolder();
    }
    return QString();
}

QString SettingsViewModel::audioQualityInfo(const QString& bitrate, qint64 channels)
{
    // An optional sign and ASCII digits. "64k" loses its letter and reads as 64, while "high"
    // fails the match and leaves the preset 64.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    QString digits = bitrate;
    digits.remove(QLatin1Char('k'));
    qint64 kbps = 64;
    if (integer.match(digits).hasMatch()) {
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        // Digits too many for 64 bits match the pattern but fail the conversion, and the preset
        // stays.
        if (ok)
            kbps = value;
    }
    // Kilobits per second times 3600 seconds, times 0.125 bytes per bit, gives kilobytes per hour;
    // dividing by 1024 gives megabytes. For 64 kbps that is 28800 / 1024 = 28.125, shown as 28.
    // The channel count does not enter, as the bitrate covers all channels together.
    const double megabytesPerHour = double(kbps) * 3600 * 0.125 / 1024;
    const QString channelWord = channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
    // Filled in by search after the lookup, so a translation may put the three placeholders in
    // another order. No inserted value contains a later placeholder.
    return localized("~%.0f MB pro Stunde · %@ · %d kbps")
        .replace(QStringLiteral("%.0f"), QString::number(megabytesPerHour, 'f', 0))
        .replace(QStringLiteral("%@"), channelWord)
        .replace(QStringLiteral("%d"), QString::number(kbps));
}

QString SettingsViewModel::exportFormatHint(const QString& format)
{
    // Any value other than "markdown" gets the plain text hint.
    return format == QLatin1String("markdown") ? localized("Markdown mit YAML-Frontmatter — ideal für Obsidian und Notiz-Apps.")
                                               : localized("Einfacher Text ohne Formatierung — universell lesbar.");
}

QString SettingsViewModel::shownPath(const QString& path)
{
    const QString home = Paths::homeDir();
    QString shown = path;
    // An empty search text would match between all letters and scatter tildes through the path,
    // hence the check on the home folder.
    return home.isEmpty() ? shown : shown.replace(home, QStringLiteral("~"));
}

QString SettingsViewModel::folderPanelTitle(FolderTarget target)
{
    switch (target) {
    case FolderTarget::vault: return localized("Obsidian Vault wählen");
    case FolderTarget::recordings: return localized("Standard-Aufnahmeordner wählen");
    case FolderTarget::debugDump: return localized("Debug-Dump Ordner wählen");
    }
    return QString();
}

// Ties a chosen folder to the key its getter reads. All three keys are in isShownKey(), so
// storeChosenFolder() needs no signal of its own.
QString SettingsViewModel::folderKey(FolderTarget target)
{
    switch (target) {
    case FolderTarget::vault: return SettingsKeys::exportObsidianVaultPath;
    case FolderTarget::recordings: return SettingsKeys::recordingDefaultFolderPath;
    case FolderTarget::debugDump: return SettingsKeys::debugDumpFolderPath;
    }
    return QString();
}

// Just builds the path; shareLogFile() checks whether the file exists.
QString SettingsViewModel::logFilePath() { return QDir(Paths::logDir()).filePath(QStringLiteral("app.log")); }
