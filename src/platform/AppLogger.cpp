#include "platform/AppLogger.h"

#include "platform/Paths.h"
#include "platform/SystemLogSocket.h"
#include "platform/WritableOwnFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// All file work happens on one writer thread, so entries land in submission
// order and the calling thread never touches the disk. Callers append their
// formatted line to one shared buffer; the writer swaps it with its own and
// writes the batch with one system call. Both buffers keep their capacity, so
// a steady stream of entries allocates nothing.
struct AppLogger::Writer {
    using SyslogEntry = SystemLogSocket::Entry;

    QString directory;
    int fd = -1;
    quint64 currentFileSize = 0;
    // The system-log mirror has a thread of its own: a log daemon that reads
    // slowly (its queue holds a few entries) must not hold back the file, nor
    // a flush(), which promises the file. It sends a batch per wake.
    SystemLogSocket systemLog;
    const bool mirrorToSystemLog = systemLog.isAvailable();
    std::mutex mirrorMutex;
    std::condition_variable mirrorWake;
    std::vector<SyslogEntry> mirrorIncoming;
    std::vector<SyslogEntry> mirrorBatch;
    bool mirrorStopping = false;
    std::thread mirrorThread;
    // Beyond this many entries waiting, a burst is cut as a daemon's rate
    // limit would cut it, rather than growing without bound.
    static constexpr size_t kMirrorBacklog = 100000;

    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex: lines, system-log entries and flush requests not yet taken.
    QByteArray incoming;
    std::vector<SyslogEntry> incomingSyslog;
    std::vector<std::promise<void>*> flushWaiters;
    bool stopping = false;
    bool closeRequested = false;
    // The writer thread's own side of the swap.
    QByteArray batch;
    std::vector<SyslogEntry> batchSyslog;
    std::vector<std::promise<void>*> batchWaiters;
    std::thread thread;
    // Writer thread only: the file was closed on request; the next line opens
    // it again, folder and all, as the first line of a new process would.
    bool openBeforeNextLine = false;
    // Why the file could not be used, kept from the first time.
    std::mutex problemMutex;
    QString fileProblem;

    Writer()
    {
        directory = Paths::logDir();
        // The lines hold e-mail addresses and meeting titles: the owner's only.
        Paths::ensurePrivateDir(directory);
        openLogFile();
        incoming.reserve(kBufferReserve);
        batch.reserve(kBufferReserve);
        thread = std::thread([this] { run(); });
        if (mirrorToSystemLog)
            mirrorThread = std::thread([this] { runMirror(); });
    }

