#include "services/audio/MP3ConverterService.h"

#include "services/audio/AudioFileKinds.h"
#include "core/SettingsKeys.h"

#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "platform/AppLogger.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/RestatedCopy.h"
#include "services/audio/SingleStreamPlan.h"
#include "core/FileNameBounds.h"
#include "core/FutureContinuation.h"
#include "core/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QFutureWatcher>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <memory>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static constexpr auto kLogSource = "Halvora/MP3ConverterService";

namespace {
// Completes with `out` on success, with the error otherwise.
FFmpegRunner::Completion deliverPath(const QString& out, MP3ConverterService::PathCompletion done)
{
    return [out, done = std::move(done)](std::optional<ConverterError> error) {
        done(error ? std::nullopt : std::optional<QString>(out), error);
    };
}

// Runs after the duration is known (or at once when none is needed).
void withDuration(bool measure, const QString& path, std::function<void(double)> next)
{
    if (!measure) {
        next(0);
        return;
    }
    FFmpegDuration::load(path).then(QCoreApplication::instance(), [next = std::move(next)](std::optional<double> d) {
        next(d.value_or(0));
    });
}

// The folder of `target` when no file can be made there (its permissions, a
// read-only disk, a folder that could not be made).
std::optional<QString> unwritableFolder(const QString& target)
{
    // Probed by a file without a name, which an end of the run at any moment
    // leaves nowhere: nothing, not even for a moment, stands under the
    // target's name or in the user's folder.
    const QString folder = QFileInfo(target).absolutePath();
    int fd = ::open(QFile::encodeName(folder).constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    int error = errno;
    // A file system that makes no such file: under a hidden name of its own,
    // named in the journal before it is made.
    if (error == EOPNOTSUPP || error == EISDIR) {
        const QString probe = PartialFiles::besideTarget(target);
        if (PartialFiles::shared().makeNew(probe)) {
            PartialFiles::shared().discard(probe);
            return std::nullopt;
        }
        error = errno;
    }
    if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR)
        return QFileInfo(target).absolutePath();
    return std::nullopt;
}

QString failureText(const char* prefix, int status, const QString& text)
{
    return QString::fromUtf8(prefix) + QString::number(status) + QStringLiteral("): ") + text;
}

// Why the copy an import needs could not be made where it goes.
ConverterError fileError(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return ConverterError(ConverterError::Case::diskFull, QString::fromLocal8Bit(std::strerror(error)));
    if (error == EROFS || error == EACCES || error == EPERM)
        return ConverterError(ConverterError::Case::copyNotWritten, QString::fromLocal8Bit(std::strerror(error)));
    return ConverterError(ConverterError::Case::fileError, QString::fromLocal8Bit(std::strerror(error)));
}

// The copy's name is the user's file's, cut where the name of its partial
// file (".<name> (n).partial-XXXXXXXX.<ext>") would pass the bytes a name
// may have: a long name the user's file system took must not fail the copy.
QString copyBaseName(const QString& inputURL, const QString& extension)
{
    const qsizetype added = QByteArrayLiteral(". (9999).partial-XXXXXXXX.").size() + extension.toUtf8().size();
    return FileNameBounds::boundedTitle(QFileInfo(inputURL).completeBaseName(), added);
}

}

const QSet<QString>& MP3ConverterService::standardExtensions() { return AudioFileKinds::standard(); }

QString MP3ConverterService::fallbackDirectory()
{
    static const QString dir = Paths::documentsDir() + QStringLiteral("/Halvora");
    return dir;
}

QString MP3ConverterService::defaultDirectory()
{
    const QString configured = UserDefaults::standard().stringOr(SettingsKeys::recordingDefaultFolderPath, QString());
    if (configured.isEmpty())
        return fallbackDirectory();
    if (QFileInfo::exists(configured))
        return configured;
    AppLogger::shared().warning(QStringLiteral("Aufnahme-Ordner nicht gefunden (") + configured
            + QStringLiteral(") — Fallback auf ~/Documents/Halvora"),
        kLogSource);
    return fallbackDirectory();
}

