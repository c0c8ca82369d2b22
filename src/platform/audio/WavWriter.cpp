#include "platform/audio/WavWriter.h"

#include <QtEndian>

namespace {
void putU32(QByteArray& b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }
void putU16(QByteArray& b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
}

WavWriter::~WavWriter() { close(); }

QByteArray WavWriter::header(int channels, int sampleRate, quint32 dataBytes)
{
    QByteArray h(44, '\0');
    memcpy(h.data(), "RIFF", 4);
    putU32(h, 4, 36 + dataBytes);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    putU32(h, 16, 16);
    putU16(h, 20, 1); // PCM
    putU16(h, 22, quint16(channels));
    putU32(h, 24, quint32(sampleRate));
    putU32(h, 28, quint32(sampleRate * channels * 2));
    putU16(h, 32, quint16(channels * 2));
    putU16(h, 34, 16);
    memcpy(h.data() + 36, "data", 4);
    putU32(h, 40, dataBytes);
    return h;
}

bool WavWriter::open(const QString& path, int channels, int sampleRate, QString* error)
{
    close();
    channels_ = channels;
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    file_.setFileName(path);
    // Unbuffered: a refused write shows at once, and the size counted is what
    // reached the file, so the header always describes readable samples.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error)
            *error = file_.errorString();
        return false;
    }
    const QByteArray h = header(channels, sampleRate, 0);
    if (file_.write(h) != h.size()) {
        if (error)
            *error = file_.errorString();
        file_.close();
        return false;
    }
    return true;
}

bool WavWriter::write(const char* data, qint64 bytes)
{
    if (!file_.isOpen() || bytes <= 0)
        return file_.isOpen();
    const qint64 n = file_.write(data, bytes);
    if (n > 0)
        dataBytes_ += n;
    if (n == bytes)
        return true;
    // A frame cut in half by a full disk would shift every sample after it
    // for a reader; the file ends at the last whole frame instead.
    const qint64 frameBytes = qint64(channels_) * 2;
    dataBytes_ -= dataBytes_ % frameBytes;
    file_.resize(44 + dataBytes_);
    file_.seek(44 + dataBytes_);
    return false;
}

void WavWriter::patchSizes()
{
    if (!file_.isOpen())
        return;
    // A WAV cannot describe more than 4 GiB; past that the sizes stay at the
    // maximum and readers fall back to the file's length.
    const quint32 data = quint32(std::min<qint64>(dataBytes_, 0xFFFFFFFFLL - 36));
    QByteArray riff(4, '\0'), size(4, '\0');
    putU32(riff, 0, 36 + data);
    putU32(size, 0, data);
    const qint64 end = file_.pos();
    file_.seek(4);
    file_.write(riff);
    file_.seek(40);
    file_.write(size);
    file_.seek(end);
    file_.flush();
}

void WavWriter::close()
{
    if (!file_.isOpen())
        return;
    patchSizes();
    file_.close();
}
