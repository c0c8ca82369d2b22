// Logging must never wait on disk and stay within twice a plain buffered
// file that formats the same timestamp; text lookup must be a plain hash hit.
#include "BenchSupport.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <benchmark/benchmark.h>

// Every desktop has a system-log socket, and each entry is mirrored to it. The
// bench listens on one of its own, read by a thread as journald reads
// /dev/log, so the figure includes that mirror.
class SystemLogListener {
public:
    explicit SystemLogListener(const QString& path)
        : path_(QFile::encodeName(path))
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.constData());
        ::unlink(path_.constData());
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            std::fprintf(stderr, "no system-log socket for the bench\n");
            return;
        }
        setenv("HALVORA_SYSLOG_SOCKET", path_.constData(), 1);
        reader_ = std::thread([this] {
            char buffer[8192];
            for (;;) {
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                if (n <= 0 || stop_)
                    return;
                received_.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    ~SystemLogListener()
    {
        stop_ = true;
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.constData());
    }
    quint64 received() const { return received_.load(); }

private:
    QByteArray path_;
    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_ { false };
    std::atomic<quint64> received_ { 0 };
};
SystemLogListener* g_systemLog = nullptr;

// 100 000 entries until flush() has returned, held against the same lines
// written through a plain buffered stream that formats the local time of each
// line, synced once, as flush() syncs. The ratio is the logger's time over
// the stream's; the goal is at most 2.
static void BM_LogInfo100k(benchmark::State& state)
{
    constexpr int kLines = 100000;
    const QString message = QStringLiteral("Benchmark line");
    const QString source = QStringLiteral("Halvora/Bench");
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/halvora-bench-plain.log"));
    double anchorMs = 0, loggerMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (FILE* f = std::fopen(path.constData(), "w")) {
            for (int i = 0; i < kLines; ++i) {
                const time_t now = ::time(nullptr);
                struct tm local;
                localtime_r(&now, &local);
                char stamp[32];
                strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
                std::fprintf(f, "[%s] [INFO] [Bench] %s\n", stamp, "Benchmark line");
            }
            std::fflush(f);
            ::fsync(fileno(f));
            std::fclose(f);
        }
        anchorMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i)
            AppLogger::shared().info(message, source);
        AppLogger::shared().flush();
        loggerMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::remove(path.constData());
    state.counters["goal_ratio"] = 2;
    state.counters["syslog_datagrams"] = g_systemLog ? double(g_systemLog->received()) : 0;
    reportAgainstAnchor(state, loggerMs / double(state.iterations()), anchorMs / double(state.iterations()));
}
BENCHMARK(BM_LogInfo100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

static void BM_Localized(benchmark::State& state)
{
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    const QString key = QStringLiteral("Abbrechen");
    for (auto _ : state)
        benchmark::DoNotOptimize(localized(key));
}
BENCHMARK(BM_Localized);

int main(int argc, char** argv)
{
    BenchHome home;
    SystemLogListener systemLog(home.path() + QStringLiteral("/log.sock"));
    g_systemLog = &systemLog;
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
