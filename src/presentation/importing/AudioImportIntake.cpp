#include "presentation/importing/AudioImportIntake.h"

#include "app/AppState.h"
#include "app/ErrorNotice.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "core/FutureContinuation.h"
#include "core/Result.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "presentation/MainWindowViewModel.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/FFmpegRunner.h"
#include "services/audio/MP3ConverterService.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <memory>

static constexpr auto kLogSource = "Halvora/MainWindowView";

namespace {
struct CopyFailure {
    QString reason;
};

// A copy the intake made (dropped data, a conversion) that no form imports:
// it goes. A file the user picked is not named by PartialFiles and stays.
void letGo(const std::optional<QString>& path)
{
    if (path)
        PartialFiles::shared().discard(*path);
}

QString lowerExtension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// A reason in our own words the user can act on (a full disk, a cut-off
// copy); ffmpeg's own text stays in the log.
QString userReason(const ConverterError& error)
{
    switch (error.kind()) {
    case ConverterError::Case::diskFull:
    case ConverterError::Case::outputIncomplete:
    case ConverterError::Case::copyNotWritten:
        return error.description();
    default:
        return {};
    }
}

// Runs off the main thread: the data can be a long recording.
Result<QString, CopyFailure> writeDropCopy(const QByteArray& bytes, const QString& name)
{
    const QString folder = AudioImportIntake::dropFolder();
    if (!Paths::ensurePrivateDir(folder))
        return CopyFailure {QStringLiteral("Ordner nicht verfügbar: ") + folder};
    // A free name: an earlier drop of the same name may already be a meeting's audio.
    // Temporary until a form imports it; named in the journal before it is made.
    const std::optional<QString> target = PartialFiles::shared().makeFree(folder, name);
    if (!target)
        return CopyFailure {QStringLiteral("kein freier Dateiname für ") + name};
    QFile out(*target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
        const QString why = out.errorString();
        out.close();
        QFile::remove(*target);
        PartialFiles::shared().keep(*target);
        return CopyFailure {why};
    }
    out.close();
    return *target;
}
}

AudioImportIntake::AudioImportIntake(AppState& state, MainWindowViewModel& window, QObject* parent)
    : QObject(parent)
    , state_(state)
    , window_(window)
{
    // A new choice of Voice Memos is an import the user starts.
    connect(&window_, &MainWindowViewModel::voiceMemosQueued, this, [this] {
        clearRefusal(state_);
        processNextVoiceMemoImport();
    });
    // A choice made before the window existed waits in the queue already.
    if (!window_.voiceMemoImportQueue().isEmpty())
        processNextVoiceMemoImport();
}

AudioImportIntake::~AudioImportIntake()
{
    // Nobody waits for the verdict any more.
    if (checkStop_)
        checkStop_->raise();
}

bool AudioImportIntake::isDroppableAudio(const QString& path)
{
    return AudioFileKinds::droppable().contains(lowerExtension(path));
}

bool AudioImportIntake::needsConversion(const QString& path)
{
    return !MP3ConverterService::standardExtensions().contains(lowerExtension(path));
}

QString AudioImportIntake::dropFolder()
{
    return Paths::tempDir() + QStringLiteral("/Halvora-drop");
}

QString AudioImportIntake::sanitizedDropName(const QString& suggested, const QString& mimeType)
{
    // Only the last component: the suggestion comes from another program and
    // must not name a folder or a place outside the drop folder.
    QString name = suggested;
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    for (const QChar c : std::as_const(name))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            clean += c;
    clean = clean.trimmed();
    // No hidden files, and nothing left of ".", ".." or "...".
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    clean = clean.trimmed();
    // The copy is checked by its name like any other file: a name that does
    // not say audio gets the extension of the data's type.
    const QString suffix = QMimeDatabase().mimeTypeForName(mimeType).preferredSuffix();
    if (clean.isEmpty())
        clean = QStringLiteral("Audio");
    if (!suffix.isEmpty() && !AudioFileKinds::isAudioName(clean))
        clean += QLatin1Char('.') + suffix;
    // Room for " (n)" within the 255 bytes a file name may have.
    while (clean.toUtf8().size() > 240) {
        const int dot = int(clean.lastIndexOf(QLatin1Char('.')));
        const QString ext = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        clean = clean.left(clean.size() - ext.size() - 1) + ext;
    }
    return clean;
}

void AudioImportIntake::setShowImportSheet(bool value)
{
    showImportSheet_ = value;
    if (value) {
        emit importSheetChanged();
        return;
    }
    // The form closed: nothing on Linux holds access to the file beyond its
    // path. A copy the form did not import goes (an import kept it).
    letGo(std::exchange(importFileURL_, std::nullopt));
    importSourceURL_.reset();
    importSourceBytes_ = -1;
    emit importSheetChanged();
    if (!window_.voiceMemoImportQueue().isEmpty()) {
        const QPointer<AudioImportIntake> self(this);
        Clock::shared().singleShot(nextVoiceMemoDelayMs, this, [self] {
            if (self)
                self->processNextVoiceMemoImport();
        });
    }
}

