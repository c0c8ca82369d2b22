/*
 * Puts copies of SQLite's file layers in front of the real ones, so that reads of one watched
 * database file can be counted, held or failed. The constructor registers the copies; xOpen then
 * places a ShimFile before the real file's own data and decides once, at open, whether it is
 * watched. The other calls go straight to the real file, except xRead, which counts, then holds,
 * then fails or forwards. The state is global and shared with the reading threads, so one object
 * may live at a time, and a path has to be named before its connection opens.
 */
#include "support/FailingReads.h"

#include "platform/persistence/PagePrefetch.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_shim {};
// The same in front of the store's own file layer, which its connections name.
// A connection opened through it may outlive the stand-in: it still finds the layer.
sqlite3_vfs* g_storeBase = nullptr;
sqlite3_vfs g_storeShim {};
// Tells the destructor whether the second layer has to be taken out again.
bool g_storeShimRegistered = false;
std::mutex g_mutex;
std::string g_path;
// Failures still to be given out; atomic because reads may come from several threads at once.
std::atomic_int g_left {0};
std::atomic_int g_failed {0};
// Byte range [g_from, g_to) whose reads may fail; a negative g_to leaves the upper end open.
sqlite3_int64 g_from = 0;
sqlite3_int64 g_to = -1;
std::atomic_int g_reads {0};
// The held read: armed for the read numbered g_holdAt, then waiting while held.
std::mutex g_holdMutex;
std::condition_variable g_holdChanged;
bool g_holdArmed = false;
bool g_holding = false;
int g_holdAt = 0;

// Blocks the calling thread when its read number is the armed one. Arming is cleared before the
// wait, so one holdRead() holds one read.
void holdIfDue(int read)
{
    std::unique_lock lock(g_holdMutex);
    if (!g_holdArmed || read != g_holdAt)
        return;
    g_holdArmed = false;
    g_holding = true;
    g_holdChanged.notify_all();
    // The wait gives up g_holdMutex, which waitUntilHeld() and release() need. Both sides share
    // one condition variable, so the predicate is what decides.
    g_holdChanged.wait(lock, [] { return !g_holding; });
}

// SQLite allocates szOsFile bytes and sees only the sqlite3_file at their start, so base must stay
// the first member for the casts to hold.
struct ShimFile {
    sqlite3_file base;
    bool watched;
    // The real file follows; its size is the base layer's szOsFile.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }

int xClose(sqlite3_file* f) { return shim(f)->real()->pMethods->xClose(shim(f)->real()); }
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    if (shim(f)->watched)
        holdIfDue(++g_reads);
    // True when the read overlaps the range. With [8192, 12288), a 4096-byte read at 4096 ends at
    // 8192 and passes, one at 8192 can fail, and one at 12288 passes.
    if (shim(f)->watched && offset + amount > g_from && (g_to < 0 || offset < g_to)) {
        int left = g_left.load();
        // Takes one failure without going below zero: a lost exchange reloads left, and the loop
        // ends once none remain.
        while (left > 0 && !g_left.compare_exchange_weak(left, left - 1)) { }
        if (left > 0) {
            ++g_failed;
            return SQLITE_IOERR_READ;
        }
    }
    return shim(f)->real()->pMethods->xRead(shim(f)->real(), buf, amount, offset);
}
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return shim(f)->real()->pMethods->xWrite(shim(f)->real(), b, n, o); }
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return shim(f)->real()->pMethods->xTruncate(shim(f)->real(), s); }
int xSync(sqlite3_file* f, int flags) { return shim(f)->real()->pMethods->xSync(shim(f)->real(), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return shim(f)->real()->pMethods->xFileSize(shim(f)->real(), s); }
int xLock(sqlite3_file* f, int l) { return shim(f)->real()->pMethods->xLock(shim(f)->real(), l); }
int xUnlock(sqlite3_file* f, int l) { return shim(f)->real()->pMethods->xUnlock(shim(f)->real(), l); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return shim(f)->real()->pMethods->xCheckReservedLock(shim(f)->real(), r); }
int xFileControl(sqlite3_file* f, int op, void* a) { return shim(f)->real()->pMethods->xFileControl(shim(f)->real(), op, a); }
int xSectorSize(sqlite3_file* f) { return shim(f)->real()->pMethods->xSectorSize(shim(f)->real()); }
int xDeviceCharacteristics(sqlite3_file* f) { return shim(f)->real()->pMethods->xDeviceCharacteristics(shim(f)->real()); }
// The shared-memory calls must be forwarded too, since WAL mode depends on them.
int xShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) { return shim(f)->real()->pMethods->xShmMap(shim(f)->real(), i, s, e, p); }
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return shim(f)->real()->pMethods->xShmLock(shim(f)->real(), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { shim(f)->real()->pMethods->xShmBarrier(shim(f)->real()); }
int xShmUnmap(sqlite3_file* f, int d) { return shim(f)->real()->pMethods->xShmUnmap(shim(f)->real(), d); }

// Version 2: no memory-mapped reads, so every page comes through xRead.
const sqlite3_io_methods kMethods = {2, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr};

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    // One function serves both copies; the layer below is called with its own vfs, not with the
    // copy.
    sqlite3_vfs* const below = vfs == &g_storeShim ? g_storeBase : g_base;
    ShimFile* s = shim(f);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the real
    // file is open.
    s->base.pMethods = nullptr;
    const int rc = below->xOpen(below, name, s->real(), flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    {
        std::lock_guard lock(g_mutex);
        // Journals, WAL and temporary files are never watched: they lack the main database flag,
        // and a temporary file may have no name.
        s->watched = name && (flags & SQLITE_OPEN_MAIN_DB) && g_path == name;
    }
    s->base.pMethods = &kMethods;
    return SQLITE_OK;
}
}