QString MP3ConverterService::getAutoSaveURL(const QString& suggestedFilename, const FreeFileName::Reserved& reserved) const
{
    const QString dir = defaultDirectory();
    if (!QFileInfo::exists(dir))
        QDir().mkpath(dir);
    for (int n = 0;; ++n) {
        const QString candidate = dir + QLatin1Char('/') + suggestedFilename
            + (n == 0 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".mp3");
        // Nothing stands under a recording's name before its MP3 is whole
        // (the conversion takes this or the next free name); a meeting's
        // record holds it from the moment it names it.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink() && !(reserved && reserved(candidate)))
            return candidate;
    }
}

QStringList MP3ConverterService::conversionArguments(const QString& source, const QString& target, bool withProgress)
{
    const qint64 ch = UserDefaults::standard().intOr(SettingsKeys::audioChannels, 0);
    const QString bitrate = UserDefaults::standard().stringOr(SettingsKeys::audioBitrate, QStringLiteral("64k"));
    QStringList args { QStringLiteral("-nostdin"), QStringLiteral("-i"), source, QStringLiteral("-ac"),
        QString::number(ch < 1 ? 2 : ch), QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-b:a"), bitrate };
    if (withProgress)
        args << QStringLiteral("-progress") << QStringLiteral("pipe:2");
    args << QStringLiteral("-y") << target;
    return args;
}

QPointer<FFmpegRunner> MP3ConverterService::convert(const QString& wavURL, const QString& to, Progress progress,
    Completion done, NameTaken took, FreeFileName::Reserved reserved) const
{
    QPointer<FFmpegRunner> runner = new FFmpegRunner();
    // A folder that takes no file would fail ffmpeg with nothing but its exit
    // code: it is said in words, before ffmpeg starts, and the recording stays.
    if (const auto folder = unwritableFolder(to)) {
        QTimer::singleShot(0, runner, [runner, done, folder = *folder] {
            done(ConverterError(ConverterError::Case::folderNotWritable, folder));
            runner->deleteLater();
        });
        return runner;
    }
    const bool measure = bool(progress);
    withDuration(measure, wavURL, [runner, wavURL, to, progress, done, took, reserved](double duration) {
        if (!runner)
            return;
        FFmpegRunner::Spec spec;
        // Written beside the recording's name and renamed when judged whole:
        // nothing half-converted ever stands under that name.
        spec.outputPath = PartialFiles::besideTarget(to);
        spec.finalPath = to;
        // A file that came to stand at the name meanwhile is someone else's.
        spec.finalReplacesNothing = true;
        spec.reserved = reserved;
        auto taken = std::make_shared<QString>(to);
        spec.took = [taken, took](const QString& path) {
            *taken = path;
            if (took)
                took(path);
        };
        spec.arguments = conversionArguments(wavURL, spec.outputPath, progress && duration > 0);
        spec.duration = duration;
        spec.progress = progress;
        spec.cancellable = true;
        spec.completionNeedsDuration = true;
        spec.failureLine = [](int s, const QString& t) { return failureText("ffmpeg conversion failed (exit ", s, t); };
        // The recording is deleted after this: the MP3 must hold all of it.
        spec.check = ConversionCheck::Expectation { wavURL, 0, std::nullopt };
        runner->start(spec, [taken, done](std::optional<ConverterError> error) {
            if (!error) {
                QFileInfo fi(*taken);
                if (!fi.exists()) {
                    error = ConverterError(ConverterError::Case::fileError, QStringLiteral("%1: not readable").arg(*taken));
                } else if (fi.size() > 52428800) {
                    AppLogger::shared().warning(
                        QStringLiteral("File size %1 MB exceeds 50 MB limit").arg(fi.size() / 1048576), kLogSource);
                }
            }
            done(error);
        });
    });
    return runner;
}

QPointer<FFmpegRunner> MP3ConverterService::compressForUpload(
    const QString& sourceURL, Progress progress, PathCompletion done) const
{
    QPointer<FFmpegRunner> runner = new FFmpegRunner();
    withDuration(true, sourceURL, [runner, sourceURL, progress, done](double duration) {
        if (!runner)
            return;
        // A name of its own: another meeting's audio may stand at any fixed one.
        const std::optional<QString> made = MeetingAudio::scratchInTemp(QFileInfo(sourceURL).completeBaseName() + QStringLiteral("_compressed.mp3"));
        if (!made) {
            const int error = errno;
            done(std::nullopt, fileError(error));
            runner->deleteLater();
            return;
        }
        const QString out = *made;
        FFmpegRunner::Spec spec;
        spec.arguments = { QStringLiteral("-nostdin"), QStringLiteral("-i"), sourceURL, QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("22050"), QStringLiteral("-b:a"),
            QStringLiteral("32k"), QStringLiteral("-progress"), QStringLiteral("pipe:2"), QStringLiteral("-y"), out };
        spec.outputPath = out;
        spec.duration = duration;
        spec.progress = progress;
        spec.cancellable = true;
        spec.failureLine = [](int s, const QString& t) { return failureText("ffmpeg compress failed (exit ", s, t); };
        // This copy is what gets uploaded and charged.
        spec.check = ConversionCheck::Expectation { sourceURL, 0, std::nullopt };
        runner->start(spec, deliverPath(out, done));
    });
    return runner;
}

QPointer<FFmpegRunner> MP3ConverterService::restateForUpload(const QString& sourceURL, PathCompletion done) const
{
    const QFileInfo in(sourceURL);
    QPointer<FFmpegRunner> runner = new FFmpegRunner();
    // Beside the compressed copy under a name of its own, named in the
    // journal before ffmpeg writes it, and gone once the backend has it.
    const std::optional<QString> made = MeetingAudio::scratchInTemp(in.completeBaseName() + QStringLiteral("_upload.") + in.suffix().toLower());
    if (!made) {
        const int error = errno;
        QTimer::singleShot(0, runner, [runner, done, error] {
            done(std::nullopt, fileError(error));
            runner->deleteLater();
        });
        return runner;
    }
    const QString out = *made;
    FFmpegRunner::Spec spec;
    spec.arguments = RestatedCopy::arguments(sourceURL, out);
    spec.outputPath = out;
    spec.cancellable = true;
    spec.failureLine = [](int s, const QString& t) { return failureText("ffmpeg stream copy failed (exit ", s, t); };
    // This copy is what gets uploaded and charged: it must hold all the source plays.
    spec.check = ConversionCheck::Expectation { sourceURL, 0, std::nullopt };
    runner->start(spec, [out, done](std::optional<ConverterError> error) {
        if (error) {
            PartialFiles::shared().discard(out);
            return done(std::nullopt, error);
        }
        FutureContinuation::onFinished(WorkPool::shared().run([out] { return RestatedCopy::settle(out); }),
            QCoreApplication::instance(), [out, done](bool settled) {
                if (settled)
                    return done(out, std::nullopt);
                PartialFiles::shared().discard(out);
                done(std::nullopt, ConverterError(ConverterError::Case::fileError, QStringLiteral("%1: length not restated").arg(out)));
            });
    });
    return runner;
}

QPointer<FFmpegRunner> MP3ConverterService::convertToStandardFormat(const QString& inputURL, PathCompletion done) const
{
    // The result becomes a meeting's audio, and stands for the file it was
    // made from: in a folder of its own that carries that file's mark, so a
    // second import of the file is known as the same recording.
    return convertPlanned(inputURL, [inputURL](const QString& extension) {
        return MeetingAudio::scratchInTemp(copyBaseName(inputURL, extension) + QLatin1Char('.') + extension, inputURL);
    }, std::move(done));
}

QPointer<FFmpegRunner> MP3ConverterService::convertToStandardFormat(
    const QString& inputURL, const QString& outputDirectory, PathCompletion done) const
{
    return convertPlanned(inputURL, [inputURL, outputDirectory](const QString& extension) {
        // A folder of the caller's own: a copy this run made of the same
        // input is replaced; any other file there stays, and the copy takes
        // a free name.
        Paths::ensurePrivateDir(outputDirectory);
        const QString name = copyBaseName(inputURL, extension) + QLatin1Char('.') + extension;
        const QString wanted = outputDirectory + QLatin1Char('/') + name;
        if (PartialFiles::shared().names(wanted))
            PartialFiles::shared().discard(wanted);
        // No free name is a failure: any fixed one may be a meeting's audio.
        return PartialFiles::shared().makeFree(outputDirectory, name);
    }, std::move(done));
}

QPointer<FFmpegRunner> MP3ConverterService::convertPlanned(const QString& inputURL, MakeOutput makeOutput, PathCompletion done) const
{
    QPointer<FFmpegRunner> runner = new FFmpegRunner();
    // ffprobe may take a while on a long file: not on the main thread. A
    // cancel meanwhile is kept by the runner and ends its start at once.
    const QFuture<SingleStreamPlan::Plan> planned = WorkPool::shared().run([inputURL] { return SingleStreamPlan::forFile(inputURL); });
    FutureContinuation::onFinished(planned, QCoreApplication::instance(),
        [runner, inputURL, makeOutput = std::move(makeOutput), done = std::move(done)](const SingleStreamPlan::Plan& plan) {
            if (!runner)
                return;
            const auto fail = [&](const ConverterError& error) {
                done(std::nullopt, error);
                runner->deleteLater();
            };
            if (runner->isCancelled())
                return fail(ConverterError(ConverterError::Case::cancelled));
            // Temporary until an import takes it (PartialFiles::keep): the
            // run's quit, or the next start, takes it; named in the journal
            // before it was made.
            const std::optional<QString> out = makeOutput(plan.extension);
            if (!out)
                return fail(fileError(errno));
            const QFileInfo in(inputURL);
            FFmpegRunner::Spec spec;
            spec.outputPath = PartialFiles::besideTarget(*out);
            spec.finalPath = *out;
            spec.arguments = QStringList {QStringLiteral("-nostdin")};
            for (int i = 0; i < plan.inputs; ++i)
                spec.arguments << QStringLiteral("-i") << inputURL;
            // Chapters would come back as a text stream in an M4A.
            spec.arguments << plan.arguments << QStringLiteral("-map_chapters") << QStringLiteral("-1") << QStringLiteral("-y")
                           << spec.outputPath;
            const QString ext = in.suffix();
            spec.failureLine = [ext, to = plan.extension](int, const QString& t) {
                return QStringLiteral("ffmpeg format conversion failed (") + ext + QStringLiteral(" → ") + to + QStringLiteral("): ") + t;
            };
            // The copy becomes the meeting's audio and is uploaded. A mix
            // lasts as long as its longest track, not as the first.
            spec.check = ConversionCheck::Expectation {inputURL, 0, std::nullopt};
            // Packets copied as they are: the copy's own reach is checked
            // against what the source states, the source not read again.
            if (plan.inputs == 1 && plan.arguments.contains(QStringLiteral("copy")))
                spec.check->copiedLength = plan.statedSeconds;
            if (plan.inputs > 1) {
                if (plan.statedSeconds)
                    spec.check->length = plan.statedSeconds;
                else
                    spec.check.reset();
            }
            const QString successLine = QStringLiteral("Converted ") + in.fileName() + QStringLiteral(" → ") + QFileInfo(*out).fileName();
            // A long file takes a while: the user may give up on it.
            spec.cancellable = true;
            runner->start(spec, [out = *out, done, successLine](std::optional<ConverterError> error) {
                // The reservation is there before ffmpeg runs; left empty it is no output.
                if (!error && QFileInfo(out).size() == 0)
                    error = ConverterError(ConverterError::Case::outputFileMissing);
                if (error)
                    PartialFiles::shared().discard(out);
                else
                    AppLogger::shared().info(successLine, kLogSource);
                done(error ? std::nullopt : std::optional<QString>(out), error);
            });
        });
    return runner;
}

QString MP3ConverterService::formatTimeForFFmpeg(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const qint64 whole = qint64(seconds);
    const int ms = int((seconds - double(whole)) * 1000);
    return QString::asprintf("%02lld:%02lld:%02lld.%03d", whole / 3600, (whole % 3600) / 60, whole % 60, ms);
}

QStringList MP3ConverterService::trimArguments(const QString& input, double startTime, double endTime, const QString& output)
{
    QStringList args { QStringLiteral("-nostdin"), QStringLiteral("-i"), input, QStringLiteral("-ss"),
        formatTimeForFFmpeg(startTime), QStringLiteral("-to"), formatTimeForFFmpeg(endTime) };
    const QString inExt = QFileInfo(input).suffix().toLower();
    const QString outExt = QFileInfo(output).suffix().toLower();
    if (inExt == QLatin1String("mp3") && outExt == QLatin1String("mp3"))
        args << QStringLiteral("-c") << QStringLiteral("copy");
    else if (outExt == QLatin1String("mp3"))
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-q:a") << QStringLiteral("2");
    // Any other output keeps its container's own encoder (WAV stays PCM, m4a AAC).
    args << QStringLiteral("-progress") << QStringLiteral("pipe:2") << QStringLiteral("-y") << output;
    return args;
}

QPointer<FFmpegRunner> MP3ConverterService::trimAudio(const QString& inputURL, double startTime, double endTime,
    bool replaceOriginal, Progress onProgress, PathCompletion done) const
{
    const QFileInfo in(inputURL);
    const QString base = in.completeBaseName();
    // Replacing in place keeps the file's format: MP3 data under a .wav name
    // would be unreadable for players that trust the extension.
    const bool isMp3 = in.suffix().toLower() == QLatin1String("mp3");
    const QString ext = (replaceOriginal && !isMp3 && !in.suffix().isEmpty()) ? in.suffix() : QStringLiteral("mp3");
    // In place, the cut is written beside the original, on its disk, so one
    // rename can put it there once it is whole (MeetingAudio::replace); a new
    // file goes to the temporary folder under a name nobody holds.
    std::optional<QString> out;
    if (replaceOriginal) {
        out = MeetingAudio::scratch(in.absolutePath(), base + QLatin1Char('.') + ext);
    } else {
        Paths::ensurePrivateDir(Paths::tempDir());
        for (int i = 0; i < 16 && !out; ++i) {
            const QString candidate = Paths::tempDir() + QLatin1Char('/') + base + QStringLiteral("_trimmed_")
                + TextRules::uuidString(QUuid::createUuid()).left(8) + QStringLiteral(".mp3");
            if (PartialFiles::shared().makeNew(candidate))
                out = candidate;
            else if (errno != EEXIST)
                break;
        }
    }
    QPointer<FFmpegRunner> runner = new FFmpegRunner();
    if (!out) {
        const int error = errno;
        QTimer::singleShot(0, runner, [runner, done, error] {
            done(std::nullopt, fileError(error));
            runner->deleteLater();
        });
        return runner;
    }
    FFmpegRunner::Spec spec;
    spec.arguments = trimArguments(inputURL, startTime, endTime, *out);
    spec.outputPath = *out;
    spec.duration = endTime - startTime;
    spec.progress = onProgress;
    spec.cancellable = true;
    spec.failureLine = [](int s, const QString& t) { return failureText("ffmpeg trim failed (exit ", s, t); };
    // In place, the original is replaced by this file: it must hold the whole part kept.
    spec.check = ConversionCheck::Expectation { inputURL, startTime, endTime };
    runner->start(spec, deliverPath(*out, std::move(done)));
    return runner;
}

bool MP3ConverterService::shouldOfferCompression(const QString& url)
{
    const QFileInfo fi(url);
    return fi.exists() && fi.size() > 83886080;
}

qint64 MP3ConverterService::fileSize(const QString& url)
{
    const QFileInfo fi(url);
    return fi.exists() ? fi.size() : 0;
}
