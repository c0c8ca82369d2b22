#include "platform/audio/AudioCapture.h"

#include "core/UiText.h"

#include <pulse/pulseaudio.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <functional>

namespace {
// How long the server may take to accept the connection and start the stream.
constexpr int kOpenTimeoutMs = 10000;
// Each turn of the loop takes one packet off the connection; 100 ms of
// audio are a few dozen. The bound only keeps a misbehaving server from
// holding the thread.
constexpr int kMaxDispatchesPerRead = 1000;

// Runs the loop until done() holds; false when the time ran out or the loop failed.
bool runUntil(pa_mainloop* loop, QDeadlineTimer deadline, const std::function<bool()>& done)
{
    while (!done()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        if (pa_mainloop_prepare(loop, int(std::min<qint64>(left, 100) * 1000)) < 0 || pa_mainloop_poll(loop) < 0
            || pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}
}

AudioCapture::AudioCapture(QObject* parent)
    : QObject(parent)
    , readTimer_(this)
{
    // The server may hand over a few KB every 20 ms, whatever the stream
    // asked for (a source with short periods forwards each as it comes).
    // It waits in the connection and is taken every 100 ms, which keeps the
    // meter as fresh as it is drawn and lets this thread sleep in between.
    readTimer_.setInterval(kReadIntervalMs);
    connect(&readTimer_, &QTimer::timeout, this, &AudioCapture::onReadTick);
}

AudioCapture::~AudioCapture() { stop(); }

bool AudioCapture::start(const QString& filePath, int channels, QString* error)
{
    stop();
    channels_ = std::max(1, channels);
    writing_ = !filePath.isEmpty();
    if (writing_ && !writer_.open(filePath, channels_, kSampleRate, error))
        return false;
    // The first audio may already arrive while the stream is being opened.
    paused_ = false;
    framesCaptured_ = 0;
    lastPatch_ = 0;
    writeFailedReported_ = false;
    partial_.clear();
    arrived_.clear();
    meter_.reset();
    if (!open(error)) {
        close();
        arrived_.clear();
        writer_.close();
        if (writing_)
            QFile::remove(filePath);
        return false;
    }
    started_ = true;
    readTimer_.start();
    return true;
}

QString AudioCapture::noServerText()
{
    return uiText("Kein Sound-Server antwortet (PulseAudio oder PipeWire). Ohne ihn kann Halvora nicht aufnehmen.");
}

bool AudioCapture::open(QString* error)
{
    const QDeadlineTimer deadline(kOpenTimeoutMs);
    loop_ = pa_mainloop_new();
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Halvora");
    const auto noDevice = [error] {
        if (error)
            *error = uiText("Kein Audio-Eingabegerät verfügbar");
        return false;
    };
    // No server is no missing microphone: said in the words the wizard uses.
    const auto noServer = [error] {
        if (error)
            *error = noServerText();
        return false;
    };
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return noServer();
    if (!runUntil(loop_, deadline, [this] {
            const auto s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        })
        || pa_context_get_state(context_) != PA_CONTEXT_READY)
        return noServer();

    // The default input as the server has it now: one set just before counts.
    QByteArray device;
    pa_operation* info = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* i, void* user) {
            if (i && i->default_source_name)
                *static_cast<QByteArray*>(user) = i->default_source_name;
        },
        &device);
    const bool answered = info && runUntil(loop_, deadline, [info] { return pa_operation_get_state(info) != PA_OPERATION_RUNNING; });
    if (info)
        pa_operation_unref(info);
    if (!answered || device.isEmpty())
        return noDevice();

    const auto cannotOpen = [error] {
        if (error)
            *error = uiText("Audio-Eingang konnte nicht geöffnet werden");
        return false;
    };
    const pa_sample_spec spec {PA_SAMPLE_S16LE, uint32_t(kSampleRate), uint8_t(channels_)};
    stream_ = pa_stream_new(context_, "Halvora", &spec, nullptr);
    if (!stream_)
        return cannotOpen();
    // Fragments of about 100 ms, and the input's own latency set to match
    // where it can change it, so an input that could deliver in larger
    // blocks does. The stream stays on this device: should it go away the
    // capture ends rather than go on from another microphone.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(kSampleRate / 10 * channels_ * 2);
    pa_stream_set_read_callback(
        stream_, [](pa_stream*, size_t, void* self) { static_cast<AudioCapture*>(self)->takeReadable(); }, this);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, device.constData(), &attr, flags) < 0)
        return cannotOpen();
    if (!runUntil(loop_, deadline, [this] {
            const auto s = pa_stream_get_state(stream_);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        })
        || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return cannotOpen();
    const char* name = pa_stream_get_device_name(stream_);
    deviceId_ = QString::fromUtf8(name ? name : device.constData());
    return true;
}

void AudioCapture::close()
{
    // No goodbye awaited: the server cleans up when the connection closes,
    // and one that hangs cannot hold the caller.
    if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

void AudioCapture::pause()
{
    if (!started_ || paused_)
        return;
    drain();
    paused_ = true;
    readTimer_.stop();
    // The server stops sending; this thread has nothing to wake for.
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr))
            pa_operation_unref(op);
        dispatchPending();
    }
}

void AudioCapture::resume()
{
    if (!started_ || !paused_)
        return;
    // Whatever the stream still holds was captured while paused: the user
    // paused so that it is not recorded.
    drain();
    partial_.clear();
    paused_ = false;
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr))
            pa_operation_unref(op);
        dispatchPending();
    }
    readTimer_.start();
}

void AudioCapture::onReadTick()
{
    if (!started_)
        return;
    drain();
    if (!started_)
        return;
    const bool connected = PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    if (!connected || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        // Keep what already arrived, close the file with its header right,
        // and report; the stream is not opened again.
        const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        stop();
        emit streamLost(reason);
        return;
    }
    emit delivered();
}

void AudioCapture::stop()
{
    if (!started_)
        return;
    drain();
    readTimer_.stop();
    close();
    writer_.close();
    started_ = false;
    paused_ = false;
}

float AudioCapture::averagePowerDb()
{
    drain();
    return meter_.averagePowerDb();
}

void AudioCapture::dispatchPending()
{
    if (!loop_)
        return;
    for (int i = 0; i < kMaxDispatchesPerRead; ++i) {
        if (pa_mainloop_iterate(loop_, 0, nullptr) <= 0)
            return;
    }
}

void AudioCapture::drain()
{
    dispatchPending();
    // One write for all the blocks of a read: the file is unbuffered.
    if (!arrived_.isEmpty()) {
        consume(arrived_.constData(), arrived_.size());
        arrived_.truncate(0);
    }
}

void AudioCapture::takeReadable()
{
    // Taken as each packet is unpacked: what arrived just before the server
    // went away is kept too, though the stream cannot be read any more.
    for (;;) {
        const void* data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(stream_, &data, &size) < 0 || size == 0)
            return;
        // A stream may hand over audio after it was corked; none of it is recorded.
        if (!paused_) {
            if (data)
                arrived_.append(static_cast<const char*>(data), qsizetype(size));
            else // a gap the server reported: silence keeps the time right
                arrived_.append(qsizetype(size), '\0');
        }
        pa_stream_drop(stream_);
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