    ~Writer()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
        {
            std::lock_guard lock(mirrorMutex);
            mirrorStopping = true;
        }
        mirrorWake.notify_one();
        if (mirrorThread.joinable())
            mirrorThread.join();
        if (fd >= 0)
            ::close(fd);
    }

    void handToMirror(std::vector<SyslogEntry>& entries)
    {
        if (entries.empty())
            return;
        {
            std::lock_guard lock(mirrorMutex);
            for (SyslogEntry& e : entries) {
                if (mirrorIncoming.size() >= kMirrorBacklog)
                    break;
                mirrorIncoming.push_back(std::move(e));
            }
        }
        entries.clear();
        mirrorWake.notify_one();
    }

    void runMirror()
    {
        std::unique_lock lock(mirrorMutex);
        for (;;) {
            mirrorWake.wait(lock, [this] { return mirrorStopping || !mirrorIncoming.empty(); });
            if (mirrorIncoming.empty())
                return;
            mirrorBatch.swap(mirrorIncoming);
            lock.unlock();
            systemLog.send(mirrorBatch);
            mirrorBatch.clear();
            lock.lock();
        }
    }

    static constexpr qsizetype kBufferReserve = 256 * 1024;

    QString filePath(const char* name) const { return directory + QLatin1Char('/') + QLatin1String(name); }

    void openLogFile()
    {
        // Whatever stands at the log's path (a FIFO waits for a reader, a
        // device takes the lines) is left alone: lines then go to the system
        // log only. Its size is no matter: the file is rotated at once.
        WritableOwnFile file(filePath("app.log"), std::numeric_limits<qint64>::max(), O_APPEND);
        if (!file.isOpen()) {
            currentFileSize = 0;
            // Opened with O_CREAT: even "missing" means the file cannot be
            // made (no folder), which the user must hear of as well.
            std::lock_guard lock(problemMutex);
            if (fileProblem.isEmpty())
                fileProblem = file.problem();
            return;
        }
        fd = file.release();
        // A file left by an earlier version may still be readable by others.
        ::fchmod(fd, 0600);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        currentFileSize = end > 0 ? quint64(end) : 0;
    }

    void rotateFiles()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        // Each step may fail on its own (a missing file is normal); the rest still runs.
        ::unlink(QFile::encodeName(filePath("app.2.log")).constData());
        ::rename(QFile::encodeName(filePath("app.1.log")).constData(), QFile::encodeName(filePath("app.2.log")).constData());
        ::rename(QFile::encodeName(filePath("app.log")).constData(), QFile::encodeName(filePath("app.1.log")).constData());
        openLogFile();
    }

    void writeAll(const char* p, qsizetype left)
    {
        if (fd < 0)
            openLogFile();
        if (fd < 0)
            return;
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return; // the lines are lost; the logger carries on
            }
            p += n;
            left -= n;
        }
    }

    // Whole lines, in one write where the file stays below its limit. A file
    // above the limit is rotated before the next line, so the line that
    // crosses it still ends the old file.
    void writeLines(const QByteArray& lines)
    {
        if (openBeforeNextLine && !lines.isEmpty()) {
            openBeforeNextLine = false;
            Paths::ensurePrivateDir(directory);
            openLogFile();
        }
        qsizetype from = 0;
        while (from < lines.size()) {
            if (currentFileSize > AppLogger::maxFileSize)
                rotateFiles();
            qsizetype to = lines.size();
            const quint64 room = AppLogger::maxFileSize - currentFileSize;
            if (quint64(to - from) > room) {
                // The first line end at which the file is above the limit.
                const qsizetype newline = lines.indexOf('\n', from + qsizetype(room));
                to = newline < 0 ? lines.size() : newline + 1;
            }
            writeAll(lines.constData() + from, to - from);
            currentFileSize += quint64(to - from);
            from = to;
        }
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !incoming.isEmpty() || !flushWaiters.empty(); });
            if (stopping && incoming.isEmpty() && flushWaiters.empty())
                return;
            if (!stopping && flushWaiters.empty()) {
                // A burst of entries arrives in one batch instead of waking
                // this thread, and taking the lock from the callers, per entry.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                lock.lock();
            }
            // Flush requests taken together with the lines before them.
            batch.swap(incoming);
            batchSyslog.swap(incomingSyslog);
            batchWaiters.swap(flushWaiters);
            const bool closeFile = std::exchange(closeRequested, false);
            lock.unlock();
            writeLines(batch);
            batch.resize(0);
            handToMirror(batchSyslog);
            if (closeFile) {
                if (fd >= 0) {
                    ::fsync(fd);
                    ::close(fd);
                    fd = -1;
                }
                currentFileSize = 0;
                openBeforeNextLine = true;
                std::lock_guard problemLock(problemMutex);
                fileProblem.clear();
            }
            if (!batchWaiters.empty()) {
                if (fd >= 0)
                    ::fsync(fd);
                for (std::promise<void>* waiter : batchWaiters)
                    waiter->set_value();
                batchWaiters.clear();
            }
            lock.lock();
        }
    }

    // Appends one formatted line; only a writer that may be waiting needs
    // waking, not one per entry.
    template <typename Append>
    void submit(Append&& append, int syslogPriority, QByteArray syslogText)
    {
        bool wasEmpty = false;
        {
            std::lock_guard lock(mutex);
            wasEmpty = incoming.isEmpty() && flushWaiters.empty();
            append(incoming);
            if (mirrorToSystemLog)
                incomingSyslog.push_back({ syslogPriority, std::move(syslogText) });
        }
        if (wasEmpty)
            wake.notify_one();
    }

    void requestFlush(std::promise<void>* waiter, bool closeFile = false)
    {
        {
            std::lock_guard lock(mutex);
            flushWaiters.push_back(waiter);
            closeRequested = closeRequested || closeFile;
        }
        wake.notify_one();
    }
};

