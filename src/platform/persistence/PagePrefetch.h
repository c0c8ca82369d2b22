#pragma once

#include <QString>

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_file;

// Reads the pages of one table on other threads while a connection scans it
// in key order, so the scan takes them from memory instead of asking the
// kernel for each. A library whose rows carry large values holds one row
// start per page, and on the first start after an update (before the
// covering index exists) the opening reads every one of them: one system
// call per meeting, which is most of that start's time.
//
// Only connections opened through vfsName() take part. The pages are the
// main file's own bytes, which nothing writes while the scan runs (changes of
// the scanning transaction go to the write-ahead log, and the scanning
// connection reads a page from the log whenever the log holds it); after a
// write to any main file no page kept is served, and nothing is kept after
// the scan. The pages wait in at most 16 MB, taken for the scan alone.
class PagePrefetch {
public:
    // The name of the pass-through file layer to open connections with.
    static const char* vfsName();

    // Starts reading rows [1, highestKey] of table in the file at path on
    // other threads, ahead of the scan on reader. Does nothing where another
    // prefetch runs or no thread is to spare.
    PagePrefetch(sqlite3* reader, const QString& path, const QString& table, qint64 highestKey);
    ~PagePrefetch();
    PagePrefetch(const PagePrefetch&) = delete;
    PagePrefetch& operator=(const PagePrefetch&) = delete;

    // The scan has read every row up to key: the threads stay a bounded
    // distance ahead of it and leave behind what it already passed.
    void passed(qint64 key);

    // Pages the scans of this process took from memory so far.
    static qint64 pagesServed();

private:
    friend struct PrefetchFileLayer;
    bool take(sqlite3_file* file, qint64 offset, void* out, int amount);
    void keep(qint64 offset, const void* data, int amount);
    void dropAll();
    // Stops the threads and lets the pages go, the layer's connections no
    // longer seeing this prefetch from the start.
    void end();
    struct Slot;
    Slot* slotsFor(qint64 offset) const;
    void fill();
    qint64 claimChunk();

    sqlite3_file* readerFile_ = nullptr;
    QString path_;
    QString table_;
    qint64 highestKey_ = 0;

    // The pages kept: a fixed table of slots, each taken over with one
    // atomic exchange, so that neither side locks, allocates or frees per
    // page. A page whose slot is busy is left for the scan to read itself.
    struct Slot {
        std::atomic<qint64> state; // the page's offset; or empty, being written or being read
        std::atomic<qint64> chunk; // the rows it was read for
    };
    int slotBits_ = 12;
    std::unique_ptr<Slot[]> slots_;
    char* pageData_ = nullptr;
    size_t dataBytes_ = 0;
    int pageBytes_ = 0;
    std::atomic<bool> dropped_{false};

    // Which rows the threads read next.
    std::mutex mutex_;
    std::condition_variable moved_;
    qint64 nextChunk_ = 0;
    bool stop_ = false;
    std::atomic<qint64> passed_{0};
    qint64 passedChunk_ = 0;
    std::vector<std::thread> threads_;
};
