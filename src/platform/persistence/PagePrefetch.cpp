#include "platform/persistence/PagePrefetch.h"

#include "platform/persistence/SqliteDatabase.h"

#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

namespace {
// Rows handed to a thread at a time, and how far ahead of the scan the
// threads may read: 1 024 rows, a page or two each.
constexpr qint64 kChunkRows = 128;
constexpr qint64 kChunksAhead = 8;
constexpr int kMaxThreads = 3;
// The pages kept at most: 4 096 of 4 KB.
constexpr size_t kKeptBytes = size_t(16) << 20;

std::atomic<PagePrefetch*> g_active{nullptr};
std::atomic<qint64> g_served{0};
// Set on the threads that read ahead: their reads are kept, not served.
thread_local PagePrefetch* t_filling = nullptr;
// The rows such a thread reads now.
thread_local qint64 t_chunk = 0;

// A slot's state besides the offset of the page it holds.
constexpr qint64 kEmpty = -1;
constexpr qint64 kWriting = -2;
constexpr qint64 kReading = -3;

// Our part of an open file; the underlying layer's part follows it.
struct LayerFile {
    sqlite3_file base;
    bool mainDb;
};
constexpr size_t kRealOffset = (sizeof(LayerFile) + 7) & ~size_t(7);

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kRealOffset); }
sqlite3_vfs* below(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

sqlite3_vfs g_vfs{};
}

struct PrefetchFileLayer {
    static int read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
    {
        sqlite3_file* r = real(f);
        if (!reinterpret_cast<LayerFile*>(f)->mainDb)
            return r->pMethods->xRead(r, out, amount, offset);
        PagePrefetch* const p = g_active.load(std::memory_order_acquire);
        if (p && t_filling != p && p->take(f, offset, out, amount))
            return SQLITE_OK;
        const int rc = r->pMethods->xRead(r, out, amount, offset);
        if (p && t_filling == p && rc == SQLITE_OK)
            p->keep(offset, out, amount);
        return rc;
    }
    // Whatever writes a main file makes every kept page suspect.
    static void written(sqlite3_file* f)
    {
        if (reinterpret_cast<LayerFile*>(f)->mainDb)
            if (PagePrefetch* const p = g_active.load(std::memory_order_acquire))
                p->dropAll();
    }
    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        written(f);
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        written(f);
        return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
    {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
    static int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
    {
        return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    }
    static int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) { return real(f)->pMethods->xUnfetch(real(f), offset, page); }

    static const sqlite3_io_methods methods;

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* file = reinterpret_cast<LayerFile*>(f);
        file->base.pMethods = nullptr;
        file->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        sqlite3_file* r = real(f);
        const int rc = below(vfs)->xOpen(below(vfs), name, r, flags, outFlags);
        // Closing must reach the layer below whenever it set up its part,
        // even for an open that failed; the methods forwarded all need the
        // shared-memory and fetch calls, which only version 3 has.
        if (r->pMethods) {
            if (r->pMethods->iVersion < 3) {
                r->pMethods->xClose(r);
                return SQLITE_CANTOPEN;
            }
            file->base.pMethods = &methods;
        }
        return rc;
    }
};

const sqlite3_io_methods PrefetchFileLayer::methods = {
    3,
    &PrefetchFileLayer::close,
    &PrefetchFileLayer::read,
    &PrefetchFileLayer::write,
    &PrefetchFileLayer::truncate,
    &PrefetchFileLayer::sync,
    &PrefetchFileLayer::fileSize,
    &PrefetchFileLayer::lock,
    &PrefetchFileLayer::unlock,
    &PrefetchFileLayer::checkReservedLock,
    &PrefetchFileLayer::fileControl,
    &PrefetchFileLayer::sectorSize,
    &PrefetchFileLayer::deviceCharacteristics,
    &PrefetchFileLayer::shmMap,
    &PrefetchFileLayer::shmLock,
    &PrefetchFileLayer::shmBarrier,
    &PrefetchFileLayer::shmUnmap,
    &PrefetchFileLayer::fetch,
    &PrefetchFileLayer::unfetch,
};