FailingReads::FailingReads(Connections connections)
{
    g_base = sqlite3_vfs_find(nullptr);
    g_shim = *g_base;
    g_shim.zName = "failing-reads";
    // Room for both parts: the ShimFile first, then whatever the base layer needs for its own
    // file.
    g_shim.szOsFile = int(sizeof(ShimFile)) + g_base->szOsFile;
    g_shim.xOpen = &xOpen;
    g_shim.pNext = nullptr;
    g_left = 0;
    g_failed = 0;
    g_to = -1;
    sqlite3_vfs_register(&g_shim, 1);
    if (connections == Connections::alsoTheStores) {
        // Registered behind the default, it is found before the layer it
        // copies, which came earlier and stands further back.
        g_storeBase = sqlite3_vfs_find(PagePrefetch::vfsName());
        // The copied name is kept, so a connection asking for the store's layer by name gets this
        // copy.
        g_storeShim = *g_storeBase;
        g_storeShim.szOsFile = int(sizeof(ShimFile)) + g_storeBase->szOsFile;
        g_storeShim.xOpen = &xOpen;
        g_storeShim.pNext = nullptr;
        sqlite3_vfs_register(&g_storeShim, 0);
        g_storeShimRegistered = true;
    }
}

FailingReads::~FailingReads()
{
    // A thread still held in xRead would otherwise wait for ever.
    release();
    g_left = 0;
    if (std::exchange(g_storeShimRegistered, false))
        sqlite3_vfs_unregister(&g_storeShim);
    // Registering a known layer again just moves it, here back to the default place before the
    // shim goes.
    sqlite3_vfs_register(g_base, 1);
    sqlite3_vfs_unregister(&g_shim);
}

void FailingReads::watch(const QString& path)
{
    std::lock_guard lock(g_mutex);
    g_path = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    g_reads = 0;
}

void FailingReads::failNext(const QString& path, int count, qint64 fromOffset, qint64 toOffset)
{
    // Called before locking, because watch() takes the same non-recursive mutex.
    watch(path);
    std::lock_guard lock(g_mutex);
    g_from = fromOffset;
    g_to = toOffset;
    g_left = count;
}

// Uses the default layer, so on a watched file its own reads count and may use up failures.
// Returns {-1, -1} when the file, the dbstat table or the name gives no pages.
std::pair<qint64, qint64> FailingReads::middleLeaf(const QString& path, const QString& name)
{
    sqlite3* db = nullptr;
    std::pair<qint64, qint64> out {-1, -1};
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        std::vector<qint64> pages;
        if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray n = name.toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                pages.push_back(sqlite3_column_int64(st, 0));
        }
        sqlite3_finalize(st);
        qint64 pageSize = 4096;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        // Page numbers start at 1. Of five leaves the third is taken; if that is page 7 of 4096
        // bytes, the result is {24576, 28672}.
        if (!pages.empty())
            out = {(pages[pages.size() / 2] - 1) * pageSize, pages[pages.size() / 2] * pageSize};
    }
    sqlite3_close_v2(db);
    return out;
}

// Searches the main file only, so pages still in the WAL are not seen. Page 1 is skipped, and a
// marker split across two pages is not found.
std::pair<qint64, qint64> FailingReads::overflowPageHolding(const QString& path, const QByteArray& marker)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 100)
        return {-1, -1};
    // The header stores the size with the high byte first: 0x10 0x00 gives 4096.
    const qint64 pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    // An overflow page starts with the number of the next one (a zero byte
    // first in a small file), a b-tree page with its type.
    for (qint64 at = pageSize; at + pageSize <= bytes.size(); at += pageSize)
        if (bytes[at] == '\0' && QByteArrayView(bytes).sliced(at, pageSize).contains(marker))
            return {at, at + pageSize};
    return {-1, -1};
}

void FailingReads::holdRead(const QString& path, int afterReads)
{
    watch(path);
    std::lock_guard lock(g_holdMutex);
    // watch() has set the count to zero, so afterReads 2 holds the third read.
    g_holdAt = afterReads + 1;
    g_holdArmed = true;
    g_holding = false;
}

bool FailingReads::waitUntilHeld(int limitMs)
{
    std::unique_lock lock(g_holdMutex);
    // Checks the state first, so a read already held returns true at once.
    return g_holdChanged.wait_for(lock, std::chrono::milliseconds(limitMs), [] { return g_holding; });
}

void FailingReads::release()
{
    std::lock_guard lock(g_holdMutex);
    // Also disarms, so a read not yet reached will pass.
    g_holdArmed = false;
    g_holding = false;
    g_holdChanged.notify_all();
}

int FailingReads::reads() { return g_reads.load(); }

// Counts from construction on; watch() and failNext() do not reset it.
int FailingReads::failed() { return g_failed.load(); }
