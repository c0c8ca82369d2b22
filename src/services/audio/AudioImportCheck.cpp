#include "services/audio/AudioImportCheck.h"

#include "localization/LocalizationService.h"
#include "platform/OutsideFile.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/FFmpegLocator.h"
#include "services/audio/WavLayout.h"
#include "platform/ChildProcesses.h"
#include "platform/WorkPool.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
QByteArray firstBytes(const QString& path)
{
    OutsideFile file(path, std::numeric_limits<qint64>::max());
    return file.isOpen() ? file.file().read(16) : QByteArray();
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
    return measure(path).rejection;
}

AudioImportCheck::Measurement AudioImportCheck::measure(const QString& path, double minimum)
{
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
        return {std::nullopt, *seconds};
    }
    const QFileInfo info(path);
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty())
        return {Rejection {Problem::noProbe, QStringLiteral("ffprobe not found")}};
    // "file:" keeps a name with a colon or a leading dash a plain file.
    const ChildProcesses::Run p = ChildProcesses::shared().run(probe,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
            QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + info.absoluteFilePath()},
        60000);
    if (p.stopped)
        return {Rejection {Problem::noAudio, QStringLiteral("check stopped")}};
    if (p.started && !p.finished)
        return {Rejection {Problem::noAudio, QStringLiteral("ffprobe did not finish")}};
    const QString errors = QString::fromUtf8(p.standardError).trimmed();
    if (!p.ok()) {
        // A file that begins as audio does but cannot be read is cut off or
        // broken (an M4A whose index was to come at its end); anything else
        // under an audio name holds no sound.
        return {Rejection {beginsAsAudio(head) ? Problem::damaged : Problem::noAudio, errors.isEmpty() ? QStringLiteral("ffprobe failed") : errors}};
    }
    if (auto rejection = fromProbeOutput(p.standardOutput))
        return {rejection};
    // The length the form shows and the price is made of: what the packets
    // reach, whatever the header states, and remembered for the form.
    const std::optional<double> seconds = FFmpegDuration::seconds(path);
    if (WorkStop::current().raised())
        return {Rejection {Problem::noAudio, QStringLiteral("check stopped")}};
    if (auto rejection = fromLength(seconds, minimum))
        return {rejection};
    return {std::nullopt, *seconds};
}

QFuture<std::optional<AudioImportCheck::Rejection>> AudioImportCheck::run(const QString& path, WorkStopPtr stop)
{
    return WorkPool::shared().run(std::move(stop), [path] { return check(path); });
}

QFuture<AudioImportCheck::Measurement> AudioImportCheck::runMeasured(const QString& path, WorkStopPtr stop, double minimum)
{
    return WorkPool::shared().run(std::move(stop), [path, minimum] { return measure(path, minimum); });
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
    }
    return {};
}

QString AudioImportCheck::message(const QString& path, Problem problem)
{
    return localized("„%@“ kann nicht importiert werden.").replace(QStringLiteral("%@"), QFileInfo(path).fileName())
        + QLatin1Char(' ') + reason(problem);
}