bool AudioImportIntake::offerUnconverted(const QString& path, std::function<void()> rejected)
{
    if (!needsConversion(path)) {
        offer(path, std::move(rejected));
        return true;
    }
    // An unusual kind in an Ogg container: the check's copy converts it,
    // reading every chain, where the converter keeps only the first codec's.
    // A film's sound too: the check says so where it has none.
    if (AudioImportCheck::beginsAsOgg(path) || AudioFileKinds::isVideoName(path)) {
        offer(path, std::move(rejected), AudioImportCheck::Layers::copy);
        return true;
    }
    return false;
}

void AudioImportIntake::offer(const QString& path, std::function<void()> rejected, AudioImportCheck::Layers layers, const QString& source,
    qint64 sourceBytes)
{
    // The latest file wins: a check that finishes after a newer offer (a new
    // Voice Memos choice, another drop) must not put its older file back.
    const int generation = ++offerGeneration_;
    if (checkStop_)
        checkStop_->raise();
    // A copy still being checked is not offered any more.
    if (const std::optional<QString> earlier = std::exchange(checking_, path); earlier != path)
        letGo(earlier);
    checkingSource_ = source.isEmpty() ? path : source;
    checkStop_ = WorkStop::create();
    checkConverts_ = layers == AudioImportCheck::Layers::copy;
    afterCancel_ = rejected;
    checkProgress_.reset();
    emit checkingChanged();
    const QFuture<AudioImportCheck::Measurement> check = AudioImportCheck::runMeasured(path, checkStop_, AudioImportCheck::minimumSeconds, layers);
    AudioImportCheck::watchProgress(check, this, [this, generation](double fraction) {
        if (generation != offerGeneration_ || !checkStop_)
            return;
        checkProgress_ = fraction;
        emit checkingChanged();
    });
    FutureContinuation::onFinished(check, this,
        [this, path, source = source.isEmpty() ? path : source, sourceBytes, generation, rejected = std::move(rejected)](
            const AudioImportCheck::Measurement& measured) {
            if (generation != offerGeneration_) {
                AudioImportCheck::dropCopy(measured, path);
                return;
            }
            checkStop_.reset();
            checking_.reset();
            checkProgress_.reset();
            afterCancel_ = {};
            emit checkingChanged();
            if (!measured.rejection) {
                // A file of several streams comes as a single-stream copy:
                // an earlier copy of ours it was made from goes.
                if (measured.file != path)
                    letGo(path);
                // The size of the user's file as it was read: the check's
                // own where it read that file, the conversion's otherwise.
                present(measured.file, source, source == path ? measured.bytes : sourceBytes);
                return;
            }
            reportRejection(state_, path, *measured.rejection);
            letGo(path);
            if (rejected)
                rejected();
        });
}

QString AudioImportIntake::checkingName() const
{
    if (converting_)
        return convertingName_;
    if (checking_)
        return QFileInfo(checkingSource_).fileName();
    if (lookingUp_)
        return QFileInfo(*lookingUp_).fileName();
    return {};
}

void AudioImportIntake::cancelCheck()
{
    // A conversion ends as cancelled and reports so (convert).
    if (converting_) {
        converting_->cancel();
        return;
    }
    if (lookingUp_ && !checkStop_) {
        // The question's answer is taken by nobody; nothing was copied.
        ++lookupGeneration_;
        lookingUp_.reset();
        const std::function<void()> next = std::exchange(afterLookupCancel_, {});
        AppLogger::shared().info(QStringLiteral("Import check cancelled"), kLogSource);
        emit checkingChanged();
        if (next)
            next();
        return;
    }
    if (!checkStop_)
        return;
    ++offerGeneration_;
    checkStop_->raise();
    checkStop_.reset();
    checkProgress_.reset();
    letGo(std::exchange(checking_, std::nullopt));
    const std::function<void()> next = std::exchange(afterCancel_, {});
    AppLogger::shared().info(QStringLiteral("Import check cancelled"), kLogSource);
    emit checkingChanged();
    if (next)
        next();
}

void AudioImportIntake::reportRejection(AppState& state, const QString& path, const AudioImportCheck::Rejection& rejection)
{
    AppLogger::shared().error(QStringLiteral("Import abgelehnt (") + QFileInfo(path).fileName() + QStringLiteral("): ")
            + AudioImportCheck::reason(rejection.problem)
            + (rejection.detail.isEmpty() ? QString() : QStringLiteral(" ") + rejection.detail),
        kLogSource);
    ErrorNotice notice;
    notice.text = AudioImportCheck::message(path, rejection.problem);
    notice.importRefusal = true;
    state.setErrorNotice(notice);
}

