#include "services/audio/StreamLayout.h"

#include "platform/ChildProcesses.h"
#include "platform/OutsideFile.h"
#include "platform/WorkStop.h"
#include "services/audio/FFmpegLocator.h"

#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {
// A page: "OggS", version 0, flags, granule, serial, sequence, checksum,
// the count of its segments, their sizes, then the segments.
constexpr int kHeader = 27;
constexpr int kPositionAt = 6;
constexpr int kSerialAt = 14;
constexpr int kChecksumAt = 22;
constexpr char kFirstPage = 0x02;
// A stream's first packet names its codec and its rate and channels; a
// first page holds that packet alone. Longer than any of them.
constexpr int kKindBytes = 255;

quint32 pageChecksum(const QByteArray& page)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        const quint8 byte = (i >= kChecksumAt && i < kChecksumAt + 4) ? 0 : quint8(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) & 0xff) ^ byte];
    }
    return crc;
}

// The whole page at `at`, or nothing where none stands there whole.
std::optional<QByteArray> pageAt(QFile& file, qint64 at)
{
    if (!file.seek(at))
        return std::nullopt;
    QByteArray page = file.read(kHeader);
    if (page.size() < kHeader || !page.startsWith("OggS") || page[4] != 0)
        return std::nullopt;
    const int segments = quint8(page[26]);
    const QByteArray sizes = file.read(segments);
    if (sizes.size() < segments)
        return std::nullopt;
    qint64 body = 0;
    for (const char size : sizes)
        body += quint8(size);
    page += sizes;
    page += file.read(body);
    if (page.size() < kHeader + segments + body)
        return std::nullopt;
    const quint32 stated = quint32(quint8(page[22])) | quint32(quint8(page[23])) << 8 | quint32(quint8(page[24])) << 16
        | quint32(quint8(page[25])) << 24;
    if (pageChecksum(page) != stated)
        return std::nullopt;
    return page;
}

// Where the next "OggS" after `from` begins; nothing when none follows.
std::optional<qint64> nextCapture(QFile& file, qint64 from)
{
    constexpr qint64 kBlock = 64 * 1024;
    for (qint64 at = from;; at += kBlock - 3) {
        if (WorkStop::current().raised() || !file.seek(at))
            return std::nullopt;
        const QByteArray block = file.read(kBlock);
        const qsizetype found = block.indexOf("OggS");
        if (found >= 0)
            return at + found;
        if (block.size() < kBlock)
            return std::nullopt;
    }
}
}

bool StreamLayout::Chain::hasSound() const
{
    // Theora, Daala and Dirac pictures, Kate and OGM subtitles or pictures,
    // and the Skeleton index: a chain of these alone has nothing to hear.
    static const char* const silent[] = {"\x80theora", ("\x80" "daala"), "BBCD", "\x80kate", "\x01video", "\x01text", "fishead"};
    return carriesPackets && std::any_of(kinds.begin(), kinds.end(), [](const QByteArray& kind) {
        return std::none_of(std::begin(silent), std::end(silent), [&](const char* s) { return kind.startsWith(s); });
    });
}

int StreamLayout::playedStreams(const QByteArray& probeJson)
{
    int played = 0;
    const QJsonObject root = QJsonDocument::fromJson(probeJson).object();
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        const bool cover = stream.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt() != 0;
        if (type == QLatin1String("audio") || type == QLatin1String("subtitle") || (type == QLatin1String("video") && !cover))
            ++played;
    }
    return played;
}

QList<StreamLayout::Sound> StreamLayout::sounds(const QByteArray& probeJson)
{
    QList<Sound> found;
    const QJsonObject root = QJsonDocument::fromJson(probeJson).object();
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String("audio"))
            continue;
        Sound sound {stream.value(QStringLiteral("codec_name")).toString(), stream.value(QStringLiteral("channels")).toInt()};
        // ffprobe writes numbers as text, and "N/A" or nothing where it knows none.
        bool ok = false;
        const double stated = stream.value(QStringLiteral("duration")).toString().toDouble(&ok);
        if (ok && stated > 0)
            sound.stated = stated;
        const double start = stream.value(QStringLiteral("start_time")).toString().toDouble(&ok);
        if (ok)
            sound.start = start;
        found << sound;
    }
    return found;
}

double StreamLayout::fileSeconds(const QByteArray& probeJson)
{
    const QJsonObject format = QJsonDocument::fromJson(probeJson).object().value(QStringLiteral("format")).toObject();
    return format.value(QStringLiteral("duration")).toString().toDouble();
}

bool StreamLayout::isOgg(const QByteArray& probeJson)
{
    const QJsonObject format = QJsonDocument::fromJson(probeJson).object().value(QStringLiteral("format")).toObject();
    return format.value(QStringLiteral("format_name")).toString().split(QLatin1Char(',')).contains(QLatin1String("ogg"));
}

QList<StreamLayout::Chain> StreamLayout::oggChains(const QString& path)
{
    OutsideFile outside(path, std::numeric_limits<qint64>::max());
    if (!outside.isOpen())
        return {};
    QFile& file = outside.file();
    QList<Chain> chains;
    // A chain starts with the first pages of its streams, side by side; a
    // first page after any other page, or after bytes that are no page,
    // starts the next chain.
    bool amongFirstPages = false;
    std::optional<qint64> at = nextCapture(file, 0);
    for (int page = 0; at; ++page) {
        if (page % 256 == 0 && WorkStop::current().raised())
            return chains;
        const std::optional<QByteArray> whole = pageAt(file, *at);
        if (!whole) {
            amongFirstPages = false;
            at = nextCapture(file, *at + 1);
            continue;
        }
        const bool first = ((*whole)[5] & kFirstPage) != 0;
        if (first && !amongFirstPages)
            chains.append(StreamLayout::Chain {.start = *at});
        // Header packets stand at position 0; a page on which no packet
        // ends has the position -1.
        const qint64 position = qFromLittleEndian<qint64>(whole->constData() + kPositionAt);
        if (!first && !chains.isEmpty() && position > 0)
            chains.last().carriesPackets = true;
        if (first) {
            chains.last().serials << qFromLittleEndian<quint32>(whole->constData() + kSerialAt);
            // The first packet: its segments up to the first one shorter than 255 bytes.
            const int segments = quint8((*whole)[26]);
            int packet = 0;
            for (int i = 0; i < segments; ++i) {
                packet += quint8((*whole)[kHeader + i]);
                if (quint8((*whole)[kHeader + i]) < 255)
                    break;
            }
            chains.last().kinds << whole->mid(kHeader + segments, std::min(packet, kKindBytes));
        }
        amongFirstPages = first;
        at = *at + whole->size();
        if (*at >= file.size())
            break;
    }
    return chains;
}

std::optional<bool> StreamLayout::singleForPlayer(const QString& path)
{
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    const ChildProcesses::Run p = ChildProcesses::shared().run(probe,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type:stream_disposition=attached_pic:format=format_name"), QStringLiteral("-of"),
            QStringLiteral("json"), QStringLiteral("file:") + QFileInfo(path).absoluteFilePath()},
        60000);
    if (!p.ok())
        return std::nullopt;
    if (playedStreams(p.standardOutput) > 1)
        return false;
    if (!isOgg(p.standardOutput))
        return true;
    const QList<Chain> chains = oggChains(path);
    if (WorkStop::current().raised())
        return std::nullopt;
    return chains.size() <= 1;
}
