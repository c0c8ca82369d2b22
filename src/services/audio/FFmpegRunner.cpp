/*
 * Takes one ffmpeg process from launch to a judged and renamed output, and reports once. start()
 * launches it; onStderr() hands each chunk to scan(), which remembers complaints, and turns it
 * into progress where wanted. onFinished() sorts out a cancel, a failure and a missing file, then
 * judgeOutput() leads to succeed() or reject(). These paths end in finish(), which cleans up,
 * queues the completion and schedules the deletion. cancel() sets a flag that the later steps
 * read. A runner serves a single start(), since finished_ and the complaints are not reset.
 */
#include "services/audio/FFmpegRunner.h"

#include "services/audio/FFmpegDuration.h"

#include "core/FutureContinuation.h"
#include "platform/AppLogger.h"
#include "platform/ChildProcesses.h"
#include "platform/FreeFileName.h"
#include "platform/PartialFiles.h"
#include "platform/WorkPool.h"
#include "services/audio/FFmpegLocator.h"
#include "services/audio/FFmpegSupport.h"
#include "core/TextRules.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#include <cstring>

// The same source string as in MP3ConverterService.cpp, so both log under one name.
static constexpr auto kLogSource = "Halvora/MP3ConverterService";

using FFmpegSupport::decodeUtf8;
using FFmpegSupport::onMain;

FFmpegRunner::FFmpegRunner(QObject* parent)
    : QObject(parent)
{
}

FFmpegRunner::~FFmpegRunner()
{
    // For a runner deleted while ffmpeg still runs. QObject deletes its children after this body,
    // so process_ is still valid here.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(1000);
    }
}

// Prefers the microsecond field that -progress writes and falls back to the clock of the status
// line. No value means that this chunk tells no time, not that the run failed.
std::optional<double> FFmpegRunner::parseFFmpegTime(const QString& text)
{
    const int us = text.indexOf(QLatin1String("out_time_us="));
    if (us >= 0) {
        const int from = us + 12;
        int end = -1;
        for (int i = from; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')) {
                end = i;
                break;
            }
        }
        // A number cut off by the end of the chunk would read far too small (83450000 as 8345), so
        // it counts only with its line end. Whole, it gives 83.45 seconds.
        if (end >= 0) {
            bool ok = false;
            const double v = text.mid(from, end - from).trimmed().toDouble(&ok);
            if (ok && v > 0)
                return v / 1000000.0;
        }
    }
    const int t = text.indexOf(QLatin1String("time="));
    if (t < 0)
        return std::nullopt;
    // Eleven characters hold 00:01:23.45, which gives 0 * 3600 + 1 * 60 + 23.45 = 83.45. N/A
    // leaves fewer than three parts and gives no value.
    const QStringList pieces = text.mid(t + 5, 11).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const double h = pieces[0].toDouble(&okH);
    const double m = pieces[1].toDouble(&okM);
    const double s = pieces[2].toDouble(&okS);
    if (!okH || !okM || !okS)
        return std::nullopt;
    return h * 3600 + m * 60 + s;
}

QString FFmpegRunner::filterFFmpegError(const QString& text, int exitCode)
{
    static const char* const kDropped[] = { "ffmpeg version", "Copyright", "built with", "configuration:", "lib",
        "--enable-", "--cc=", "--prefix=" };
    QStringList kept;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const QString trimmed = TextRules::trimSpacesAndTabs(line);
        if (trimmed.isEmpty())
            continue;
        bool drop = false;
        for (const char* prefix : kDropped) {
            // Compared without indentation, though a kept line keeps its own. Just the beginning
            // counts: a line starting with libavutil goes, one starting with [libmp3lame stays.
            if (trimmed.startsWith(QLatin1String(prefix))) {
                drop = true;
                break;
            }
        }
        if (!drop)
            kept << line;
    }
    const QString joined = TextRules::trimWhitespaceAndNewlines(kept.join(QLatin1Char('\n')));
    if (joined.isEmpty())
        return QStringLiteral("ffmpeg beendet mit Exit-Code %1").arg(exitCode);
    return joined;
}

