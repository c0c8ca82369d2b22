#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The settings screen's state: the stored settings its tabs show and change,
// the selected tab, and the advanced tab's dump and log actions.
//
// Reading a setting never writes it; each setter writes its key at once, and
// only when the value differs from what the screen shows, so opening the
// screen and looking through its tabs leaves the settings file untouched.
// Values written elsewhere while the screen is open show at once (changed()).
class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    // `export` is a reserved word, hence the underscore.
    enum class SettingsTab { konto, transkription, export_, erweitert, ueber };
    struct TabInfo {
        SettingsTab tab;
        QString label; // German; localized when shown
        QString symbol;
    };
    static const QList<TabInfo>& tabs();

    // The three folders the screen lets the user pick.
    enum class FolderTarget { vault, recordings, debugDump };

    explicit SettingsViewModel(SettingsTab initialTab = SettingsTab::konto, QObject* parent = nullptr);

    SettingsTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(SettingsTab tab);

    // Transcription tab.
    QString defaultLanguage() const;
    void setDefaultLanguage(const QString& value);
    bool autoSummaryEnabled() const;
    void setAutoSummaryEnabled(bool on);
    bool reviewSheetEnabled() const;
    void setReviewSheetEnabled(bool on);
    // Shown only: the feature behind it is not available, so nothing writes it.
    bool profileAutoUpdateEnabled() const;

    // Export tab.
    QString exportFormat() const;
    void setExportFormat(const QString& value);
    bool useObsidian() const;
    void setUseObsidian(bool on);
    QString obsidianVaultPath() const;
    void setObsidianVaultPath(const QString& path);
    QString vaultName() const;
    void setVaultName(const QString& name);
    QString defaultRecordingFolder() const;
    void setDefaultRecordingFolder(const QString& path);
    qint64 audioChannels() const;
    void setAudioChannels(qint64 channels);
    QString audioBitrate() const;
    void setAudioBitrate(const QString& value);
    QString audioQualityInfo() const { return audioQualityInfo(audioBitrate(), audioChannels()); }
    bool showsVaultNotice() const { return obsidianVaultPath().isEmpty(); }
    // Held for the recorder; the screen offers no control for it.
    bool soundEffectsEnabled() const;

    // Advanced tab.
    bool debugEnabled() const;
    void setDebugEnabled(bool on);
    QString debugDumpFolderPath() const;
    // The folder the dump goes to: the stored path as it stands, else the default.
    QString debugDumpFolder() const;
    QString colorSchemePreference() const;
    void setColorSchemePreference(const QString& value);
    // "app.language" as stored, "system" while absent.
    QString languageSelection() const;
    // Applies the interface language at once (stored as given).
    void chooseLanguage(const QString& value);

    // Writes the store dump now; shows the confirmation for 2 s on success,
    // else the error line.
    void createDump();
    bool dumpCreated() const { return dumpCreated_; }
    std::optional<QString> dumpError() const { return dumpError_; }
    // Creates the dump folder (a failure is ignored) and opens it.
    void openDumpFolder() const;
    void showLogsInFileManager() const;
    // Shows the log file in the file manager, from where it is shared; raises
    // showNoLogAlert when there is no log file yet.
    void shareLogFile();
    bool showNoLogAlert() const { return showNoLogAlert_; }
    void setShowNoLogAlert(bool value);

    // Stores a folder chosen in a folder panel as a plain path.
    void storeChosenFolder(FolderTarget target, const QString& path);
    // The folder a panel for the target starts in: the one set now.
    QString folderFor(FolderTarget target) const;

    // Pure rules.
    // "~28 MB pro Stunde · Stereo · 64 kbps": the bit rate read from its text
    // ("64k"; 64 when it does not read as a number), the size it gives per
    // hour, and "Mono" only for one channel.
    static QString audioQualityInfo(const QString& bitrate, qint64 channels);
    static QString exportFormatHint(const QString& format);
    // A path with every occurrence of the home folder written as "~".
    static QString shownPath(const QString& path);
    static QString folderPanelTitle(FolderTarget target);
    static QString folderKey(FolderTarget target);
    // The log file the share action hands on.
    static QString logFilePath();

signals:
    void changed();

private:
    bool boolSetting(const QString& key, bool fallback) const;
    QString stringSetting(const QString& key, const QString& fallback) const;
    void writeBool(const QString& key, bool current, bool value);
    void writeString(const QString& key, const QString& current, const QString& value);

    SettingsTab selectedTab_;
    bool dumpCreated_ = false;
    std::optional<QString> dumpError_;
    bool showNoLogAlert_ = false;
};
