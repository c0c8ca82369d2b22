// WAVE headers read by their chunks: lengths past 4 GiB, RF64, cut and
// never patched files, and walks over outside bytes that must end at once.
#include "services/audio/AudioImportCheck.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/WavLayout.h"
#include "platform/WorkStop.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace {
constexpr qint64 GiB = qint64(1) << 30;
// 16-bit stereo at 44.1 kHz.
constexpr double kByteRate = 176400;

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le64(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray chunk(const char* id, quint32 size, const QByteArray& body = {}) { return QByteArray(id, 4) + le32(size) + body; }
QByteArray fmt()
{
    return chunk("fmt ", 16, le16(1) + le16(2) + le32(44100) + le32(quint32(kByteRate)) + le16(4) + le16(16));
}
QByteArray riff(const QByteArray& chunks, quint32 size = 0)
{
    return "RIFF" + le32(size ? size : quint32(4 + chunks.size())) + "WAVE" + chunks;
}
QByteArray rf64(quint64 dataSize, const QByteArray& rest)
{
    const QByteArray ds64 = chunk("ds64", 28, le64(0) + le64(dataSize) + le64(dataSize / 4) + le32(0));
    return "RF64" + le32(0xFFFFFFFFu) + "WAVE" + ds64 + rest;
}

// The header followed by a hole up to `total` bytes: sparse, so gigabytes take no room.
QString sparseWave(const QString& name, const QByteArray& head, qint64 total)
{
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("waves/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(head) == head.size() && f.resize(total))
        << path.toStdString();
    return path;
}
}

TEST(WavLayoutTest, LengthsStatedAndHeld)
{
    struct Case {
        const char* name;
        QByteArray head;
        qint64 dataBytes; // held after the header
        std::optional<double> seconds;
        std::optional<double> stated;
    };
    const qint64 twoSeconds = 2 * qint64(kByteRate);
    const qint64 twentyGB = 20'000'000'000LL;
    const QByteArray plainHead = riff(fmt() + chunk("data", quint32(twoSeconds)));
    const QByteArray longHead = riff(fmt() + chunk("data", 0xFFFFFFFFu), 0xFFFFFFFFu);
    const Case cases[] = {
        {"plain", plainHead, twoSeconds, 2.0, 2.0},
        {"a list before the samples", riff(fmt() + chunk("LIST", 5, "INFOx") + QByteArray(1, '\0') + chunk("data", quint32(twoSeconds))),
            twoSeconds, 2.0, 2.0},
        // Cut off after two of ten seconds: the header still promises ten.
        {"cut", riff(fmt() + chunk("data", quint32(10 * kByteRate))), twoSeconds, 2.0, 10.0},
        // A recording that ended before its header was patched.
        {"never patched", riff(fmt() + chunk("data", 0)), 3 * qint64(kByteRate), 3.0, std::nullopt},
        // A streaming writer past 4 GiB leaves 0xFFFFFFFF: 31 h 29 min, not 6 h 45 min.
        {"20 GB streamed", longHead, twentyGB - longHead.size(), (twentyGB - longHead.size()) / kByteRate, std::nullopt},
        // One that kept counting and wrote the low 32 bits of 6 GiB.
        {"wrapped size", riff(fmt() + chunk("data", quint32(2 * GiB))), 6 * GiB, 6 * GiB / kByteRate, std::nullopt},
        {"RF64", rf64(5 * GiB, fmt() + chunk("data", 0xFFFFFFFFu)), 5 * GiB, 5 * GiB / kByteRate, 5 * GiB / kByteRate},
        {"RF64 cut", rf64(8 * GiB, fmt() + chunk("data", 0xFFFFFFFFu)), 5 * GiB, 5 * GiB / kByteRate, 8 * GiB / kByteRate},
        // Outside bytes that describe nothing: each ends the walk at once.
        {"4 GB of zeros after the WAVE mark", "RIFF" + le32(0) + "WAVE", 4 * GiB, std::nullopt, std::nullopt},
        {"a zero chunk after the format", riff(fmt()) + QByteArray(64, '\0') + chunk("data", quint32(twoSeconds)), twoSeconds,
            std::nullopt, std::nullopt},
        {"samples before their format", riff(chunk("data", quint32(twoSeconds))), twoSeconds, std::nullopt, std::nullopt},
        {"the samples beyond the headers' bound", riff(fmt() + chunk("JUNK", 32 * 1024 * 1024)), 32 * 1024 * 1024 + twoSeconds,
            std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray head = c.head;
        // The bound case's data chunk lies behind its 32 MB of junk.
        const bool junk = QByteArray(c.name).contains("bound");
        const QString path = sparseWave(QString::fromUtf8(c.name) + QStringLiteral(".wav"), head, head.size() + c.dataBytes);
        if (junk) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(head.size() + 32 * 1024 * 1024));
            f.write(chunk("data", quint32(twoSeconds)));
        }
        const std::optional<FFmpegDuration::Measured> m = FFmpegDuration::measure(path);
        ASSERT_EQ(m.has_value(), c.seconds.has_value());
        EXPECT_EQ(FFmpegDuration::wavSeconds(path).has_value(), c.seconds.has_value());
        if (!m)
            continue;
        EXPECT_NEAR(m->seconds, *c.seconds, 1e-3);
        ASSERT_EQ(m->stated.has_value(), c.stated.has_value());
        if (c.stated)
            EXPECT_NEAR(*m->stated, *c.stated, 1e-3);
        EXPECT_EQ(m->overstated(), c.stated && *c.stated > *c.seconds + 1);
    }
}

