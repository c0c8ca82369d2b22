#pragma once

#include "services/audio/ConverterError.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

// One ffmpeg run: arguments as a list (no shell), stdin closed, standard error
// read while it runs (progress, or kept for the error text), a launch failure
// kept apart from a non-zero exit. Deletes itself after reporting.
class FFmpegRunner : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(double)>;
    using Completion = std::function<void(std::optional<ConverterError>)>;

    struct Spec {
        QStringList arguments;
        QString outputPath;
        double duration = 0;
        Progress progress;
        bool cancellable = false;
        // Report 1.0 at the end: always when a callback is given, or only when
        // progress was read (the MP3 conversion).
        bool completionNeedsDuration = false;
        std::function<QString(int status, const QString& text)> failureLine;
        QString successLine;
    };

    explicit FFmpegRunner(QObject* parent = nullptr);
    ~FFmpegRunner() override;

    void start(Spec spec, Completion done);
    // Terminates a running ffmpeg; the run then ends as cancelled and removes its output.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // Seconds read from one chunk of ffmpeg's error output.
    static std::optional<double> parseFFmpegTime(const QString& text);
    // The user-facing error text: banner and build lines dropped.
    static QString filterFFmpegError(const QString& text, int exitCode);

private:
    void onStderr();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void finish(std::optional<ConverterError> error);

    void removePartialOutput() const;

    Spec spec_;
    std::optional<std::pair<qint64, QDateTime>> outputBefore_;
    Completion done_;
    QProcess* process_ = nullptr;
    QByteArray unread_;
    bool readerInstalled_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};