void AudioImportIntake::clearRefusal(AppState& state)
{
    if (state.errorNotice() && state.errorNotice()->importRefusal)
        state.setErrorNotice(std::nullopt);
}

void AudioImportIntake::startImportOf(AppState& state, QObject* context, const QString& path, std::function<bool()> wanted,
    std::function<void()> go, std::function<void()> refused)
{
    clearRefusal(state);
    askFirst(state, context, path, std::move(wanted), std::move(go), std::move(refused));
}

void AudioImportIntake::askFirst(AppState& state, QObject* context, const QString& path, std::function<bool()> wanted,
    std::function<void()> go, std::function<void()> refused)
{
    // Known by the file and what it holds, before a copy of minutes is made
    // only to be refused when the form is confirmed.
    state.pipeline().askKnownRecording(path, context,
        [&state, path, wanted = std::move(wanted), go = std::move(go), refused = std::move(refused)](
            const std::shared_ptr<Transcription>& owner) {
            if (!wanted())
                return;
            if (!owner)
                return go();
            state.pipeline().refuseKnownRecording(path, owner);
            if (refused)
                refused();
        });
}

void AudioImportIntake::lookUp(const QString& path, std::function<void()> go, std::function<void()> refused)
{
    const int generation = ++lookupGeneration_;
    lookingUp_ = path;
    afterLookupCancel_ = refused;
    emit checkingChanged();
    const QPointer<AudioImportIntake> self(this);
    const auto current = [self, generation] { return self && generation == self->lookupGeneration_; };
    const auto settle = [self] {
        self->lookingUp_.reset();
        self->afterLookupCancel_ = {};
        emit self->checkingChanged();
    };
    // The roads that start here let go of an earlier refusal themselves;
    // a Voice Memo's turn in its queue keeps the refusal of the one before.
    askFirst(
        state_, this, path, current,
        [settle, go = std::move(go)] {
            settle();
            go();
        },
        [settle, refused = std::move(refused)] {
            settle();
            if (refused)
                refused();
        });
}

void AudioImportIntake::present(const QString& path, const QString& source, qint64 sourceBytes)
{
    // A newer file takes the form's place: the replaced copy goes.
    if (importFileURL_ != path)
        letGo(importFileURL_);
    importFileURL_ = path;
    importSourceURL_ = source;
    importSourceBytes_ = sourceBytes;
    showImportSheet_ = true;
    emit importSheetChanged();
}

void AudioImportIntake::failImport(const QString& logLine, const QString& reason)
{
    AppLogger::shared().error(logLine, kLogSource);
    // A failure is no passing confirmation: it takes the error banner, which
    // stays until the user has seen it, like every other failure.
    ErrorNotice notice;
    notice.text = localized("Import fehlgeschlagen") + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    notice.importRefusal = true;
    state_.setErrorNotice(notice);
}

void AudioImportIntake::convert(const QString& source, std::function<void(const QString&, qint64)> converted,
    std::function<void(const ConverterError&)> failed, std::function<void()> skipped)
{
    const QPointer<AudioImportIntake> self(this);
    const int generation = ++conversionGeneration_;
    const auto ended = std::make_shared<bool>(false);
    // The file the converter opens now; renamed later, its name tells nothing.
    const qint64 bytes = QFileInfo(source).size();
    const QPointer<FFmpegRunner> runner = MP3ConverterService().convertToStandardFormat(source,
        [self, generation, ended, source, bytes, converted = std::move(converted), failed = std::move(failed), skipped = std::move(skipped)](
            std::optional<QString> path, std::optional<ConverterError> error) {
            *ended = true;
            if (!self)
                return;
            if (generation == self->conversionGeneration_) {
                self->converting_.clear();
                emit self->checkingChanged();
            }
            if (path)
                converted(*path, bytes);
            else if (error && error->kind() == ConverterError::Case::cancelled) {
                AppLogger::shared().info(QStringLiteral("Import conversion cancelled: ") + QFileInfo(source).fileName(), kLogSource);
                if (skipped)
                    skipped();
            } else if (const auto gone = AudioImportCheck::atTheDoor(source)) {
                // Renamed, removed or emptied while it was converted: said
                // as such, not as a failed conversion.
                reportRejection(self->state_, source, *gone);
                if (skipped)
                    skipped();
            } else
                failed(error.value_or(ConverterError(ConverterError::Case::outputFileMissing)));
        });
    // A conversion that ended at once (ffmpeg missing) has reported already.
    if (runner && !*ended && generation == conversionGeneration_) {
        converting_ = runner;
        convertingName_ = QFileInfo(source).fileName();
        emit checkingChanged();
    }
}