const char* PagePrefetch::vfsName()
{
    static const char* const name = [] {
        sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
        g_vfs.iVersion = std::min(base->iVersion, 3);
        g_vfs.szOsFile = int(kRealOffset) + base->szOsFile;
        g_vfs.mxPathname = base->mxPathname;
        g_vfs.zName = "halvora-prefetch";
        g_vfs.pAppData = base;
        g_vfs.xOpen = &PrefetchFileLayer::open;
        g_vfs.xDelete = [](sqlite3_vfs* v, const char* n, int s) { return below(v)->xDelete(below(v), n, s); };
        g_vfs.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* o) { return below(v)->xAccess(below(v), n, f, o); };
        g_vfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* o) { return below(v)->xFullPathname(below(v), n, size, o); };
        g_vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return below(v)->xDlOpen(below(v), n); };
        g_vfs.xDlError = [](sqlite3_vfs* v, int size, char* o) { below(v)->xDlError(below(v), size, o); };
        g_vfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) { return below(v)->xDlSym(below(v), h, s); };
        g_vfs.xDlClose = [](sqlite3_vfs* v, void* h) { below(v)->xDlClose(below(v), h); };
        g_vfs.xRandomness = [](sqlite3_vfs* v, int size, char* o) { return below(v)->xRandomness(below(v), size, o); };
        g_vfs.xSleep = [](sqlite3_vfs* v, int us) { return below(v)->xSleep(below(v), us); };
        g_vfs.xCurrentTime = [](sqlite3_vfs* v, double* o) { return below(v)->xCurrentTime(below(v), o); };
        g_vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* o) { return below(v)->xGetLastError(below(v), size, o); };
        if (base->iVersion >= 2)
            g_vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* o) { return below(v)->xCurrentTimeInt64(below(v), o); };
        if (base->iVersion >= 3) {
            g_vfs.xSetSystemCall = [](sqlite3_vfs* v, const char* n, sqlite3_syscall_ptr p) { return below(v)->xSetSystemCall(below(v), n, p); };
            g_vfs.xGetSystemCall = [](sqlite3_vfs* v, const char* n) { return below(v)->xGetSystemCall(below(v), n); };
            g_vfs.xNextSystemCall = [](sqlite3_vfs* v, const char* n) { return below(v)->xNextSystemCall(below(v), n); };
        }
        sqlite3_vfs_register(&g_vfs, 0);
        return g_vfs.zName;
    }();
    return name;
}

qint64 PagePrefetch::pagesServed() { return g_served.load(); }

PagePrefetch::PagePrefetch(sqlite3* reader, const QString& path, const QString& table, qint64 highestKey)
    : path_(path)
    , table_(table)
    , highestKey_(highestKey)
{
    const int threads = std::clamp(QThread::idealThreadCount() - 1, 0, kMaxThreads);
    sqlite3_file* file = nullptr;
    if (threads == 0 || highestKey <= kChunkRows || sqlite3_file_control(reader, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK
        || !file || file->pMethods != &PrefetchFileLayer::methods)
        return;
    sqlite3_stmt* size = nullptr;
    if (sqlite3_prepare_v2(reader, "PRAGMA page_size", -1, &size, nullptr) == SQLITE_OK && sqlite3_step(size) == SQLITE_ROW)
        pageBytes_ = sqlite3_column_int(size, 0);
    sqlite3_finalize(size);
    if (pageBytes_ < 512)
        return;
    PagePrefetch* none = nullptr;
    if (!g_active.compare_exchange_strong(none, this))
        return;
    // A prefetch that cannot start (no memory, no thread) leaves the scan to
    // read for itself, as if no thread were to spare; the layer's connections
    // must not find it once it is gone.
    try {
        while (slotBits_ > 8 && (size_t(1) << slotBits_) * size_t(pageBytes_) > kKeptBytes)
            --slotBits_;
        slots_.reset(new Slot[size_t(1) << slotBits_]);
        for (size_t i = 0; i < (size_t(1) << slotBits_); ++i)
            slots_[i].state.store(kEmpty, std::memory_order_relaxed);
        // Mapped with every page present: faulting them in one by one while the
        // scan grows its own memory makes both wait for the same lock.
        dataBytes_ = (size_t(1) << slotBits_) * size_t(pageBytes_);
        void* data = ::mmap(nullptr, dataBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (data == MAP_FAILED) {
            end();
            return;
        }
        pageData_ = static_cast<char*>(data);
        readerFile_ = file;
        // The scan reads the first chunk itself while the threads start.
        nextChunk_ = 1;
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { fill(); });
    } catch (const std::exception&) {
        readerFile_ = nullptr;
        end();
    }
}

PagePrefetch::~PagePrefetch() { end(); }

void PagePrefetch::end()
{
    // First of all no connection of the layer finds this prefetch any more:
    // the threads' last reads and every other connection's go to the file.
    PagePrefetch* self = this;
    g_active.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    moved_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
    if (pageData_)
        ::munmap(pageData_, dataBytes_);
    pageData_ = nullptr;
}

void PagePrefetch::passed(qint64 key)
{
    if (!readerFile_)
        return;
    passed_.store(key, std::memory_order_relaxed);
    const qint64 chunk = (key - 1) / kChunkRows;
    if (chunk == passedChunk_)
        return;
    passedChunk_ = chunk;
    // Through the lock, so that a thread between its look and its wait
    // cannot miss the news.
    {
        std::lock_guard lock(mutex_);
    }
    moved_.notify_all();
}

qint64 PagePrefetch::claimChunk()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_ || dropped_.load())
            return -1;
        const qint64 key = passed_.load(std::memory_order_relaxed);
        const qint64 scanChunk = key > 0 ? (key - 1) / kChunkRows : 0;
        // The scan reads the chunk it is in itself.
        nextChunk_ = std::max(nextChunk_, scanChunk + 1);
        if (nextChunk_ * kChunkRows >= highestKey_)
            return -1;
        if (nextChunk_ <= scanChunk + kChunksAhead)
            return nextChunk_++;
        moved_.wait(lock);
    }
}