void FFmpegRunner::start(Spec spec, Completion done)
{
    spec_ = std::move(spec);
    done_ = std::move(done);
    // A cancel that came while the caller was still measuring or planning ends the run here: no
    // process is made, and done still hears of it through finish().
    if (cancelled_) {
        finish(ConverterError(ConverterError::Case::cancelled));
        return;
    }
    // Taken before the launch, because removePartialOutput() compares with it to tell whether
    // ffmpeg wrote to the file.
    const QFileInfo before(spec_.outputPath);
    outputBefore_ = before.exists() ? std::optional<std::pair<qint64, QDateTime>>({before.size(), before.lastModified()})
                                    : std::nullopt;
    // Named before ffmpeg makes it: a quit or a kill from here on leaves
    // nothing the next start does not find.
    if (!spec_.outputPath.isEmpty())
        PartialFiles::shared().add(spec_.outputPath);
    process_ = new QProcess(this);
    process_->setProgram(FFmpegLocator::ffmpegPath());
    process_->setArguments(spec_.arguments);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    // Owned like every child: it ends with the program, even one that ffmpeg
    // spends opening a FIFO for good.
    ChildProcesses::shared().adopt(*process_);
    // Progress divides by the duration, so it is read only when that is above 0. Otherwise
    // onStderr() collects the output for the error text.
    readerInstalled_ = spec_.progress && spec_.duration > 0;
    // Connected before start(), which may itself report a failed launch.
    connect(process_, &QProcess::readyReadStandardError, this, &FFmpegRunner::onStderr);
    connect(process_, &QProcess::finished, this, &FFmpegRunner::onFinished);
    connect(process_, &QProcess::errorOccurred, this, &FFmpegRunner::onError);
    process_->start();
}

void FFmpegRunner::cancel()
{
    // A running process whose spec forbids cancelling goes on. Without a process the flag is set
    // anyway: before start() the spec is still the default one, where cancellable is false.
    if (!spec_.cancellable && process_)
        return;
    cancelled_ = true;
    // SIGTERM, and SIGKILL for an ffmpeg that does not listen while it opens its input.
    if (process_ && process_->state() != QProcess::NotRunning)
        ChildProcesses::shared().end(*process_);
}

void FFmpegRunner::onStderr()
{
    const QByteArray chunk = process_->readAllStandardError();
    // Done ahead of the split below, so a complaint is noticed whether or not progress is read.
    scan(chunk);
    if (!readerInstalled_) {
        // Collected while running so ffmpeg never blocks on a full pipe.
        unread_ += chunk;
        return;
    }
    if (chunk.isEmpty())
        return;
    // A chunk may break off inside a multi-byte character; that costs one progress report, not the
    // run.
    const auto text = decodeUtf8(chunk);
    if (!text)
        return;
    if (const auto t = parseFFmpegTime(*text)) {
        // A time past the duration is held at 1.0. The callback is copied into the lambda, as the
        // runner may be gone when it runs.
        const double fraction = std::min(1.0, *t / spec_.duration);
        onMain([p = spec_.progress, fraction] { p(fraction); });
    }
}

void FFmpegRunner::onError(QProcess::ProcessError error)
{
    // QProcess emits no finished() after a failed launch, so the run has to end here. A crash is
    // followed by finished() and left to onFinished().
    if (error == QProcess::FailedToStart)
        finish(ConverterError(ConverterError::Case::launchFailed, process_->errorString()));
}

void FFmpegRunner::onFinished(int exitCode, QProcess::ExitStatus status)
{
    if (finished_)
        return;
    const QByteArray rest = process_->readAllStandardError();
    // The last line may lack its line break; the flush has it judged too.
    scan(rest, true);
    unread_ += rest;
    // Comes before the exit code: an ffmpeg stopped by cancel() would otherwise be reported as
    // failed.
    if (spec_.cancellable && cancelled_) {
        QFile::remove(spec_.outputPath);
        finish(ConverterError(ConverterError::Case::cancelled));
        return;
    }
    // After a crash the exit code means nothing, so -1 takes its place in the log and the error
    // text.
    const int code = status == QProcess::CrashExit ? -1 : exitCode;
    if (status == QProcess::CrashExit || exitCode != 0) {
        const QString text = decodeUtf8(unread_).value_or(QStringLiteral("Unknown error"));
        // failureLine must be set by the caller: calling an empty std::function throws.
        AppLogger::shared().error(spec_.failureLine(code, text), kLogSource);
        // A full disk is named as such, not in ffmpeg's words.
        if (complaint_ == ConversionCheck::Complaint::diskFull)
            finish(ConverterError(ConverterError::Case::diskFull, complaintLines_.join(QLatin1Char('\n'))));
        else
            finish(ConverterError(ConverterError::Case::ffmpegFailed, filterFFmpegError(text, code)));
        return;
    }
    if (!QFile::exists(spec_.outputPath)) {
        finish(ConverterError(ConverterError::Case::outputFileMissing));
        return;
    }
    judgeOutput();
}