void AudioImportIntake::handleDrop(const QMimeData& data)
{
    // Only the first item that is a file or audio data counts; the rest of
    // the drop is ignored. A file comes before data, as a file manager offers both.
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        takeDroppedFile(url.toLocalFile());
        return;
    }
    for (const QString& format : data.formats()) {
        if (!format.startsWith(QLatin1String("audio/")))
            continue;
        const QString suggested = QString::fromUtf8(data.data(QString::fromLatin1(suggestedFileNameFormat)));
        copyDroppedData(data.data(format), sanitizedDropName(suggested, format));
        return;
    }
}

void AudioImportIntake::takeDroppedFile(const QString& path)
{
    clearRefusal(state_);
    // Taken by the drop, a file of another kind is refused in words, never
    // let fall without one.
    if (!isDroppableAudio(path))
        return reportRejection(state_, path, {AudioImportCheck::Problem::notAudioFile, QStringLiteral("dropped")});
    // ffmpeg is started on nothing the door refuses: a FIFO would hold it for good.
    if (const auto rejection = AudioImportCheck::atTheDoor(path))
        return reportRejection(state_, path, *rejection);
    lookUp(path, [this, path] {
        if (offerUnconverted(path))
            return;
        convert(path, [this, path](const QString& converted, qint64 bytes) { offer(converted, {}, AudioImportCheck::Layers::single, path, bytes); },
            [this](const ConverterError& error) {
                failImport(QStringLiteral("Drop-Konvertierung fehlgeschlagen: ") + error.description(), userReason(error));
            });
    });
}

void AudioImportIntake::copyDroppedData(const QByteArray& bytes, const QString& name)
{
    clearRefusal(state_);
    // The latest file wins over one still asked about.
    if (std::exchange(lookingUp_, std::nullopt)) {
        ++lookupGeneration_;
        afterLookupCancel_ = {};
        emit checkingChanged();
    }
    FutureContinuation::onFinished(WorkPool::shared().run([bytes, name] { return writeDropCopy(bytes, name); }), this,
        [this, name](const Result<QString, CopyFailure>& copied) {
            // A failed copy is no file to import: the form would open on nothing.
            if (!copied) {
                failImport(QStringLiteral("Drop-Kopie fehlgeschlagen (") + name + QStringLiteral("): ")
                    + copied.error().reason);
                return;
            }
            offer(copied.value());
        });
}

void AudioImportIntake::importPickedFile(const QString& path)
{
    clearRefusal(state_);
    // A name typed into the picker may name any file: one that is no audio
    // is refused by its name before a conversion is tried on it.
    if (const auto rejection = AudioImportCheck::byName(path))
        return reportRejection(state_, path, *rejection);
    if (const auto rejection = AudioImportCheck::atTheDoor(path))
        return reportRejection(state_, path, *rejection);
    lookUp(path, [this, path] {
        if (offerUnconverted(path))
            return;
        convert(path, [this, path](const QString& converted, qint64 bytes) { offer(converted, {}, AudioImportCheck::Layers::single, path, bytes); },
            [this](const ConverterError& error) {
                failImport(QStringLiteral("Picker-Konvertierung fehlgeschlagen: ") + error.description(), userReason(error));
            });
    });
}

void AudioImportIntake::processNextVoiceMemoImport()
{
    const std::optional<QString> next = window_.takeNextVoiceMemo();
    if (!next)
        return;
    // A rejected recording is skipped at once, like one that fails to convert.
    const auto skip = [this] { processNextVoiceMemoImport(); };
    if (const auto rejection = AudioImportCheck::atTheDoor(*next)) {
        reportRejection(state_, *next, *rejection);
        return skip();
    }
    const QString source = *next;
    lookUp(source, [this, source, skip] { convertVoiceMemo(source, skip); }, skip);
}

void AudioImportIntake::convertVoiceMemo(const QString& source, const std::function<void()>& skip)
{
    if (offerUnconverted(source, skip))
        return;
    convert(
        source, [this, skip, source](const QString& converted, qint64 bytes) {
            offer(converted, skip, AudioImportCheck::Layers::single, source, bytes);
        },
        [this, source](const ConverterError& error) {
            const QString name = QFileInfo(source).fileName();
            AppLogger::shared().error(QStringLiteral("Voice-Memo-Konvertierung fehlgeschlagen (") + name
                    + QStringLiteral("): ") + error.description(),
                kLogSource);
            const QString reason = userReason(error);
            state_.setLastError(L10n::conversionFailed(reason.isEmpty() ? name : name + QStringLiteral(" – ") + reason));
            // A failing recording is skipped without the pause between forms.
            processNextVoiceMemoImport();
        },
        skip);
}
