#include "app/DefaultInputRecorder.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/TextRules.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QUuid>
#include <QtEndian>

// Writes PCM behind a RIFF header whose sizes are patched whenever data
// arrives, so the file is a valid WAV at every moment (a crash leaves a file
// the recovery scan can offer).
class WavFileWriter final : public QIODevice {
public:
    WavFileWriter(const QString& path, const QAudioFormat& format)
        : file_(path)
        , format_(format)
    {
    }

    bool openFile()
    {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file_.write(header(0));
        return open(QIODevice::WriteOnly);
    }

    void finish()
    {
        if (!file_.isOpen())
            return;
        patchSizes();
        file_.close();
        close();
    }

    QString path() const { return file_.fileName(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 n = file_.write(data, len);
        if (n > 0) {
            dataBytes_ += quint32(n);
            patchSizes();
        }
        return n;
    }

private:
    QByteArray header(quint32 dataBytes) const
    {
        const quint16 channels = quint16(format_.channelCount());
        const quint32 rate = quint32(format_.sampleRate());
        const quint16 bits = 16;
        QByteArray h;
        auto u32 = [&h](quint32 v) { char b[4]; qToLittleEndian(v, b); h.append(b, 4); };
        auto u16 = [&h](quint16 v) { char b[2]; qToLittleEndian(v, b); h.append(b, 2); };
        h.append("RIFF");
        u32(36 + dataBytes);
        h.append("WAVEfmt ");
        u32(16);
        u16(1);
        u16(channels);
        u32(rate);
        u32(rate * channels * bits / 8);
        u16(quint16(channels * bits / 8));
        u16(bits);
        h.append("data");
        u32(dataBytes);
        return h;
    }

    void patchSizes()
    {
        const qint64 end = file_.pos();
        file_.seek(0);
        file_.write(header(dataBytes_));
        file_.seek(end);
        file_.flush();
    }

    QFile file_;
    QAudioFormat format_;
    quint32 dataBytes_ = 0;
};

DefaultInputRecorder::DefaultInputRecorder(QObject* parent)
    : QObject(parent)
{
}

DefaultInputRecorder::~DefaultInputRecorder()
{
    if (source_)
        source_->stop();
    if (writer_)
        writer_->finish();
    delete source_;
    delete writer_;
}

QString DefaultInputRecorder::currentPath() const { return writer_ ? writer_->path() : QString(); }

QString DefaultInputRecorder::startRecording()
{
    if (source_)
        return QStringLiteral("Recording already active");
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return QStringLiteral("No audio input available");
    qint64 channels = UserDefaults::standard().intOr(QStringLiteral("audio.channels"), 2);
    if (channels < 1)
        channels = 2;
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(int(std::min<qint64>(channels, 2)));
    format.setSampleFormat(QAudioFormat::Int16);
    if (!Paths::ensurePrivateDir(Paths::dataDir()))
        return QStringLiteral("Cannot create %1").arg(Paths::dataDir());
    const QString path = Paths::dataDir() + QStringLiteral("/temp_recording_") + TextRules::uuidString(QUuid::createUuid()) + QStringLiteral(".wav");
    auto* writer = new WavFileWriter(path, format);
    if (!writer->openFile()) {
        delete writer;
        return QStringLiteral("Cannot write %1").arg(QFileInfo(path).fileName());
    }
    auto* source = new QAudioSource(device, format);
    source->start(writer);
    if (source->error() != QAudio::NoError) {
        delete source;
        writer->finish();
        delete writer;
        QFile::remove(path);
        return QStringLiteral("Audio input could not be opened");
    }
    source_ = source;
    writer_ = writer;
    return QString();
}

void DefaultInputRecorder::pauseRecording()
{
    if (source_)
        source_->suspend();
}

void DefaultInputRecorder::resumeRecording()
{
    if (source_)
        source_->resume();
}

RecordingBackend::StopResult DefaultInputRecorder::stopRecording()
{
    StopResult result;
    if (!source_) {
        result.error = QStringLiteral("No active recording");
        return result;
    }
    source_->stop();
    writer_->finish();
    const QString path = writer_->path();
    delete source_;
    delete writer_;
    source_ = nullptr;
    writer_ = nullptr;
    if (!QFileInfo::exists(path))
        result.error = QStringLiteral("Recording file missing");
    else
        result.wavPath = path;
    return result;
}
