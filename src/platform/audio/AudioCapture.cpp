#include "platform/audio/AudioCapture.h"

#include "core/UiText.h"

#include "platform/audio/PulseDefaultSource.h"

#include <QAudioSource>
#include <QMediaDevices>

namespace {
// Qt's own default can lag behind a default just set through libpulse; ask the
// server and pick that device when Qt already knows it.
QAudioDevice currentDefaultInput()
{
    const QString serverDefault = PulseDefaultSource::name();
    if (!serverDefault.isEmpty()) {
        for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
            if (QString::fromUtf8(d.id()) == serverDefault)
                return d;
        }
    }
    return QMediaDevices::defaultAudioInput();
}
}

AudioCapture::AudioCapture(QObject* parent)
    : QObject(parent)
{
}

AudioCapture::~AudioCapture() { stop(); }

bool AudioCapture::start(const QString& filePath, int channels, QString* error)
{
    stop();
    channels_ = std::max(1, channels);
    const QAudioDevice device = currentDefaultInput();
    if (device.isNull()) {
        if (error)
            *error = uiText("Kein Audio-Eingabegerät verfügbar");
        return false;
    }
    writing_ = !filePath.isEmpty();
    if (writing_ && !writer_.open(filePath, channels_, kSampleRate, error))
        return false;

    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(channels_);
    format.setSampleFormat(QAudioFormat::Int16);
    source_ = std::make_unique<QAudioSource>(device, format);
    // About 100 ms: small enough for a live meter, large enough not to drop.
    source_->setBufferSize(kSampleRate / 10 * channels_ * 2);
    io_ = source_->start();
    if (!io_ || source_->error() != QAudio::NoError) {
        if (error)
            *error = uiText("Audio-Eingang konnte nicht geöffnet werden");
        source_.reset();
        writer_.close();
        if (writing_)
            QFile::remove(filePath);
        return false;
    }
    deviceId_ = QString::fromUtf8(device.id());
    // The server may hand over a few KB every 20 ms, whatever the buffer
    // asked for; each read of the stream also wakes the sound library's
    // thread and asks the server for its timing. What arrives waits in the
    // stream (it holds seconds) and is taken about every 100 ms, which keeps
    // the meter as fresh as it is drawn.
    connect(io_, &QIODevice::readyRead, this, [this] {
        if (lastDrain_.isValid() && lastDrain_.elapsed() < kDrainIntervalMs)
            return;
        lastDrain_.start();
        drain();
        emit delivered();
    });
    connect(source_.get(), &QAudioSource::stateChanged, this, &AudioCapture::onStateChanged);
    started_ = true;
    paused_ = false;
    framesCaptured_ = 0;
    lastPatch_ = 0;
    writeFailedReported_ = false;
    partial_.clear();
    lastDrain_.invalidate();
    meter_.reset();
    return true;
}

void AudioCapture::pause()
{
    if (!started_ || paused_)
        return;
    drain();
    source_->suspend();
    paused_ = true;
}

void AudioCapture::resume()
{
    if (!started_ || !paused_)
        return;
    // Whatever the stream still holds was captured while paused: the user
    // paused so that it is not recorded.
    drain();
    partial_.clear();
    source_->resume();
    paused_ = false;
}

void AudioCapture::onStateChanged()
{
    if (!source_ || stopping_ || !started_)
        return;
    const QAudio::Error error = source_->error();
    if (source_->state() != QAudio::StoppedState || error == QAudio::NoError)
        return;
    // Keep what already arrived, close the file with its header right, and
    // report; the source is not restarted.
    const QString reason = error == QAudio::OpenError ? QStringLiteral("open error")
        : error == QAudio::IOError                    ? QStringLiteral("I/O error")
        : error == QAudio::UnderrunError              ? QStringLiteral("underrun")
                                                      : QStringLiteral("fatal error");
    stop();
    emit streamLost(reason);
}

void AudioCapture::stop()
{
    if (!started_)
        return;
    stopping_ = true;
    drain();
    if (io_)
        disconnect(io_, nullptr, this, nullptr);
    disconnect(source_.get(), nullptr, this, nullptr);
    source_->stop();
    source_.reset();
    io_.clear();
    writer_.close();
    started_ = false;
    paused_ = false;
    stopping_ = false;
}

float AudioCapture::averagePowerDb()
{
    drain();
    return meter_.averagePowerDb();
}

void AudioCapture::drain()
{
    if (!io_)
        return;
    // Straight into one buffer kept for the purpose: readAll() would grow a
    // new one, chunk by chunk, on every period of the stream.
    if (block_.size() < kBlockBytes)
        block_.resize(kBlockBytes);
    for (;;) {
        const qint64 n = io_->read(block_.data(), block_.size());
        // A stream may hand over audio after it was suspended; none of it is recorded.
        if (n > 0 && !paused_)
            consume(block_.constData(), n);
        if (n < block_.size())
            return;
    }
}

void AudioCapture::consume(const char* bytes, qint64 size)
{
    // Frames can arrive split across reads; keep the remainder for the next one.
    const int frameBytes = 2 * channels_;
    const char* data = bytes;
    qint64 available = size;
    QByteArray joined;
    if (!partial_.isEmpty()) {
        joined = partial_ + QByteArray::fromRawData(bytes, qsizetype(size));
        data = joined.constData();
        available = joined.size();
    }
    const qint64 frames = available / frameBytes;
    partial_ = QByteArray(data + frames * frameBytes, qsizetype(available - frames * frameBytes));
    if (frames == 0)
        return;
    framesCaptured_ += frames;
    meter_.push(reinterpret_cast<const qint16*>(data), frames, channels_);
    if (!writing_)
        return;
    if (!writer_.write(data, frames * frameBytes)) {
        // Whatever follows could only land after a gap; the file ends here.
        writer_.patchSizes();
        writing_ = false;
        if (!writeFailedReported_) {
            writeFailedReported_ = true;
            emit writeFailed(writer_.path());
        }
        return;
    }
    // Keep the header current about once a second of audio, so a crash leaves
    // a WAV of the right length behind.
    if (writer_.dataBytes() - lastPatch_ >= qint64(kSampleRate) * frameBytes) {
        writer_.patchSizes();
        lastPatch_ = writer_.dataBytes();
    }
}