// A file that begins as WAVE but whose headers describe nothing is refused
// as unreadable by its own headers; ffprobe, whose reader steps through the
// same zeros for minutes, is never started on it, whatever its name says.
TEST(WavLayoutTest, AWaveFileWhoseHeadersDescribeNothingCannotBeRead)
{
    const QByteArray zeros = "RIFF" + le32(0) + "WAVE";
    for (const char* name : {"temp_recording_1.wav", "Aufnahme.mp3"}) {
        SCOPED_TRACE(name);
        const QString path = sparseWave(QString::fromUtf8(name), zeros, 4 * GiB);
        EXPECT_FALSE(FFmpegDuration::seconds(path));
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
        ASSERT_TRUE(m.rejection);
        EXPECT_EQ(m.rejection->problem, AudioImportCheck::Problem::damaged);
        EXPECT_EQ(AudioImportCheck::reason(m.rejection->problem),
            QStringLiteral("Die Datei kann nicht gelesen werden: Sie ist beschädigt oder unvollständig."));
    }
}

// The walk over the chunk headers ends at its bound on the number of chunks,
// however small each is, and at once when its work's stop is raised: the
// stop of an import, a recovery or a quit.
TEST(WavLayoutTest, TheWalkEndsAtItsChunkBoundAndAtItsStop)
{
    const auto fileWith = [](int emptyChunks) {
        QByteArray chunks;
        for (int i = 0; i < emptyChunks; ++i)
            chunks += chunk("JUNK", 0);
        const QByteArray head = riff(chunks + fmt() + chunk("data", quint32(kByteRate)));
        return sparseWave(QStringLiteral("chunks-%1.wav").arg(emptyChunks), head, head.size() + qint64(kByteRate));
    };
    struct Case {
        const char* name;
        int emptyChunks;
        bool stopped;
        bool read;
    };
    // The format and the samples are the last two chunks of the walk.
    const Case cases[] = {
        {"within the bound", WavLayout::kMaxChunks - 2, false, true},
        {"past the bound", WavLayout::kMaxChunks - 1, false, false},
        {"a stop raised", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(fileWith(c.emptyChunks));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        WorkStop stop;
        if (c.stopped)
            stop.raise();
        const WorkStop::Scope scope(&stop);
        const std::optional<WavLayout> layout = WavLayout::read(file, file.size());
        ASSERT_EQ(layout.has_value(), c.read);
        if (layout)
            EXPECT_NEAR(layout->seconds(), 1.0, 1e-6);
    }
}
