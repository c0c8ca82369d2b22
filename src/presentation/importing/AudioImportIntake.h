#pragma once

#include "platform/WorkStop.h"
#include "services/audio/AudioImportCheck.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class ConverterError;
class FFmpegRunner;
class MainWindowViewModel;
class QMimeData;

// The main window's three roads into the import form: audio dropped on the
// window, a file from the import picker, and the Voice Memos the user chose.
// Each road ends in one file offered to the form (importFileURL, then
// showImportSheet); a file of an unusual format is converted to ".m4a" first.
// No file reaches the form before ffprobe found audio in it and its sound was
// judged to last (decoded where the container only guesses its length):
// anything else is reported by name and reason in the window's error banner.
// The Voice Memos move on one at a time, each after the previous form closed.
class AudioImportIntake : public QObject {
    Q_OBJECT
public:
    AudioImportIntake(AppState& state, MainWindowViewModel& window, QObject* parent = nullptr);
    ~AudioImportIntake() override;

    const std::optional<QString>& importFileURL() const { return importFileURL_; }
    // The user's file the offered one stands for: the file itself, or the
    // one its copy (a conversion, a single-stream copy) was made from. The
    // form names it and tells its size.
    const std::optional<QString>& importSourceURL() const { return importSourceURL_; }
    // That file's size as its check or its conversion found it: it may have
    // been renamed since, and its name then tells no size. -1 when unknown.
    qint64 importSourceBytes() const { return importSourceBytes_; }
    bool showImportSheet() const { return showImportSheet_; }
    // The form shows only with both a request and a file.
    bool isImportSheetPresented() const { return showImportSheet_ && importFileURL_.has_value(); }
    // Writing false is the form closing, whether it imported or was
    // cancelled: the file is let go and a waiting Voice Memo follows.
    void setShowImportSheet(bool value);

    // One drop: the first local file wins (and is ignored unless it is
    // audio), else the first audio data, which is copied into the drop folder.
    void handleDrop(const QMimeData& data);
    // A file chosen in the import picker.
    void importPickedFile(const QString& path);

    // While a file is checked before the form ("Datei wird geprüft …"), or
    // converted before its check: a long file takes a while to measure or
    // convert, and the user may give up on it.
    bool isChecking() const { return checkStop_ != nullptr || isConverting() || lookingUp_.has_value(); }
    // While the file is asked about before anything is read or copied of
    // it (whether a meeting holds its recording), shown as a check.
    bool asksFirst() const { return lookingUp_.has_value(); }
    // A conversion runs, the converter's or the check's own copy of an
    // unusual kind.
    bool isConverting() const { return !converting_.isNull() || (checkStop_ && checkConverts_); }
    // The name of the file being checked, for the words that say so; empty
    // while none is.
    QString checkingName() const;
    // How far the check's copy has come (0 to 1), once one is being made: a
    // file of several streams takes a while to copy.
    std::optional<double> checkProgress() const { return checkProgress_; }
    // Ends the running check or conversion at once; its file is not offered,
    // and a waiting Voice Memo follows as after a refused one.
    void cancelCheck();
    // Offers the next waiting Voice Memo, if any.
    void processNextVoiceMemoImport();

    // A dropped file is taken only with one of AudioFileKinds::droppable().
    static bool isDroppableAudio(const QString& path);
    // Anything outside the converter's standard extensions is converted first.
    static bool needsConversion(const QString& path);
    // Where dropped audio data is kept; it may become a meeting's audio, so
    // it lives in the private temporary folder that survives a reboot.
    static QString dropFolder();
    // The name dropped data is stored under: the drag source's suggestion cut
    // to one plain file name, or "Audio" with the extension of its type.
    static QString sanitizedDropName(const QString& suggested, const QString& mimeType);