AppLogger& AppLogger::shared()
{
    // Never destroyed: entries logged during static destruction must not crash.
    static AppLogger* instance = new AppLogger();
    return *instance;
}

AppLogger::AppLogger()
    : writer_(std::make_unique<Writer>())
{
}

AppLogger::~AppLogger() = default;

QString AppLogger::categoryFor(const QString& source)
{
    const QStringList pieces = source.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString name = pieces.isEmpty() ? source : pieces.last();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

namespace {
// The timestamp only changes once a second; format it once per second.
const char* timestampNow()
{
    thread_local time_t cachedSecond = 0;
    thread_local char cached[32] = {0};
    const time_t now = ::time(nullptr);
    if (now != cachedSecond) {
        struct tm local;
        localtime_r(&now, &local);
        strftime(cached, sizeof cached, "%Y-%m-%d %H:%M:%S", &local);
        cachedSecond = now;
    }
    return cached;
}
}

QString AppLogger::escapedForLine(const QString& message)
{
    const auto isControl = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    };
    if (std::none_of(message.cbegin(), message.cend(), [&](QChar c) { return isControl(c.unicode()); }))
        return message;
    QString out;
    out.reserve(message.size() + 8);
    for (QChar ch : message) {
        const char16_t c = ch.unicode();
        if (!isControl(c)) {
            out.append(ch);
            continue;
        }
        switch (c) {
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\t': out.append(QLatin1String("\\t")); break;
        default:
            out.append(c < 0x100 ? QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'))
                                 : QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

void AppLogger::log(Level level, const QString& message, const QString& source)
{
    // A caller logs under the same source again and again: its category is
    // worked out once per thread and source, not once per line.
    thread_local QString lastSource;
    thread_local QByteArray lastCategory;
    if (source != lastSource || lastCategory.isEmpty()) {
        lastSource = source;
        lastCategory = categoryFor(source).toUtf8();
    }
    const QByteArray& category = lastCategory;
    // One entry is one physical line: a line feed inside a file name or an
    // outside text must not forge a second entry.
    const QString escaped = escapedForLine(message);
    // Encoded into a buffer of this thread's that keeps its capacity.
    thread_local QByteArray text;
    thread_local QStringEncoder encoder(QStringEncoder::Utf8);
    text.resize(qsizetype(encoder.requiredSpace(escaped.size())));
    text.resize(encoder.appendToBuffer(text.data(), escaped) - text.data());
    const char* word = level == Level::Info ? "INFO" : level == Level::Warning ? "WARNING" : "ERROR";
    const char* stamp = timestampNow();

    QByteArray syslogText;
    if (writer_->mirrorToSystemLog)
        syslogText = "[" + category + "] " + text;
    writer_->submit([&](QByteArray& out) {
        out.append('[').append(stamp).append("] [").append(word).append("] [")
            .append(category).append("] ").append(text).append('\n');
    }, level == Level::Info ? LOG_INFO : LOG_ERR, std::move(syslogText));
}

void AppLogger::info(const QString& message, const QString& source) { log(Level::Info, message, source); }
void AppLogger::warning(const QString& message, const QString& source) { log(Level::Warning, message, source); }
void AppLogger::error(const QString& message, const QString& source) { log(Level::Error, message, source); }

void AppLogger::flush()
{
    std::promise<void> done;
    auto future = done.get_future();
    writer_->requestFlush(&done);
    future.wait();
}

QString AppLogger::fileProblem() const
{
    std::lock_guard lock(writer_->problemMutex);
    return writer_->fileProblem;
}

QString AppLogger::filePath() const { return writer_->filePath("app.log"); }

void AppLogger::resetForTesting()
{
    std::promise<void> done;
    auto future = done.get_future();
    shared().writer_->requestFlush(&done, true);
    future.wait();
}
