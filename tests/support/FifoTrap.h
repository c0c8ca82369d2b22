#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// FIFOs where the program expects files. A read-only open of a FIFO waits for
// a writer, so code that opens one blindly hangs: after `patienceMs` the trap
// opens every FIFO for writing and closes it again, which lets such a reader
// go on (it reads nothing), and the test fails on fired() instead of hanging.
// A write-only open waits for a reader in the same way: the trap then reads
// and drops what the writer writes until it closes its end.
class FifoTrap {
public:
    explicit FifoTrap(int patienceMs = 3000);
    ~FifoTrap();
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    // Makes a FIFO at `path` (creating its folders); false when that fails.
    bool make(const QString& path);
    // Whether a reader had to be let go.
    bool fired() const { return fired_; }

private:
    void watch();
    // Reads what a writer wrote into the FIFO at `path`; false when the trap
    // holds no reading end there.
    bool drainWriter(const QString& path);

    int patienceMs_;
    QStringList paths_;
    QHash<QString, int> readers_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::atomic<bool> fired_ {false};
    std::thread thread_;
};
