#include "services/audio/WavLayout.h"

#include "platform/WorkStop.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace {
// The size field a streaming writer leaves when it cannot (or need not) go
// back, and the one RF64 puts in place of a size that is kept in "ds64".
constexpr quint32 kNoSize = 0xFFFFFFFFu;
constexpr qint64 k4GiB = qint64(1) << 32;

bool isChunkId(const char* id)
{
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;
    }
    return true;
}

bool isSixtyFourBit(const QByteArray& head) { return head.startsWith("RF64") || head.startsWith("BW64"); }
}

bool WavLayout::isWave(const QByteArray& head)
{
    return head.size() >= 12 && (head.startsWith("RIFF") || isSixtyFourBit(head)) && head.mid(8, 4) == "WAVE";
}

std::optional<WavLayout> WavLayout::read(QIODevice& file, qint64 fileSize)
{
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (!isWave(head))
        return std::nullopt;
    const bool wide = isSixtyFourBit(head);
    const WorkStop& stop = WorkStop::current();
    std::optional<qint64> wideDataSize;
    WavLayout layout;
    qint64 at = 12;
    for (int chunks = 0; chunks < kMaxChunks && at <= kHeaderLimit; ++chunks) {
        if (stop.raised() || !file.seek(at))
            return std::nullopt;
        const QByteArray header = file.read(8);
        if (header.size() < 8 || !isChunkId(header.constData()))
            return std::nullopt;
        const QByteArray id = header.left(4);
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        const qint64 body = at + 8;
        if (id == "fmt ") {
            const QByteArray fmt = file.read(qMin<quint32>(size, 64));
            if (fmt.size() < 16)
                return std::nullopt;
            layout.byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (id == "ds64" && wide) {
            // The 64-bit sizes: the whole RIFF's first, then the data's.
            const QByteArray ds64 = file.read(16);
            if (ds64.size() < 16)
                return std::nullopt;
            wideDataSize = qFromLittleEndian<qint64>(ds64.constData() + 8);
        } else if (id == "data") {
            if (layout.byteRate == 0)
                return std::nullopt;
            layout.dataOffset = body;
            const qint64 available = std::max<qint64>(0, fileSize - body);
            if (wide && size == kNoSize && wideDataSize && *wideDataSize > 0)
                layout.statedBytes = *wideDataSize;
            else if (size != 0 && size != kNoSize)
                layout.statedBytes = qint64(size);
            // A 32-bit size that wrapped: a writer that kept counting past
            // 4 GiB and wrote the low half. The samples then reach the file's
            // end a whole number of 4 GiB later.
            if (layout.statedBytes && !wide && available - *layout.statedBytes >= k4GiB
                && (available - *layout.statedBytes) % k4GiB == 0)
                layout.statedBytes.reset();
            layout.bytes = layout.statedBytes ? std::min(*layout.statedBytes, available) : available;
            return layout;
        }
        // Chunks are padded to an even size.
        at = body + qint64(size) + (size & 1);
    }
    return std::nullopt;
}
