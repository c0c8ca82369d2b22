#include "services/audio/AudioImportCheck.h"

#include "localization/LocalizationService.h"
#include "platform/OutsideFile.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/ConversionCheck.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/FFmpegLocator.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/SingleStreamPlan.h"
#include "services/audio/StreamLayout.h"
#include "services/audio/WavLayout.h"
#include "platform/ChildProcesses.h"
#include "platform/PartialFiles.h"
#include "platform/WorkPool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
QByteArray firstBytes(const QString& path)
{
    OutsideFile file(path, std::numeric_limits<qint64>::max());
    return file.isOpen() ? file.file().read(16) : QByteArray();
}

// Longer than any meeting takes to convert on a slow machine; the user's
// cancel ends it sooner.
constexpr int kCopyLimitMs = 60 * 60 * 1000;

// PartialFiles lets go of a file on the main thread only (it asks whether a
// meeting keeps it); a copy nobody will take goes from there.
void discardLater(const QString& file)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [file] { PartialFiles::shared().discard(file); }, Qt::QueuedConnection);
}

struct Copy {
    std::optional<QString> file;
    // Why there is none, for the log.
    QString failure;
    // None, for want of room on the disk.
    bool diskFull = false;
    // None, as no chain holds sound.
    bool noSound = false;
    // None, as the temporary folder takes no writes (read-only, no rights).
    bool notWritten = false;
};

// A copy that failed on ffmpeg's complaint about what it writes.
Copy failedStep(const QString& errors, ConversionCheck::Complaint complaint)
{
    Copy copy {std::nullopt, QStringLiteral("single-stream copy failed: ") + errors, complaint == ConversionCheck::Complaint::diskFull};
    copy.notWritten = complaint == ConversionCheck::Complaint::writeFailed;
    return copy;
}

// ffmpeg opens every input of a join at once, and a process may hold only
// so many files (1024 on a usual desktop): a join of more runs is made in
// steps, each joining this many into a lossless part.
constexpr qsizetype kInputsAtOnce = 64;

struct Step {
    bool ok = false;
    QString errors;
    ConversionCheck::Complaint complaint = ConversionCheck::Complaint::none;
};

// How far ffmpeg has come: the time it has written, told by "-progress",
// against the length it is to reach.
struct Way {
    AudioImportCheck::Progress progress;
    double seconds = 0;
};

// ffmpeg with `args`, writing `target`; its way told to `way`.
Step runFFmpeg(const QString& ffmpeg, QStringList args, const QString& target, const Way& way)
{
    args << QStringLiteral("-progress") << QStringLiteral("pipe:1") << QStringLiteral("-y") << QStringLiteral("file:") + target;
    const auto told = [&way](const QByteArray& output) {
        if (!way.progress || way.seconds <= 0)
            return;
        if (const std::optional<double> written = FFmpegDuration::fromProgressOutput(output))
            way.progress(std::clamp(*written / way.seconds, 0.0, 1.0));
    };
    const ChildProcesses::Run p = ChildProcesses::shared().run(ffmpeg, args, kCopyLimitMs, told);
    // ffmpeg may end with 0 after a write failed: its own lines tell.
    Step step {p.ok(), QString::fromUtf8(p.standardError).trimmed()};
    for (const QString& line : step.errors.split(QLatin1Char('\n')))
        if (step.complaint == ConversionCheck::Complaint::none)
            step.complaint = ConversionCheck::complaintIn(line);
    step.ok = step.ok && step.complaint == ConversionCheck::Complaint::none;
    if (step.errors.isEmpty())
        step.errors = QStringLiteral("ffmpeg failed");
    return step;
}

QStringList ffmpegStart()
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-v"),
        QStringLiteral("error")};
}

// `inputs` (ffmpeg input addresses) one after another, the first sound
// stream of each, written to `target` as `codec` says.
Step join(const QString& ffmpeg, const QStringList& inputs, const QStringList& codec, const QString& target, const Way& way = {})
{
    QStringList args = ffmpegStart();
    if (inputs.size() == 1) {
        args << QStringLiteral("-i") << inputs.first() << QStringLiteral("-map") << QStringLiteral("0:a:0");
    } else {
        QString graph;
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            args << QStringLiteral("-i") << inputs[i];
            graph += QStringLiteral("[%1:a:0]").arg(i);
        }
        graph += QStringLiteral("concat=n=%1:v=0:a=1[sound]").arg(inputs.size());
        args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[sound]");
    }
    args << codec;
    return runFFmpeg(ffmpeg, args, target, way);
}