    // A file ffprobe found unfit: logged, and named with the reason in the
    // main window's error banner. Shared with the library's own import.
    static void reportRejection(AppState& state, const QString& path, const AudioImportCheck::Rejection& rejection);
    // An import the user starts of the file at `path`: the refusal of an
    // earlier one the window still shows goes, and the file is asked about
    // beside the window before anything is copied of it
    // (TranscriptionPipeline::askKnownRecording). Once known, `go` runs where
    // no meeting holds its recording; else the user is told in words, that
    // meeting opens and `refused` runs. Neither, nor the words, where
    // `wanted` says the answer is awaited no more (a newer pick, a cancel).
    static void startImportOf(AppState& state, QObject* context, const QString& path, std::function<bool()> wanted,
        std::function<void()> go, std::function<void()> refused = {});
    // The same where no file is known yet (dropped data).
    static void clearRefusal(AppState& state);

    // The drag source's suggested file name for data without a file.
    static constexpr auto suggestedFileNameFormat = "application/x-kde-suggestedfilename";
    static constexpr qint64 nextVoiceMemoDelayMs = 300;

signals:
    // importFileURL or showImportSheet changed.
    void importSheetChanged();
    void checkingChanged();

private:
    // Checks the file first; a rejected file shows the error and runs
    // `rejected`. `source`: the user's file `path` is a copy of, if any.
    void offer(const QString& path, std::function<void()> rejected = {},
        AudioImportCheck::Layers layers = AudioImportCheck::Layers::single, const QString& source = {}, qint64 sourceBytes = -1);
    // Offers the file where it needs no conversion before its check, with
    // what the check is to make of it; false when it is to be converted.
    bool offerUnconverted(const QString& path, std::function<void()> rejected = {});
    void present(const QString& path, const QString& source, qint64 sourceBytes);
    // startImportOf without letting go of an earlier refusal.
    static void askFirst(AppState& state, QObject* context, const QString& path, std::function<bool()> wanted,
        std::function<void()> go, std::function<void()> refused);
    // startImportOf for this intake's roads, shown as a check the user may
    // cancel: a newer road's file replaces the question.
    void lookUp(const QString& path, std::function<void()> go, std::function<void()> refused = {});
    // A Voice Memo no meeting holds: converted where it must be, then checked.
    void convertVoiceMemo(const QString& source, const std::function<void()>& skip);
    void takeDroppedFile(const QString& path);
    void copyDroppedData(const QByteArray& bytes, const QString& name);
    // reason: shown after "Import fehlgeschlagen" when there is one to act on.
    void failImport(const QString& logLine, const QString& reason = {});
    // `skipped` runs when the user gave up on the conversion, or the file
    // was refused (gone or emptied meanwhile, said by name). `converted`
    // gets the copy and the size the source had when the conversion began.
    void convert(const QString& source, std::function<void(const QString&, qint64)> converted,
        std::function<void(const ConverterError&)> failed, std::function<void()> skipped = {});

    AppState& state_;
    MainWindowViewModel& window_;
    std::optional<QString> importFileURL_;
    std::optional<QString> importSourceURL_;
    qint64 importSourceBytes_ = -1;
    bool showImportSheet_ = false;
    int offerGeneration_ = 0;
    // The running check's stop, and what follows when it is cancelled.
    WorkStopPtr checkStop_;
    // The running check makes the file's converted copy.
    bool checkConverts_ = false;
    std::optional<QString> checking_;
    // The user's file the check is of: the converter's copy is checked
    // under its own name, which the user never chose.
    QString checkingSource_;
    std::optional<double> checkProgress_;
    std::function<void()> afterCancel_;
    // The running conversion, and which one it is.
    QPointer<FFmpegRunner> converting_;
    QString convertingName_;
    int conversionGeneration_ = 0;
    // The user's file asked about before anything is copied of it, which
    // question it is, and what follows when it is cancelled.
    std::optional<QString> lookingUp_;
    int lookupGeneration_ = 0;
    std::function<void()> afterLookupCancel_;
};
