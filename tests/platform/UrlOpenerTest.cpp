#include "platform/UrlOpener.h"

#include "platform/WorkPool.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
// PATH for one test: a folder holding only the opener given (or none).
class OpenerOnPath {
public:
    explicit OpenerOnPath(const QByteArray& script)
        : saved_(qgetenv("PATH"))
    {
        const QString bin = TestEnvironment::home() + QStringLiteral("/opener-bin");
        QFile::remove(bin + QStringLiteral("/xdg-open"));
        if (!script.isEmpty()) {
            const QString opener = TestEnvironment::writeFile(QStringLiteral("opener-bin/xdg-open"), script);
            QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", bin.toUtf8());
    }
    ~OpenerOnPath() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

// A start that takes as long as the test wants, as a detached start does on
// a busy machine while it waits for its child's exec.
struct SlowStart {
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    QString program;
    QStringList arguments;
    bool done = false;

    void release()
    {
        std::lock_guard lock(mutex);
        go = true;
        released.notify_all();
    }
};
}

// The window keeps answering while the opener is slow to start: the start
// runs beside it, and the address reaches the opener once it has started.
TEST(UrlOpenerTest, ASlowOpenerNeverHoldsTheWindow)
{
    const OpenerOnPath path("#!/bin/sh\nexit 0\n");
    auto slow = std::make_shared<SlowStart>();
    const QUrl url(QStringLiteral("obsidian://open?path=%2FNotizen%2FProjekt%20Nord.md"), QUrl::StrictMode);
    const bool started = UrlOpener::startDesktopOpener(url, [slow](const QString& program, const QStringList& arguments) {
        std::unique_lock lock(slow->mutex);
        slow->released.wait(lock, [&] { return slow->go; });
        slow->program = program;
        slow->arguments = arguments;
        slow->done = true;
        return true;
    });
    EXPECT_TRUE(started);
    // The event loop turns while the start still waits.
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return answered; }, 5000));
    {
        std::lock_guard lock(slow->mutex);
        EXPECT_FALSE(slow->done);
    }
    slow->release();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        std::lock_guard lock(slow->mutex);
        return slow->done;
    }, 5000));
    std::lock_guard lock(slow->mutex);
    EXPECT_EQ(slow->program, TestEnvironment::home() + QStringLiteral("/opener-bin/xdg-open"));
    EXPECT_EQ(slow->arguments, QStringList {QStringLiteral("obsidian://open?path=%2FNotizen%2FProjekt%20Nord.md")});
}

// The desktop's opener for real: started detached with the address as it
// is; without one on PATH the caller hears so at once.
TEST(UrlOpenerTest, TheDesktopOpenerGetsTheAddressAndItsAbsenceIsSaid)
{
    const QString written = TestEnvironment::home() + QStringLiteral("/opened");
    {
        const OpenerOnPath path("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + written.toUtf8() + "\"\n");
        EXPECT_TRUE(UrlOpener::shared().open(QUrl::fromLocalFile(TestEnvironment::home() + QStringLiteral("/Aufnahmen"))));
        QByteArray opened;
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            QFile f(written);
            opened = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return opened.endsWith('\n');
        }, 10000));
        EXPECT_EQ(opened, QUrl::fromLocalFile(TestEnvironment::home() + QStringLiteral("/Aufnahmen")).toEncoded() + '\n');
    }
    const OpenerOnPath none("");
    EXPECT_FALSE(UrlOpener::shared().open(QUrl(QStringLiteral("https://halvora.app"))));
}

// An opener on PATH that does not start: the caller hears so afterwards.
TEST(UrlOpenerTest, AnOpenerThatDoesNotStartIsReported)
{
    const OpenerOnPath path("#!/bin/sh\nexit 0\n");
    std::atomic<bool> failed {false};
    const bool started = UrlOpener::startDesktopOpener(QUrl(QStringLiteral("https://example.com/login")),
        [](const QString&, const QStringList&) { return false; }, [&] { failed = true; });
    EXPECT_TRUE(started) << "the start itself runs beside the window";
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return failed.load(); }, 5000));
}

// The desktop's opener that ends with a failure (no browser, no handler for
// the address) is heard as a failed start; one that ends well is not.
TEST(UrlOpenerTest, AnOpenerThatEndsWithAFailureIsReported)
{
    std::atomic<int> failures {0};
    const QString ran = TestEnvironment::home() + QStringLiteral("/opener-ran");
    {
        const OpenerOnPath path("#!/bin/sh\n: > \"$HOME/opener-ran\"\nexit 0\n");
        ASSERT_TRUE(UrlOpener::shared().openWatched(QUrl(QStringLiteral("https://example.com/a")), [&] { ++failures; }));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFile::exists(ran); }, 10000));
    }
    const OpenerOnPath path("#!/bin/sh\nexit 3\n");
    ASSERT_TRUE(UrlOpener::shared().openWatched(QUrl(QStringLiteral("https://example.com/b")), [&] { ++failures; }));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return failures.load() > 0; }, 10000));
    EXPECT_EQ(failures.load(), 1);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("ended with exit code 3")));
}

// The start the user asked for runs at once, also while every thread of the
// work pool is busy (an export, a count): it never waits in the pool's queue.
TEST(UrlOpenerTest, TheStartRunsAtOnceWhileThePoolIsBusy)
{
    const OpenerOnPath path("#!/bin/sh\nexit 0\n");
    WorkPool pool;
    QSemaphore held, released;
    const int threads = std::max(8, QThread::idealThreadCount());
    for (int i = 0; i < threads; ++i)
        pool.run([&] {
            held.release();
            released.acquire();
        });
    ASSERT_TRUE(held.tryAcquire(threads, 10000));
    auto started = std::make_shared<std::atomic_bool>(false);
    EXPECT_TRUE(UrlOpener::startDesktopOpener(QUrl(QStringLiteral("obsidian://open?path=%2FNotizen%2FGr%C3%BC%C3%9Fe.md")),
        [started](const QString&, const QStringList&) {
            started->store(true);
            return true;
        }));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return started->load(); }, 10000));
    released.release(threads);
}

// A start that fails is said on the main thread, naming the program, and
// written to the log.
TEST(UrlOpenerTest, AStartThatFailsIsSaidAndLogged)
{
    const OpenerOnPath path("#!/bin/sh\nexit 0\n");
    QString said;
    ChildProcesses::setStartFailureNotice([&said](const QString& program) { said = program; });
    EXPECT_TRUE(UrlOpener::startDesktopOpener(QUrl(QStringLiteral("obsidian://open?path=%2FNotizen%2FMa%C3%9F.md")),
        [](const QString&, const QStringList&) { return false; }));
    // The notice is queued before the start's own thread writes the log line:
    // either may come first.
    const QString line = QStringLiteral("The desktop opener did not start for obsidian");
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return !said.isEmpty() && TestEnvironment::readLog().contains(line); }, 10000));
    ChildProcesses::setStartFailureNotice({});
    EXPECT_EQ(said, TestEnvironment::home() + QStringLiteral("/opener-bin/xdg-open"));
}