Copy noFile(const QString& what)
{
    const int error = errno;
    Copy copy {std::nullopt, what + QString::fromLocal8Bit(std::strerror(error)), error == ENOSPC};
    copy.notWritten = error == EROFS || error == EACCES || error == EPERM;
    return copy;
}

// A file of several streams in one piece (no Ogg chains one after another):
// its sound as the plan says, copied or mixed.
Copy plannedCopy(const QString& path, const SingleStreamPlan::Plan& plan, const AudioImportCheck::Progress& progress)
{
    const QString ffmpeg = FFmpegLocator::ffmpegPath();
    if (ffmpeg.isEmpty())
        return {std::nullopt, QStringLiteral("ffmpeg not found")};
    const std::optional<QString> made =
        MeetingAudio::scratchInTemp(QFileInfo(path).completeBaseName() + QLatin1Char('.') + plan.extension, path);
    if (!made)
        return noFile(QStringLiteral("no single-stream copy can be made: "));
    QStringList args = ffmpegStart();
    for (int i = 0; i < plan.inputs; ++i)
        args << QStringLiteral("-i") << QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
    // Chapters would come back as a text stream in an M4A.
    args << plan.arguments << QStringLiteral("-map_chapters") << QStringLiteral("-1");
    const Step step = runFFmpeg(ffmpeg, args, *made, Way {progress, plan.statedSeconds.value_or(0)});
    if (!step.ok) {
        discardLater(*made);
        return failedStep(step.errors, step.complaint);
    }
    return {*made, {}};
}

