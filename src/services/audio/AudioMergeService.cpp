/*
 * Joins several audio files into one MP3 by running ffmpeg, and measures the length of a single
 * file. A merge first turns down requests that cannot or must not run, then adds up the input
 * lengths on the worker pool, and only then starts ffmpeg from the main thread, writing to a
 * partial file beside the target. What ffmpeg prints on stderr goes through ProgressParser, which
 * turns status lines into progress against that total and keeps the text as the message for a
 * failed merge. The process callbacks share one closing step that reports the outcome once and
 * tidies up the hook, the partial file and the process.
 */
#include "services/audio/AudioMergeService.h"
#include "services/audio/MeetingAudio.h"

#include "platform/ChildProcesses.h"
#include "platform/FreeFileName.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/WorkPool.h"
#include "platform/AppLogger.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/FFmpegLocator.h"
#include "services/audio/FFmpegSupport.h"
#include "localization/LocalizationService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <memory>

static constexpr auto kLogSource = "Halvora/AudioMergeService";

AudioMergeService::AudioMergeService(Locator locateFFmpeg)
    : locateFFmpeg_(std::move(locateFFmpeg))
{
}

QFuture<std::optional<double>> AudioMergeService::getAudioDuration(const QString& url)
{
    // Measuring runs on the worker pool, so the caller gets a future at once and is not held up.
    return WorkPool::shared().run([url]() -> std::optional<double> {
        const auto d = FFmpegDuration::seconds(url);
        if (!d) {
            AppLogger::shared().warning(QStringLiteral("Could not get duration for ") + QFileInfo(url).fileName()
                    + QStringLiteral(": no readable duration"),
                kLogSource);
            return std::nullopt;
        }
        // NaN, infinite, zero and negative lengths count as no length, so a caller that gets a
        // value may divide by it.
        if (!std::isfinite(*d) || *d <= 0)
            return std::nullopt;
        return d;
    });
}

AudioMergeService::ProgressParser::ProgressParser(double totalDuration, Progress onProgress)
    : totalDuration_(totalDuration)
    , onProgress_(std::move(onProgress))
{
}

// Takes stderr in chunks of any size, which may end in the middle of a line. One call reports
// progress at most once, from the newest line that can be read.
void AudioMergeService::ProgressParser::handleData(const QByteArray& data)
{
    const auto decoded = FFmpegSupport::decodeUtf8(data);
    if (!decoded)
        return;
    const QString& text = *decoded;
    // Collected before the progress check below, so the error text is there even when nobody
    // listens for progress or the total is unknown.
    errorOutput_ += text;
    buffer_ += text;
    // Written as a negation so that a NaN total stops here too, as 0 does when no input had a
    // readable length.
    if (!onProgress_ || !(totalDuration_ > 0))
        return;
    // ffmpeg ends its running status with a carriage return and ordinary messages with a newline,
    // so both separate lines.
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    const QStringList lines = buffer_.split(breaks);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!lines[i].contains(QLatin1String("time=")))
            continue;
        // A line without a readable time, such as "time=N/A", gives nothing, and the search goes
        // on to the line before it.
        if (const auto p = parseLine(lines[i])) {
            onProgress_(*p);
            break;
        }
    }
    // Only the text after the last break stays for the next chunk: "time=00:00:05.00\rsize=10"
    // leaves "size=10". Without a break the whole buffer waits.
    const qsizetype last = std::max(buffer_.lastIndexOf(QLatin1Char('\r')), buffer_.lastIndexOf(QLatin1Char('\n')));
    if (last >= 0)
        buffer_ = buffer_.mid(last + 1);
}

