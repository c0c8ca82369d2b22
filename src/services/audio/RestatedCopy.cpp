#include "services/audio/RestatedCopy.h"

#include "platform/WritableOwnFile.h"
#include "services/audio/FFmpegDuration.h"

#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace {
// "fLaC", the STREAMINFO block's header (type 0, 34 bytes), and the block itself.
constexpr qint64 kStreamInfoEnd = 4 + 4 + 34;
// Where the 64 bits of sample rate (20), channels (3), bits per sample (5)
// and total samples (36) begin, and where the 16 bytes of MD5 begin.
constexpr qint64 kRateAndCountAt = 18;
constexpr qint64 kChecksumAt = 26;
constexpr quint64 kCountMask = (quint64(1) << 36) - 1;
}

QStringList RestatedCopy::arguments(const QString& source, const QString& target)
{
    return { QStringLiteral("-nostdin"), QStringLiteral("-i"), QStringLiteral("file:") + QFileInfo(source).absoluteFilePath(),
        QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c"), QStringLiteral("copy"),
        QStringLiteral("-map_metadata"), QStringLiteral("0"), QStringLiteral("-y"),
        QStringLiteral("file:") + QFileInfo(target).absoluteFilePath() };
}

bool RestatedCopy::settle(const QString& copy)
{
    if (QFileInfo(copy).suffix().toLower() != QLatin1String("flac"))
        return true;
    const std::optional<double> reached = FFmpegDuration::packetSeconds(copy);
    if (!reached)
        return false;
    // A copy of our own in the private temporary folder; still opened so
    // that whatever stands there cannot hold the write.
    WritableOwnFile file(copy, std::numeric_limits<qint64>::max(), O_RDWR);
    if (!file.isOpen() || file.size() < kStreamInfoEnd)
        return false;
    unsigned char head[kStreamInfoEnd];
    if (::pread(file.descriptor(), head, sizeof head, 0) != qint64(sizeof head))
        return false;
    if (std::memcmp(head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0 || qFromBigEndian<quint32>(head + 4) % (1u << 24) != 34)
        return false;
    quint64 fields = qFromBigEndian<quint64>(head + kRateAndCountAt);
    const quint64 rate = fields >> 44;
    if (rate == 0)
        return false;
    const quint64 samples = quint64(std::llround(*reached * double(rate)));
    fields = (fields & ~kCountMask) | (samples & kCountMask);
    qToBigEndian<quint64>(fields, head + kRateAndCountAt);
    std::memset(head + kChecksumAt, 0, 16);
    const qint64 changed = kStreamInfoEnd - kRateAndCountAt;
    return ::pwrite(file.descriptor(), head + kRateAndCountAt, size_t(changed), kRateAndCountAt) == changed
        && ::fsync(file.descriptor()) == 0;
}