// The first sound stream of `path`, in one piece, as an M4A of its own: the
// same stream the player played and the length is measured by. ffmpeg reads
// an Ogg file's chains one after another as one stream while they are of the
// same kinds; at a chain of other kinds it stops, though without an error,
// and a later chain of the same kinds and serial numbers it reads as the
// earlier one's, its header packets as sound; and it fails on a chain
// without a packet read on into the next. So each run of chains ffmpeg
// reads right is read on its own, and the runs are joined.
Copy singleStreamCopy(const QString& path, const QList<StreamLayout::Chain>& chains, const Way& way)
{
    const QString ffmpeg = FFmpegLocator::ffmpegPath();
    if (ffmpeg.isEmpty())
        return {std::nullopt, QStringLiteral("ffmpeg not found")};
    const QString source = QFileInfo(path).absoluteFilePath();
    // Runs of chains ffmpeg reads on as one stream, each from where it starts
    // to where the next one does; a run without sound has nothing to join.
    struct Run {
        qint64 start = 0;
        qint64 end = 0;
        bool sound = true;
    };
    // From the first page: ffmpeg reads past one tag before it, not two.
    const qint64 firstPage = chains.isEmpty() ? 0 : chains.first().start;
    QList<Run> runs {Run {firstPage, 0, chains.isEmpty() || chains.first().hasSound()}};
    for (qsizetype i = 1; i < chains.size(); ++i) {
        const bool sameSerial = std::any_of(chains[i].serials.begin(), chains[i].serials.end(),
            [&](quint32 serial) { return chains[i - 1].serials.contains(serial); });
        // A chain without a packet is a run of its own, left out: ffmpeg
        // fails on one read on into the next.
        if (chains[i].kinds == chains[i - 1].kinds && !sameSerial && chains[i].carriesPackets && chains[i - 1].carriesPackets) {
            runs.last().sound = runs.last().sound || chains[i].hasSound();
            continue;
        }
        runs.last().end = chains[i].start;
        runs << Run {chains[i].start, 0, chains[i].hasSound()};
    }
    const bool whole = runs.size() == 1 && firstPage == 0;
    runs.removeIf([](const Run& run) { return !run.sound; });
    if (runs.isEmpty())
        return {std::nullopt, QStringLiteral("no chain holds sound"), false, true};
    QStringList inputs;
    if (whole)
        inputs << QStringLiteral("file:") + source;
    for (const Run& run : runs) {
        // The bytes of one run, read as a file of their own; 0 ends at the file's end.
        if (!whole)
            inputs << QStringLiteral("subfile,,start,%1,end,%2,,:file:%3").arg(run.start).arg(run.end).arg(source);
    }
    const std::optional<QString> made = MeetingAudio::scratchInTemp(QFileInfo(path).completeBaseName() + QStringLiteral(".m4a"), path);
    if (!made)
        return noFile(QStringLiteral("no single-stream copy can be made: "));
    QStringList parts;
    const auto failed = [&](const Copy& copy) {
        for (const QString& part : parts)
            discardLater(part);
        discardLater(*made);
        return copy;
    };
    while (inputs.size() > kInputsAtOnce) {
        QStringList joined;
        for (qsizetype at = 0; at < inputs.size(); at += kInputsAtOnce) {
            const std::optional<QString> part = MeetingAudio::scratchInTemp(QStringLiteral("part.flac"));
            if (!part)
                return failed(noFile(QStringLiteral("no part of the single-stream copy can be made: ")));
            parts << *part;
            const Step step = join(ffmpeg, inputs.mid(at, kInputsAtOnce), {QStringLiteral("-c:a"), QStringLiteral("flac")}, *part);
            if (!step.ok)
                return failed(failedStep(step.errors, step.complaint));
            joined << QStringLiteral("file:") + *part;
        }
        inputs = joined;
    }
    const Step step = join(ffmpeg, inputs, {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")}, *made, way);
    if (!step.ok)
        return failed(failedStep(step.errors, step.complaint));
    for (const QString& part : parts)
        discardLater(part);
    return {*made, {}};
}
}

std::optional<AudioImportCheck::Rejection> AudioImportCheck::fromProbeOutput(const QByteArray& json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (const QJsonValue& stream : root.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
            return std::nullopt;
    }
    return Rejection {Problem::noAudio, QStringLiteral("no audio stream")};
}

namespace {
// Whether an Ogg page begins at `at`, behind as many ID3v2 tags as stand
// there (`tags` more at most). A tag's size is not to be trusted: some
// writers put a plain number where seven bits a byte belong, or a footer
// flag on a version without footers; each reading is tried.
bool oggPageAt(QFile& file, qint64 at, int tags)
{
    if (!file.seek(at))
        return false;
    const QByteArray head = file.read(10);
    if (head.startsWith("OggS"))
        return true;
    if (tags == 0 || head.size() < 10 || !head.startsWith("ID3"))
        return false;
    qint64 syncsafe = 0;
    qint64 plain = 0;
    for (int i = 6; i < 10; ++i) {
        syncsafe = (syncsafe << 7) | (quint8(head[i]) & 0x7f);
        plain = (plain << 8) | quint8(head[i]);
    }
    const qint64 end = file.size();
    for (const qint64 size : {syncsafe, plain}) {
        for (const qint64 footer : {0, 10}) {
            const qint64 next = at + 10 + size + footer;
            if (next < end && oggPageAt(file, next, tags - 1))
                return true;
        }
    }
    return false;
}
}

bool AudioImportCheck::beginsAsOgg(const QString& path)
{
    OutsideFile outside(path, std::numeric_limits<qint64>::max());
    // An ID3v2 tag may stand before the first page, as before an MP3's first
    // frame; two do at times.
    return outside.isOpen() && oggPageAt(outside.file(), 0, 3);
}

bool AudioImportCheck::beginsAsAudio(const QByteArray& head)
{
    if (head.size() < 12)
        return false;
    const auto at = [&](int offset, const char* magic) { return head.mid(offset, int(std::strlen(magic))) == magic; };
    if (at(4, "ftyp") || at(0, "fLaC") || at(0, "ID3") || at(0, "OggS") || at(0, "caff") || at(0, "#!AMR")
        || at(0, "wvpk") || at(0, "MAC ") || at(0, "\x1a\x45\xdf\xa3") || at(0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11"))
        return true;
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")))
        return true;
    if ((at(0, "RIFF") || at(0, "RF64") || at(0, "BW64")) && at(8, "WAVE"))
        return true;
    // An MPEG audio frame or an ADTS header: eleven bits of sync.
    return quint8(head[0]) == 0xff && (quint8(head[1]) & 0xe0) == 0xe0;
}

std::optional<AudioImportCheck::Rejection> AudioImportCheck::fromLength(std::optional<double> seconds, double minimum)
{
    if (!seconds)
        return Rejection {Problem::noSound, QStringLiteral("nothing decodes")};
    // An indefinite length plays nothing either.
    if (!std::isfinite(*seconds) || *seconds <= 0 || *seconds < minimum)
        return Rejection {Problem::noSound, QStringLiteral("plays %1 s").arg(*seconds, 0, 'f', 2)};
    return std::nullopt;
}

std::optional<AudioImportCheck::Rejection> AudioImportCheck::byName(const QString& path)
{
    if (AudioFileKinds::isAudioName(path))
        return std::nullopt;
    return Rejection {Problem::notAudioFile, {}};
}

std::optional<AudioImportCheck::Rejection> AudioImportCheck::atTheDoor(const QString& path)
{
    // Only the look and a non-blocking open: a recording may be any size.
    const OutsideFile file(path, std::numeric_limits<qint64>::max());
    switch (file.refusal()) {
    case OutsideFile::Refusal::none: break;
    case OutsideFile::Refusal::missing: return Rejection {Problem::notFound, file.problem()};
    case OutsideFile::Refusal::notRegular: return Rejection {Problem::notRegular, file.problem()};
    case OutsideFile::Refusal::tooLarge:
    case OutsideFile::Refusal::unreadable: return Rejection {Problem::unreadable, file.problem()};
    }
    if (file.size() == 0)
        return Rejection {Problem::empty, {}};
    return std::nullopt;
}

std::optional<AudioImportCheck::Rejection> AudioImportCheck::check(const QString& path)
{
    return measure(path, minimumSeconds, Layers::asTheyAre).rejection;
}

namespace AudioImportCheck {
// The check of the file as it is found while it is read.
Measurement measureAsFound(const QString& path, double minimum, Layers layers, const Progress& progress);
}

AudioImportCheck::Measurement AudioImportCheck::measure(const QString& path, double minimum, Layers layers, const Progress& progress)
{
    // Held open for the check: its size is the one of the file the readers
    // read, also once it has been renamed or removed meanwhile.
    const OutsideFile opened(path, std::numeric_limits<qint64>::max());
    Measurement measured = measureAsFound(path, minimum, layers, progress);
    if (opened.isOpen())
        measured.bytes = opened.size();
    // A file renamed, removed or emptied while it was read fails there as
    // one that cannot be read: it is named as gone instead.
    const bool readersVerdict = measured.rejection
        && (measured.rejection->problem == Problem::damaged || measured.rejection->problem == Problem::noAudio
            || measured.rejection->problem == Problem::noSound || measured.rejection->problem == Problem::notSingled);
    if (readersVerdict && !WorkStop::current().raised()) {
        if (std::optional<Rejection> gone = atTheDoor(path)) {
            gone->detail += QStringLiteral(" (") + measured.rejection->detail + QLatin1Char(')');
            return {gone};
        }
    }
    return measured;
}

AudioImportCheck::Measurement AudioImportCheck::measureAsFound(const QString& path, double minimum, Layers layers, const Progress& progress)
{
    // A film's sound is taken as a copy whatever else it holds.
    if (layers == Layers::single && AudioFileKinds::isVideoName(path))
        layers = Layers::copy;
    // Refused by name first: no reader is started on a file that says it is something else.
    if (auto rejection = byName(path))
        return {rejection};
    if (auto rejection = atTheDoor(path))
        return {rejection};
    const QByteArray head = firstBytes(path);
    // A WAVE file's own headers say all there is (WavLayout); one they cannot
    // describe is not given to ffprobe, whose reader would step through a run
    // of zeros for minutes.
    if (WavLayout::isWave(head)) {
        const std::optional<double> seconds = FFmpegDuration::seconds(path);
        if (WorkStop::current().raised())
            return {Rejection {Problem::noAudio, QStringLiteral("check stopped")}};
        if (!seconds)
            return {Rejection {Problem::damaged, QStringLiteral("WAVE headers cannot be read")}};
        if (auto rejection = fromLength(seconds, minimum))
            return {rejection};
        return {std::nullopt, *seconds, path};
    }
    const QFileInfo info(path);
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty())
        return {Rejection {Problem::noProbe, QStringLiteral("ffprobe not found")}};
    // "file:" keeps a name with a colon or a leading dash a plain file.
    const ChildProcesses::Run p = ChildProcesses::shared().run(probe,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QString::fromLatin1(StreamLayout::soundEntries),
            QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + info.absoluteFilePath()},
        60000);
    if (p.stopped)
        return {Rejection {Problem::noAudio, QStringLiteral("check stopped")}};
    if (p.started && !p.finished)
        return {Rejection {Problem::noAudio, QStringLiteral("ffprobe did not finish")}};
    const QString errors = QString::fromUtf8(p.standardError).trimmed();
    // A file that begins as audio does but cannot be read is cut off or
    // broken (an M4A whose index was to come at its end); anything else
    // under an audio name holds no sound.
    // ffprobe tells of an Ogg file's first chain alone: one of pictures (a
    // silent clip joined before the recording), or one without a packet (a
    // recorder stopped before its first), hides the sound after it.
    const bool ogg = p.ok() ? StreamLayout::isOgg(p.standardOutput) : beginsAsOgg(path);
    const std::optional<Rejection> noSoundFirst = p.ok() ? fromProbeOutput(p.standardOutput)
        : Rejection {beginsAsAudio(head) ? Problem::damaged : Problem::noAudio, errors.isEmpty() ? QStringLiteral("ffprobe failed") : errors};
    if (noSoundFirst && !ogg)
        return {noSoundFirst};
    const QList<StreamLayout::Chain> chains = ogg ? StreamLayout::oggChains(path) : QList<StreamLayout::Chain>();
    if (WorkStop::current().raised())
        return {Rejection {Problem::noAudio, QStringLiteral("check stopped")}};
    // A file ffprobe cannot read is tried as a copy too when a chain of it
    // holds sound: ffprobe reads past tags before the first page only under
    // an ".ogg" name. The copy failing, it is damaged (below).
    const bool sounds = std::any_of(chains.begin(), chains.end(), [](const StreamLayout::Chain& c) { return c.hasSound(); });
    if (noSoundFirst && (!sounds || (p.ok() && chains.size() < 2)))
        return {noSoundFirst};
    QString measured = path;
    std::optional<SingleStreamPlan::Plan> plan;
    // A file of an unusual kind whose sound no road takes as it is (a WMA)
    // comes as a copy every road takes, by whichever door: kept as it is,
    // the player would find no decoder for it.
    const QList<StreamLayout::Sound> soundStreams = p.ok() ? StreamLayout::sounds(p.standardOutput) : QList<StreamLayout::Sound>();
    const bool foreignSound = layers == Layers::single && soundStreams.size() == 1
        && !AudioFileKinds::standard().contains(info.suffix().toLower()) && !SingleStreamPlan::containerFor(soundStreams.first().codec);
    if (layers == Layers::copy || noSoundFirst || foreignSound || StreamLayout::playedStreams(p.standardOutput) > 1 || chains.size() > 1) {
        // Chains one after another are read each on its own and joined; a
        // file in one piece (a film's too) is copied as its sound streams
        // allow.
        const bool onePiece = !noSoundFirst && chains.size() <= 1 && (chains.isEmpty() || chains.first().start == 0);
        if (onePiece)
            plan = SingleStreamPlan::plan(SingleStreamPlan::placed(path, soundStreams), StreamLayout::fileSeconds(p.standardOutput));
        const Copy copy = plan ? plannedCopy(path, *plan, progress) : singleStreamCopy(path, chains, Way {progress, StreamLayout::fileSeconds(p.standardOutput)});
        // A file ffprobe could not read, and no copy could be made of, is
        // damaged, not merely of several chains.
        if (!copy.file && !p.ok() && !copy.diskFull && !copy.notWritten && !WorkStop::current().raised())
            return {noSoundFirst};
        if (!copy.file) {
            const Problem problem = WorkStop::current().raised() ? Problem::noAudio
                : copy.diskFull                                 ? Problem::diskFull
                : copy.notWritten                               ? Problem::copyNotWritten
                : copy.noSound                                  ? Problem::noSound
                                                                : Problem::notSingled;
            return {Rejection {problem, copy.failure}};
        }
        measured = *copy.file;
    }
    // The length the form shows and the price is made of: what the packets
    // reach, whatever the header states, and remembered for the form.
    std::optional<double> seconds = FFmpegDuration::seconds(measured);
    if (seconds && plan)
        seconds = SingleStreamPlan::pricedSeconds(*plan, *seconds);
    const bool keepsCopy = measured != path && layers != Layers::asTheyAre;
    if (measured != path && !keepsCopy)
        discardLater(measured);
    const auto refused = [&](const Rejection& rejection) -> Measurement {
        if (keepsCopy)
            discardLater(measured);
        return {rejection};
    };
    if (WorkStop::current().raised())
        return refused(Rejection {Problem::noAudio, QStringLiteral("check stopped")});
    if (auto rejection = fromLength(seconds, minimum))
        return refused(*rejection);
    return {std::nullopt, *seconds, keepsCopy ? measured : path};
}

QFuture<AudioImportCheck::Measurement> AudioImportCheck::runMeasured(const QString& path, WorkStopPtr stop, double minimum, Layers layers)
{
    return WorkPool::shared().runReporting<Measurement>(std::move(stop), [path, minimum, layers](QPromise<Measurement>& promise) {
        promise.setProgressRange(0, progressSteps);
        promise.addResult(measure(path, minimum, layers, [&promise](double fraction) {
            promise.setProgressValue(int(std::lround(fraction * progressSteps)));
        }));
    });
}

void AudioImportCheck::dropCopy(const Measurement& measured, const QString& checked)
{
    if (!measured.rejection && !measured.file.isEmpty() && measured.file != checked)
        PartialFiles::shared().discard(measured.file);
}

QString AudioImportCheck::reason(Problem problem)
{
    switch (problem) {
    case Problem::notAudioFile: return localized("Die Datei ist keine Audio-Datei.");
    case Problem::notFound: return localized("Die Datei wurde nicht gefunden.");
    case Problem::notRegular: return localized("Das ist keine gewöhnliche Datei, sondern ein Ordner, eine Pipe, ein Socket oder ein Gerät.");
    case Problem::unreadable: return localized("Die Datei kann nicht gelesen werden.");
    case Problem::empty: return localized("Die Datei ist leer.");
    case Problem::noAudio: return localized("Die Datei enthält keine Tonspur.");
    case Problem::damaged: return localized("Die Datei kann nicht gelesen werden: Sie ist beschädigt oder unvollständig.");
    case Problem::noSound: return localized("Die Datei enthält (fast) keinen abspielbaren Ton.");
    case Problem::noProbe: return localized("ffprobe fehlt, die Datei kann nicht geprüft werden.");
    case Problem::diskFull: return localized("Auf dem Datenträger ist kein Platz mehr frei.");
    case Problem::copyNotWritten: return localized("Die Kopie, die der Import braucht, konnte nicht geschrieben werden: Der Ordner für temporäre Dateien nimmt nichts auf.");
    case Problem::notSingled: return localized("Die Datei enthält mehrere Tonspuren oder Abschnitte, und sie konnte nicht in eine einzige umgewandelt werden.");
    }
    return {};
}

QString AudioImportCheck::message(const QString& path, Problem problem)
{
    return localized("„%@“ kann nicht importiert werden.").replace(QStringLiteral("%@"), QFileInfo(path).fileName())
        + QLatin1Char(' ') + reason(problem);
}

void AudioImportCheck::watchProgress(const QFuture<Measurement>& check, QObject* owner, std::function<void(double fraction)> onFraction)
{
    auto* watcher = new QFutureWatcher<Measurement>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, owner,
        [onFraction = std::move(onFraction), reported = false](int value) mutable {
            if (value <= 0 && !reported)
                return;
            reported = true;
            onFraction(double(value) / progressSteps);
        });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(check);
}
