#pragma once

#include "services/audio/ConversionCheck.h"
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
// kept apart from a non-zero exit. A run that ffmpeg ends with status 0 counts
// as a success only when ffmpeg did not complain about writing its output and,
// where the spec asks for it, the output decodes to the length due (checked
// off the main thread). Deletes itself after reporting.
class FFmpegRunner : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(double)>;
    using Completion = std::function<void(std::optional<ConverterError>)>;

    struct Spec {
        QStringList arguments;
        // What ffmpeg writes. Named in PartialFiles while it is not judged
        // whole; removed on failure and cancel.
        QString outputPath;
        // Where a whole output goes, by one rename (replacing what stands
        // there): outputPath is then a partial name beside it, so nothing
        // half-written ever stands under this name.
        QString finalPath;
        // The final name replaces nothing: the whole output takes it, or the
        // first free "<name> (n).<ext>" that is not `reserved` either, and
        // `took` hears which.
        bool finalReplacesNothing = false;
        std::function<bool(const QString& path)> reserved;
        std::function<void(const QString& path)> took;
        double duration = 0;
        Progress progress;
        bool cancellable = false;
        // Report 1.0 at the end: always when a callback is given, or only when
        // progress was read (the MP3 conversion).
        bool completionNeedsDuration = false;
        std::function<QString(int status, const QString& text)> failureLine;
        QString successLine;
        // The length the output must decode to; without it only ffmpeg's
        // complaints and the output's existence are judged.
        std::optional<ConversionCheck::Expectation> check;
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
    // Reads ffmpeg's complaints about its output from complete lines.
    void scan(const QByteArray& chunk, bool flush = false);
    // After status 0: the output judged, then success.
    void judgeOutput();
    void succeed();
    void reject(const ConverterError& error, const QString& why);

    void removePartialOutput() const;
    // The name the output is known by, for the log.
    QString shownName() const;

    Spec spec_;
    std::optional<std::pair<qint64, QDateTime>> outputBefore_;
    Completion done_;
    QProcess* process_ = nullptr;
    QByteArray unread_;
    QByteArray partialLine_;
    ConversionCheck::Complaint complaint_ = ConversionCheck::Complaint::none;
    QStringList complaintLines_;
    bool readerInstalled_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};