// A chunk can end anywhere, so the unfinished tail waits in partialLine_ for the next call: "No
// sp" and then "ace left" with a line break are judged as one line. A carriage return ends a line
// too, since ffmpeg rewrites its status line with it.
void FFmpegRunner::scan(const QByteArray& chunk, bool flush)
{
    partialLine_ += chunk;
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < partialLine_.size(); ++i) {
        if (partialLine_[i] == '\n' || partialLine_[i] == '\r') {
            lines << partialLine_.mid(start, i - start);
            start = i + 1;
        }
    }
    partialLine_.remove(0, start);
    // No complaint is that long; a stream without line breaks must not grow without end.
    if (partialLine_.size() > 65536)
        partialLine_ = partialLine_.right(4096);
    if (flush && !partialLine_.isEmpty())
        lines << std::exchange(partialLine_, QByteArray());
    for (const QByteArray& bytes : std::as_const(lines)) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        const ConversionCheck::Complaint complaint = ConversionCheck::complaintIn(line);
        if (complaint == ConversionCheck::Complaint::none)
            continue;
        // The first complaint stays, except that a full disk replaces another: writeFailed and
        // then diskFull gives diskFull, and a later writeFailed does not undo it.
        if (complaint == ConversionCheck::Complaint::diskFull || complaint_ == ConversionCheck::Complaint::none)
            complaint_ = complaint;
        // A handful is enough to say what went wrong.
        if (complaintLines_.size() < 8)
            complaintLines_ << line;
    }
}

void FFmpegRunner::judgeOutput()
{
    if (complaint_ == ConversionCheck::Complaint::diskFull)
        return reject(ConverterError(ConverterError::Case::diskFull, complaintLines_.join(QLatin1Char('\n'))),
            complaintLines_.join(QStringLiteral(" / ")));
    if (complaint_ == ConversionCheck::Complaint::writeFailed)
        return reject(ConverterError(ConverterError::Case::ffmpegFailed, complaintLines_.join(QLatin1Char('\n'))),
            complaintLines_.join(QStringLiteral(" / ")));
    if (!spec_.check)
        return succeed();
    // Copies for the worker, so that it does not read spec_ from another thread.
    const QString output = spec_.outputPath;
    const ConversionCheck::Expectation expected = *spec_.check;
    FutureContinuation::onFinished(WorkPool::shared().run([output, expected] { return ConversionCheck::verify(output, expected); }),
        this, [this](const std::optional<ConverterError>& problem) {
            // ffmpeg has already ended, so a cancel during the check could only set the flag. It
            // takes effect here, before the output gets its final name.
            if (spec_.cancellable && cancelled_) {
                QFile::remove(spec_.outputPath);
                return finish(ConverterError(ConverterError::Case::cancelled));
            }
            if (problem)
                return reject(*problem, problem->detail());
            succeed();
        });
}

void FFmpegRunner::reject(const ConverterError& error, const QString& why)
{
    AppLogger::shared().error(QStringLiteral("ffmpeg output rejected (") + shownName() + QStringLiteral("): ") + why,
        kLogSource);
    finish(error);
}