// Reads "time=00:01:30.50 speed=45.2x" as 0 * 3600 + 1 * 60 + 30.5 = 90.5 seconds at speed 45.2. A
// line without a usable time yields nothing, while a missing or unreadable speed only leaves the
// speed at 0.
std::optional<MergeProgress> AudioMergeService::ProgressParser::parseLine(const QString& line) const
{
    static const QRegularExpression timeRe(QStringLiteral("time=(\\d+):(\\d+):([\\d.]+)"));
    static const QRegularExpression speedRe(QStringLiteral("speed=\\s*([\\d.]+)x"));
    const auto m = timeRe.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    // mid(5) cuts off the five characters of "time=" and leaves the three figures.
    const QStringList pieces = m.captured(0).mid(5).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    // The pattern lets through figures such as "1.2.3", so each conversion is checked as well.
    bool ok[3] = {};
    const double h = pieces[0].toDouble(&ok[0]), mi = pieces[1].toDouble(&ok[1]), s = pieces[2].toDouble(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;
    MergeProgress p { h * 3600 + mi * 60 + s, totalDuration_, 0 };
    const auto sm = speedRe.match(line);
    if (sm.hasMatch()) {
        QString t = sm.captured(0);
        t.remove(QStringLiteral("speed=")).remove(QLatin1Char('x'));
        bool okSpeed = false;
        const double v = t.trimmed().toDouble(&okSpeed);
        p.speed = okSpeed ? v : 0;
    }
    return p;
}

QStringList AudioMergeService::mergeArguments(const QStringList& inputs, const QString& output)
{
    // ffmpeg's concat demuxer reads every file with the first one's decoder,
    // so an MP3 followed by a WAV fails; the concat filter decodes each input
    // on its own. "file:" keeps a path from being read as another protocol.
    QStringList args;
    QString graph;
    for (int i = 0; i < inputs.size(); ++i) {
        args << QStringLiteral("-i") << QStringLiteral("file:") + inputs[i];
        graph += QStringLiteral("[%1:a:0]").arg(i);
    }
    // For two inputs the graph reads "[0:a:0][1:a:0]concat=n=2:v=0:a=1[merged]": the first audio
    // stream of each, in list order, joined into one output without video. n must equal the number
    // of labels before it.
    graph += QStringLiteral("concat=n=%1:v=0:a=1[merged]").arg(inputs.size());
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[merged]")
         << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-q:a") << QStringLiteral("2")
         << QStringLiteral("-y") << QStringLiteral("file:") + output;
    return args;
}

namespace {
// Blocks while it measures each input in turn. An input without a readable length is logged and
// left out, so the total can fall short of the real length; it serves progress only and never
// stops a merge.
double totalDurationOf(const QStringList& inputs)
{
    double total = 0;
    for (const QString& url : inputs) {
        if (WorkStop::current().raised())
            break;
        const auto d = FFmpegDuration::seconds(url);
        if (!d) {
            AppLogger::shared().warning(QStringLiteral("Could not get duration for ") + QFileInfo(url).fileName()
                    + QStringLiteral(": ") + QStringLiteral("no readable duration"),
                kLogSource);
            continue;
        }
        if (std::isfinite(*d) && *d > 0)
            total += *d;
    }
    return total;
}
}

// On success done gets the path of the finished file, otherwise an error. The stop must not be
// null, as it is used without a check.
void AudioMergeService::mergeAudioFiles(const QStringList& inputs, const QString& outputName,
    const QString& outputDirectory, Progress onProgress, Completion done, WorkStopPtr stop) const
{
    AppLogger::shared().info(
        QStringLiteral("Merging %1 audio files to '%2'").arg(inputs.size()).arg(outputName), kLogSource);
    auto fail = [done](MergeError e) { FFmpegSupport::onMain([done, e] { done(std::nullopt, e); }); };
    if (inputs.isEmpty()) {
        fail(MergeError(MergeError::Case::noFilesProvided));
        return;
    }
    const QString ffmpeg = locateFFmpeg_ ? locateFFmpeg_() : FFmpegLocator::ffmpegPath();
    if (!QFileInfo::exists(ffmpeg)) {
        fail(MergeError(MergeError::Case::ffmpegNotFound));
        return;
    }
    const QString output = QDir(outputDirectory).filePath(outputName + QStringLiteral(".mp3"));
    // Canonical paths resolve symbolic links and "..", so an input is recognised under another
    // spelling. The path is empty when no file exists there, and then no input can be the output.
    const QString outputCanonical = QFileInfo(output).canonicalFilePath();
    for (const QString& in : inputs) {
        // Writing over an input would destroy it while ffmpeg still reads it.
        const QString inCanonical = QFileInfo(in).canonicalFilePath();
        if (!outputCanonical.isEmpty() && inCanonical == outputCanonical) {
            fail(MergeError(MergeError::Case::mergeProcessFailed,
                localized("Die Ausgabedatei ist eine der Eingabedateien: %@").replace(QStringLiteral("%@"), QFileInfo(output).fileName())));
            return;
        }
    }

    // A meeting's audio is replaced only with its record, never by a merge.
    const auto meetingsAudio = [output] {
        return MergeError(MergeError::Case::mergeProcessFailed,
            localized("Die Ausgabedatei ist die Audiodatei eines Meetings: %@").replace(QStringLiteral("%@"), QFileInfo(output).fileName()));
    };
    if (PartialFiles::shared().keeps(output)) {
        fail(meetingsAudio());
        return;
    }

    // Measuring blocks, so it runs on the pool; the continuation is bound to the application
    // object and therefore runs on the main thread, where the process is created and its signals
    // arrive.
    WorkPool::shared().run([inputs] { return totalDurationOf(inputs); })
        .then(QCoreApplication::instance(), [=](double total) {
            // No merge starts while the program quits.
            if (WorkPool::shared().isStopping())
                return;
            if (stop->raised()) {
                done(std::nullopt, MergeError(MergeError::Case::cancelled));
                return;
            }
            // ffmpeg writes beside the target; the target is replaced only
            // after success. Named before ffmpeg makes it: a quit or a kill
            // during the merge leaves nothing in the user's folder for good.
            const QString partial = PartialFiles::besideTarget(output);
            PartialFiles::shared().add(partial);
            auto* process = new QProcess();
            process->setProgram(ffmpeg);
            process->setArguments(mergeArguments(inputs, partial));
            // With no input to read, ffmpeg cannot stop to wait for an answer.
            process->setStandardInputFile(QProcess::nullDevice());
            process->setStandardOutputFile(QProcess::nullDevice());
            ChildProcesses::shared().adopt(*process);
            auto parser = std::make_shared<ProgressParser>(total, onProgress);
            auto finished = std::make_shared<bool>(false);
            // The user gave up on the merge: ffmpeg ends (on the main thread,
            // where the process lives), and its end reports the cancel.
            auto cancelled = std::make_shared<bool>(false);
            // Becomes null once the process is deleted, so a cancel that arrives late touches
            // nothing.
            QPointer<QProcess> running(process);
            // The hook lives no longer than its stop.
            struct Watch {
                // Declared before the hook because members are destroyed in reverse order: the
                // hook goes first, while its stop still exists.
                WorkStopPtr stop;
                WorkStop::Hook hook;
            };
            auto hook = std::make_shared<Watch>();
            hook->stop = stop;
            hook->hook = stop->onRaise([running, cancelled] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [running, cancelled] {
                    *cancelled = true;
                    if (running && running->state() != QProcess::NotRunning)
                        ChildProcesses::shared().end(*running);
                });
            });
            // The first call wins and later ones do nothing. The hook is released before the
            // process goes; the partial file is deleted only on an error, since after success it
            // has already been moved. deleteLater is needed because this runs inside one of the
            // process's own signals.
            auto end = [=](std::optional<QString> out, std::optional<MergeError> error) {
                if (*finished)
                    return;
                *finished = true;
                hook->hook = WorkStop::Hook();
                if (error)
                    QFile::remove(partial);
                PartialFiles::shared().keep(partial);
                process->deleteLater();
                done(out, error);
            };
            QObject::connect(process, &QProcess::readyReadStandardError, process, [process, parser] {
                const QByteArray chunk = process->readAllStandardError();
                if (!chunk.isEmpty())
                    parser->handleData(chunk);
            });
            // A process that fails to start never emits finished, so this case has to close the
            // merge itself. Other errors are left to the finished handler.
            QObject::connect(process, &QProcess::errorOccurred, process, [process, end](QProcess::ProcessError e) {
                if (e == QProcess::FailedToStart)
                    end(std::nullopt, MergeError(MergeError::Case::mergeProcessFailed, process->errorString()));
            });
            QObject::connect(process, &QProcess::finished, process,
                [process, parser, end, partial, output, cancelled, meetingsAudio](int code, QProcess::ExitStatus status) {
                    // Output may still be waiting when the process ends, and the last lines often
                    // hold the reason for a failure.
                    const QByteArray rest = process->readAllStandardError();
                    if (!rest.isEmpty())
                        parser->handleData(rest);
                    // Asked before the exit status, because an ffmpeg that was ended on request
                    // would otherwise be reported as a failed merge.
                    if (*cancelled) {
                        AppLogger::shared().info(QStringLiteral("Merge cancelled"), kLogSource);
                        end(std::nullopt, MergeError(MergeError::Case::cancelled));
                        return;
                    }
                    if (status != QProcess::NormalExit || code != 0) {
                        const QString text = parser->errorOutput();
                        end(std::nullopt, MergeError(MergeError::Case::mergeProcessFailed,
                                              text.isEmpty() ? QStringLiteral("Unbekannter Fehler") : text));
                        return;
                    }
                    // A file that became a meeting's audio meanwhile stays.
                    if (PartialFiles::shared().keeps(output)) {
                        end(std::nullopt, meetingsAudio());
                        return;
                    }
                    // The user's folder: a file that stands at the name (the
                    // user's own, an earlier merge's) stays, and the result
                    // takes the next free name, one no meeting holds either.
                    const std::optional<QString> taken = FreeFileName::moveToFree(partial, output,
                        [](const QString& path) { return !MeetingAudio::meetingsNaming(path).isEmpty(); });
                    if (!taken) {
                        end(std::nullopt, MergeError(MergeError::Case::fileError, QString::fromLocal8Bit(strerror(errno))));
                        return;
                    }
                    AppLogger::shared().info(
                        QStringLiteral("Merge complete: ") + QFileInfo(*taken).fileName(), kLogSource);
                    // Reports the name really taken, which differs from the requested one when
                    // that was occupied.
                    end(*taken, std::nullopt);
                });
            process->start();
        });
}
