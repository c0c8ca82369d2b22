#include "platform/AppLogger.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <paths.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>

// All file work happens on one writer thread, so entries land in submission
// order and the calling thread never touches the disk.
struct AppLogger::Writer {
    struct Job {
        QByteArray line;     // empty with flushWaiter set: a flush request
        int syslogPriority = LOG_INFO;
        QByteArray syslogText;
        std::promise<void>* flushWaiter = nullptr;
    };

    QString directory;
    int fd = -1;
    // Bytes in the file, counting those still waiting in `pending`.
    quint64 currentFileSize = 0;
    // Lines of one batch, written with one system call.
    QByteArray pending;
    // Without a log socket every entry would try to connect anew.
    bool mirrorToSystemLog = false;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::thread thread;

    Writer()
    {
        directory = Paths::logDir();
        // The lines hold e-mail addresses and meeting titles: the owner's only.
        Paths::ensurePrivateDir(directory);
        openLogFile();
        struct stat socketInfo {};
        mirrorToSystemLog = ::stat(_PATH_LOG, &socketInfo) == 0 && S_ISSOCK(socketInfo.st_mode);
        // Connected once, here, rather than on the first entry and again
        // after every failed send.
        if (mirrorToSystemLog)
            openlog("Halvora", LOG_PID | LOG_NDELAY, LOG_USER);
        thread = std::thread([this] { run(); });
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
        if (fd >= 0)
            ::close(fd);
    }

    QString filePath(const char* name) const { return directory + QLatin1Char('/') + QLatin1String(name); }

    void openLogFile()
    {
        const QByteArray path = QFile::encodeName(filePath("app.log"));
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            currentFileSize = 0;
            return;
        }
        // A file left by an earlier version may still be readable by others.
        ::fchmod(fd, 0600);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        currentFileSize = end > 0 ? quint64(end) : 0;
    }

    void rotateFiles()
    {
        writePending();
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

    // Queues one line; the batch reaches the file in writePending().
    void writeToFile(const QByteArray& data)
    {
        if (currentFileSize > AppLogger::maxFileSize)
            rotateFiles();
        if (data.isEmpty())
            return;
        pending.append(data);
        currentFileSize += quint64(data.size());
    }

    void writePending()
    {
        if (pending.isEmpty())
            return;
        if (fd < 0)
            openLogFile();
        if (fd >= 0) {
            const char* p = pending.constData();
            qsizetype left = pending.size();
            while (left > 0) {
                const ssize_t n = ::write(fd, p, size_t(left));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    break; // the line is lost; the logger carries on
                }
                p += n;
                left -= n;
            }
        }
        pending.clear();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty() && stopping)
                return;
            if (!stopping) {
                // A burst of entries arrives in one batch instead of waking
                // this thread, and taking the lock from the callers, per entry.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                lock.lock();
            }
            std::deque<Job> batch;
            batch.swap(jobs);
            lock.unlock();
            for (Job& job : batch) {
                if (job.flushWaiter) {
                    writePending();
                    if (fd >= 0)
                        ::fsync(fd);
                    job.flushWaiter->set_value();
                    continue;
                }
                writeToFile(job.line);
                if (mirrorToSystemLog)
                    syslog(job.syslogPriority, "%s", job.syslogText.constData());
            }
            writePending();
            lock.lock();
        }
    }

    void submit(Job&& job)
    {
        bool wasEmpty = false;
        {
            std::lock_guard lock(mutex);
            wasEmpty = jobs.empty();
            jobs.push_back(std::move(job));
        }
        // The writer looks for more once its batch is done: only a writer
        // that may be waiting needs waking, not one per entry.
        if (wasEmpty)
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
QByteArray timestampNow()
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
    return QByteArray(cached);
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
    const QByteArray text = escapedForLine(message).toUtf8();
    const char* word = level == Level::Info ? "INFO" : level == Level::Warning ? "WARNING" : "ERROR";

    Writer::Job job;
    job.line.reserve(40 + category.size() + text.size());
    job.line.append('[').append(timestampNow()).append("] [").append(word).append("] [")
        .append(category).append("] ").append(text).append('\n');
    job.syslogPriority = level == Level::Info ? LOG_INFO : LOG_ERR;
    if (writer_->mirrorToSystemLog)
        job.syslogText = "[" + category + "] " + text;
    writer_->submit(std::move(job));
}

void AppLogger::info(const QString& message, const QString& source) { log(Level::Info, message, source); }
void AppLogger::warning(const QString& message, const QString& source) { log(Level::Warning, message, source); }
void AppLogger::error(const QString& message, const QString& source) { log(Level::Error, message, source); }

void AppLogger::flush()
{
    std::promise<void> done;
    auto future = done.get_future();
    Writer::Job job;
    job.flushWaiter = &done;
    writer_->submit(std::move(job));
    future.wait();
}
