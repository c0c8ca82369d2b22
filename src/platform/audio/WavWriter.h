#pragma once

#include <QFile>
#include <QString>

// Writes 16-bit little-endian PCM into a RIFF/WAVE file. The size fields are
// patched while writing (patchSizes), so a process that dies mid-recording
// still leaves a file that players and the recovery can read.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();

    bool open(const QString& path, int channels, int sampleRate, QString* error = nullptr);
    bool isOpen() const { return file_.isOpen(); }
    // Appends interleaved samples; returns false when the disk refused them.
    bool write(const char* data, qint64 bytes);
    // Rewrites the RIFF and data sizes for what has been written so far.
    void patchSizes();
    void close();

    qint64 dataBytes() const { return dataBytes_; }
    QString path() const { return file_.fileName(); }

    static QByteArray header(int channels, int sampleRate, quint32 dataBytes);

private:
    QFile file_;
    int channels_ = 1;
    int sampleRate_ = 44100;
    qint64 dataBytes_ = 0;
};
