#pragma once

#include "platform/WorkStop.h"
#include "presentation/VoiceMemoListModel.h"
#include "services/voicememos/VoiceMemoAccessState.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// The state of the Voice Memos picker: the access check and listing (off the
// main thread, the list filling as the folder is scanned), the custom folder,
// the ticked recordings and the hand-over of their files in list order. A
// scan nobody waits for any more (a newer one, the picker closed) stops.
class VoiceMemoPickerViewModel : public QObject {
    Q_OBJECT
public:
    enum class Content { loading, consent, empty, list };

    explicit VoiceMemoPickerViewModel(std::function<void(const QStringList&)> onSelect, QObject* parent = nullptr);
    ~VoiceMemoPickerViewModel() override;

    VoiceMemoListModel& model() { return model_; }
    bool isLoading() const { return isLoading_; }
    const QString& customFolder() const { return customFolder_; }
    // Where a folder panel starts: the custom folder, else the folder read
    // now, else the first place the recordings are looked for.
    QString currentFolder() const;
    const std::optional<VoiceMemoAccessState>& accessState() const { return accessState_; }
    // The rows found so far show while the scan goes on.
    Content content() const
    {
        return contentFor(isLoading_ && model_.memos().isEmpty(), accessState_, model_.memos().isEmpty());
    }
    QString importTitle() const;
    bool canImport() const { return !model_.selectedIDs().isEmpty(); }

    // A new access check and listing; the last one to finish decides.
    void reloadMemos();
    // The folder panel ended with a folder.
    void chooseFolder(const QString& path);
    void resetFolder();
    // The consent panel ended, whatever its answer.
    void consentFinished();
    // Hands the ticked recordings' files on, in list order; nothing when none
    // of the listed recordings is ticked.
    void importSelection();

    // ---- rules --------------------------------------------------------------
    static Content contentFor(bool isLoading, const std::optional<VoiceMemoAccessState>& access, bool memosEmpty);
    // "Heute", "Gestern", else day and short month in the interface language, never the year.
    static QString relativeDateLabel(const QDateTime& date, const QDateTime& now);
    // Hours and minutes in the clock style of the interface language.
    static QString timeString(const QDateTime& date);
    // Kilobytes or megabytes only (1000-based), in the system's own locale.
    static QString fileSizeText(qint64 bytes);
    // The home folder's path written as "~".
    static QString displayPath(const QString& path, const QString& home);
    // Date label, time of day and file size joined by " · ".
    static QString detailLine(const VoiceMemo& memo, const QDateTime& now);

signals:
    void changed();

private:
    void setLoading(bool value);
    void scan(quint64 generation);
    // Rows a scan found: the first ones replace the former listing, ticks
    // carried over by file.
    void take(const QList<VoiceMemo>& found);

    std::function<void(const QStringList&)> onSelect_;
    VoiceMemoListModel model_;
    bool isLoading_ = true;
    QString customFolder_;
    std::optional<VoiceMemoAccessState> accessState_;
    quint64 generation_ = 0;
    WorkStopPtr stop_;
    // No row of the running scan is listed yet: the former listing still shows.
    bool formerListing_ = false;
    // The files ticked in the former listing.
    QSet<QString> carriedTicks_;
};