void PagePrefetch::fill()
{
    t_filling = this;
    SqliteDatabase db;
    if (db.open(path_, SqliteDatabase::Mode::ReadOnly, vfsName())) {
        // Row keys alone: each is read from the page that starts its row,
        // the page the scan needs, and no index may answer instead.
        SqliteStatement st = db.prepare(QStringLiteral("SELECT Z_PK FROM %1 NOT INDEXED WHERE Z_PK > ?1 AND Z_PK <= ?2")
                                            .arg(SqliteDatabase::quoteIdentifier(table_)));
        for (qint64 chunk; st.isValid() && (chunk = claimChunk()) >= 0;) {
            t_chunk = chunk;
            st.bindInt(1, chunk * kChunkRows);
            st.bindInt(2, (chunk + 1) * kChunkRows);
            // Once the scan overtakes, it reads the rest of the chunk itself.
            while (st.step() && passed_.load(std::memory_order_relaxed) < st.columnInt(0)) { }
            st.reset();
        }
    }
    t_filling = nullptr;
}

// A page may sit in either of two neighbouring slots: with one slot per
// page, one page in five found its slot taken.
PagePrefetch::Slot* PagePrefetch::slotsFor(qint64 offset) const
{
    const quint64 page = quint64(offset / pageBytes_);
    return &slots_[((page * 0x9E3779B97F4A7C15ull) >> (64 - slotBits_)) & ~quint64(1)];
}

bool PagePrefetch::take(sqlite3_file* file, qint64 offset, void* out, int amount)
{
    if (file != readerFile_ || amount != pageBytes_ || dropped_.load(std::memory_order_relaxed))
        return false;
    Slot* const pair = slotsFor(offset);
    for (Slot* slot = pair; slot != pair + 2; ++slot) {
        qint64 state = offset;
        if (!slot->state.compare_exchange_strong(state, kReading, std::memory_order_acquire))
            continue;
        std::memcpy(out, pageData_ + (slot - slots_.get()) * qint64(pageBytes_), size_t(amount));
        slot->state.store(kEmpty, std::memory_order_release);
        g_served.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void PagePrefetch::keep(qint64 offset, const void* data, int amount)
{
    if (amount != pageBytes_ || dropped_.load(std::memory_order_relaxed))
        return;
    Slot* const pair = slotsFor(offset);
    if (pair[0].state.load(std::memory_order_relaxed) == offset || pair[1].state.load(std::memory_order_relaxed) == offset)
        return;
    // A page kept for rows the scan passed long ago will not be asked for.
    const qint64 scanChunk = passed_.load(std::memory_order_relaxed) / kChunkRows;
    for (Slot* slot = pair; slot != pair + 2; ++slot) {
        qint64 state = slot->state.load(std::memory_order_relaxed);
        if (state != kEmpty && (state < 0 || slot->chunk.load(std::memory_order_relaxed) >= scanChunk - 1))
            continue;
        if (!slot->state.compare_exchange_strong(state, kWriting, std::memory_order_acquire))
            continue;
        std::memcpy(pageData_ + (slot - slots_.get()) * qint64(pageBytes_), data, size_t(amount));
        slot->chunk.store(t_chunk, std::memory_order_relaxed);
        slot->state.store(offset, std::memory_order_release);
        return;
    }
}

void PagePrefetch::dropAll()
{
    dropped_.store(true);
    moved_.notify_all();
}
