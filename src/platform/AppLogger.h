#pragma once

#include <QString>

#include <memory>

// The one application log: a rotating file in the log folder plus the system
// log. Callable from any thread; callers never wait for the disk.
//
// Each source file passes its own identifier, e.g.
//   static constexpr auto kLogSource = "Halvora/DatabaseService";
//   AppLogger::shared().info(QStringLiteral("Database location: %1").arg(p), kLogSource);
// The category in the line is the identifier's base name ("DatabaseService").
class AppLogger {
public:
    static AppLogger& shared();

    void info(const QString& message, const QString& source);
    void warning(const QString& message, const QString& source);
    void error(const QString& message, const QString& source);

    // Why app.log is not written (something else than a regular file stands
    // at its path: "not a regular file (FIFO)"), empty while it is.
    QString fileProblem() const;
    QString filePath() const;

    // Blocks until every earlier entry is written, then fsyncs the file.
    void flush();
    // Tests: writes what is pending and closes the file; the next line opens
    // the file again as the first line of a new process does, wherever the
    // log folder now stands.
    static void resetForTesting();

    static QString categoryFor(const QString& source);
    // Control characters written as escapes (\n, \r, \t, \xNN, \uNNNN).
    static QString escapedForLine(const QString& message);

    static constexpr quint64 maxFileSize = 5242880;
    static constexpr int maxFiles = 3;

    ~AppLogger();

private:
    AppLogger();
    enum class Level { Info, Warning, Error };
    void log(Level level, const QString& message, const QString& source);

    struct Writer;
    std::unique_ptr<Writer> writer_;
};
