#pragma once

#include "presentation/PostRecordingReviewModel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppState;
class CloudAuthService;

// The state of the import form around one audio file: the compression
// choice, a trimmed copy in use, the meeting date and the file's length, and
// the hand-over to the pipeline when the save form confirms. Everything it
// shows about the file describes the untrimmed original. Widget-free.
class ImportReviewModel : public QObject {
    Q_OBJECT
public:
    // The trimmed copy and its length in seconds.
    using TrimDone = std::function<void(const QString& file, double seconds)>;
    // Opens the trimmer on a file; a cancelled trim calls nothing back.
    using TrimmerOpener = std::function<void(const QString& audioURL, bool replaceOriginal, TrimDone onComplete)>;
    using BalanceHint = PostRecordingReviewModel::BalanceHint;

    // ---- the rules ------------------------------------------------------------
    // "Geschätzte Kosten: ~0,02 EUR (2 min)": one euro an hour, in the interface language.
    static QString costLine(double audioSeconds);
    // Megabytes or gigabytes in decimal units, as file managers count them.
    static QString sizeText(qint64 bytes);
    // "<size> · <h:mm:ss>", with "…" while the length is unknown.
    static QString fileDetailLine(qint64 bytes, double audioSeconds);
    // A trimmed copy is never compressed on request, whatever the switch shows.
    static bool preCompress(bool shouldCompress, bool offersCompression, bool trimmed);
    static std::optional<BalanceHint> balanceHint(bool loggedIn, double audioSeconds, qint64 balanceCents);

    // auth: the shared session unless given.
    ImportReviewModel(AppState& appState, QString fileURL, TrimmerOpener trimmer, CloudAuthService* auth = nullptr,
        QObject* parent = nullptr);
    ~ImportReviewModel() override;

    const QString& fileURL() const { return fileURL_; }
    // The user's file the imported one stands for, when it is a copy made
    // of it (a conversion, a single-stream copy): the form names that file
    // and tells its size, the length and the upload are the copy's.
    // `bytes`: the size that file had when it was checked (it may have been
    // renamed since), where known; the same for the file itself.
    void setSourceFile(const QString& path, qint64 bytes = -1);
    QString fileName() const;
    // The file the import hands on: the trimmed copy while one is in use.
    QString importedFile() const { return trimmedFileURL_.value_or(fileURL_); }

    bool shouldCompress() const { return shouldCompress_; }
    void setShouldCompress(bool value);
    const std::optional<QString>& trimmedFileURL() const { return trimmedFileURL_; }
    const QDateTime& importDate() const { return importDate_; }
    // The picker edits the day; the time of day stays.
    void setImportDay(const QDate& day);
    double audioDuration() const { return audioDuration_; }

    // ---- derived, read from the file each time --------------------------------
    bool offersCompression() const;
    // The size of the file uploaded (the copy, where one is imported).
    QString sizeText() const;
    QString fileDetailLine() const { return fileDetailLine(fileSize(), audioDuration_); }
    QString costLine() const { return costLine(audioDuration_); }
    std::optional<BalanceHint> balanceHint() const;
    // "Diese Aufnahme scheint die von „…“ zu sein" where the file holds what
    // a meeting's file holds (a copy, the file on a stick plugged in again):
    // the user decides before anything is paid. Empty otherwise.
    QString likelyMeetingNotice() const;

    // ---- actions ------------------------------------------------------------------
    // Each time the form comes on screen: the length of the original (off
    // the main thread) and the balance afresh, which may have changed since
    // the last answer the session heard.
    void appear();
    // Reads the length of the original off the main thread.
    void loadAudioDuration();
    // Always trims the original, also while a copy is in use.
    void trim();
    void resetTrim();
    // The save form's confirm, after it wrote its selection into the
    // application state: the form closes first, the import starts after.
    void startImport(const QString& title, const QString& language, bool transcribe, const RecordingSetUp& setUp = {});

signals:
    void changed();
    void dismissRequested();

private:
    // The shown file's size: the user's own.
    qint64 fileSize() const;

    AppState& appState_;
    QString fileURL_;
    QString sourceFile_;
    qint64 sourceBytes_ = -1;
    TrimmerOpener trimmer_;
    QPointer<CloudAuthService> auth_;
    bool shouldCompress_ = false;
    std::optional<QString> trimmedFileURL_;
    // Every cut the trimmer handed this form.
    QStringList cuts_;
    QDateTime importDate_;
    double audioDuration_ = 0;
    int durationGeneration_ = 0;
    // The title of the meeting the file seems to hold the recording of.
    std::optional<QString> likelyMeeting_;
    int likelyGeneration_ = 0;
};
