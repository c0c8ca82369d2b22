#pragma once

// A microphone as sound cards deliver it, for a sound server's pipe source:
// a tone written into the source's fifo in blocks of a few milliseconds, each
// at its time (s16le, 44 100 Hz, two channels), from a thread of its own.

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

class PacedPipeWriter {
public:
    // The fifo must have a reader (the source holds it open) for as long as
    // this writes: a write without one raises SIGPIPE.
    PacedPipeWriter(const QString& fifo, int blockMs, double frequency)
        : blockMs_(blockMs)
        , frequency_(frequency)
    {
        fd_ = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        if (fd_ >= 0)
            thread_ = std::thread([this] { run(); });
    }
    ~PacedPipeWriter()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    PacedPipeWriter(const PacedPipeWriter&) = delete;
    PacedPipeWriter& operator=(const PacedPipeWriter&) = delete;

    bool ok() const { return fd_ >= 0; }

private:
    void run()
    {
        const int frames = 44100 * blockMs_ / 1000;
        std::vector<qint16> block(size_t(frames) * 2);
        double phase = 0;
        timespec next {};
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (!stop_) {
            for (int i = 0; i < frames; ++i) {
                const auto v = qint16(std::lround(10000 * std::sin(phase)));
                block[size_t(2 * i)] = block[size_t(2 * i + 1)] = v;
                phase += 2 * M_PI * frequency_ / 44100;
            }
            phase = std::fmod(phase, 2 * M_PI);
            if (::write(fd_, block.data(), block.size() * sizeof(qint16)) < 0)
                return;
            next.tv_nsec += long(blockMs_) * 1000000L;
            if (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    const int blockMs_;
    const double frequency_;
    int fd_ = -1;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};