void FFmpegRunner::succeed()
{
    // With completionNeedsDuration, a run of unknown length read no progress and gets no lone 1.0
    // at the end either.
    const bool report = spec_.progress && (!spec_.completionNeedsDuration || spec_.duration > 0);
    if (report)
        onMain([p = spec_.progress] { p(1.0); });
    if (!spec_.finalPath.isEmpty() && spec_.finalReplacesNothing) {
        const std::optional<QString> taken = FreeFileName::moveToFree(spec_.outputPath, spec_.finalPath, spec_.reserved);
        if (!taken) {
            // Kept at once, as the calls below may overwrite errno.
            const int error = errno;
            return reject(ConverterError(ConverterError::Case::fileError, QString::fromLocal8Bit(std::strerror(error))),
                QStringLiteral("not renamed into place: ") + QString::fromLocal8Bit(std::strerror(error)));
        }
        FFmpegDuration::renamed(spec_.outputPath, *taken);
        // shownName() and finish() go by the name really taken. took is called directly while
        // finish() queues done, so done can rely on that name.
        spec_.finalPath = *taken;
        if (spec_.took)
            spec_.took(*taken);
    } else if (!spec_.finalPath.isEmpty()) {
        // rename(2) replaces a reservation or an older file in one step; a
        // final name the journal holds (an import's copy) knows both first.
        PartialFiles::shared().renaming(spec_.outputPath, spec_.finalPath);
        // rename(2) works only within one file system, so the partial name has to be on the same
        // one as the final name.
        if (::rename(QFile::encodeName(spec_.outputPath).constData(), QFile::encodeName(spec_.finalPath).constData()) != 0) {
            const int error = errno;
            return reject(ConverterError(ConverterError::Case::fileError, QString::fromLocal8Bit(std::strerror(error))),
                QStringLiteral("not renamed into place: ") + QString::fromLocal8Bit(std::strerror(error)));
        }
        // A final name the journal holds (an import's copy) is this file now.
        PartialFiles::shared().renamedOnto(spec_.finalPath);
        FFmpegDuration::renamed(spec_.outputPath, spec_.finalPath);
    }
    if (!spec_.successLine.isEmpty())
        AppLogger::shared().info(spec_.successLine, kLogSource);
    finish(std::nullopt);
}

QString FFmpegRunner::shownName() const
{
    return QFileInfo(spec_.finalPath.isEmpty() ? spec_.outputPath : spec_.finalPath).fileName();
}

void FFmpegRunner::removePartialOutput() const
{
    if (spec_.outputPath.isEmpty())
        return;
    const QFileInfo now(spec_.outputPath);
    if (!now.exists())
        return;
    // What ffmpeg began is unusable; a file it never touched (it failed on the
    // input first) is left as it was, unless it was only an empty reservation.
    const bool untouched = outputBefore_ && outputBefore_->first > 0 && now.size() == outputBefore_->first
        && now.lastModified() == outputBefore_->second;
    // A file that had content and still has its old size and time stays. One that was empty, or
    // not there before the start, goes.
    if (!untouched)
        QFile::remove(spec_.outputPath);
}

void FFmpegRunner::finish(std::optional<ConverterError> error)
{
    // The first outcome wins; a later call neither touches files nor reports again.
    if (finished_)
        return;
    finished_ = true;
    // A cancel removes the output without asking whether ffmpeg had touched it.
    if (error && error->kind() == ConverterError::Case::cancelled && spec_.cancellable)
        QFile::remove(spec_.outputPath);
    else if (error && error->kind() != ConverterError::Case::cancelled)
        removePartialOutput();
    // An empty reservation of the final name is given back with the run.
    if (error && !spec_.finalPath.isEmpty() && !spec_.finalReplacesNothing) {
        // Just an empty regular file counts as the reservation; a link or a file with content
        // stays.
        const QFileInfo reserved(spec_.finalPath);
        if (reserved.isFile() && !reserved.isSymLink() && reserved.size() == 0)
            QFile::remove(spec_.finalPath);
    }
    // Renamed into place or removed: no longer partial. A whole output
    // without a final name stays named until its caller keeps it.
    if (!spec_.outputPath.isEmpty() && (error || !spec_.finalPath.isEmpty()))
        PartialFiles::shared().keep(spec_.outputPath);
    // Queued so that progress reports dispatched before arrive first.
    onMain([done = std::move(done_), error] {
        if (done)
            done(error);
    });
    // Not deleted directly, because finish() can run inside a signal of process_, which is a child
    // of this object. The completion was moved into the lambda above and so outlives the runner.
    deleteLater();
}
