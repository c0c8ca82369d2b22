// A disk that runs full, for tests: preloaded into a process, it lets writes
// into one folder take only as many bytes as a file names, then fails them with
// ENOSPC like a full file system (a write that does not fit is cut short first).
//   HALVORA_TEST_FULL_DISK_DIR        the folder on the small disk
//   HALVORA_TEST_FULL_DISK_FREE_FILE  a file holding the free bytes; while it
//                                     is missing the disk has room. Each new
//                                     version of it starts the count afresh.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
using WriteFn = ssize_t (*)(int, const void*, size_t);

std::mutex lock;
long long used = 0;
struct stat seen {};

WriteFn realWrite()
{
    static WriteFn fn = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    return fn;
}

bool insideFullDir(int fd, const char* dir)
{
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, target, sizeof target - 1);
    const size_t dirLen = std::strlen(dir);
    return len > ssize_t(dirLen) && std::strncmp(target, dir, dirLen) == 0 && target[dirLen] == '/';
}

// The free bytes left, or -1 when the disk has room.
long long freeBytes(const char* freeFile)
{
    struct stat now {};
    if (stat(freeFile, &now) != 0)
        return -1;
    if (now.st_ino != seen.st_ino || now.st_mtim.tv_sec != seen.st_mtim.tv_sec || now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec
        || now.st_size != seen.st_size) {
        seen = now;
        used = 0;
    }
    FILE* f = std::fopen(freeFile, "r");
    if (!f)
        return -1;
    long long total = 0;
    if (std::fscanf(f, "%lld", &total) != 1)
        total = 0;
    std::fclose(f);
    return total > used ? total - used : 0;
}
}

extern "C" {
// Looked up by the tests to tell whether the shim is in place.
int halvora_full_disk_shim = 1;

ssize_t write(int fd, const void* buffer, size_t count)
{
    const char* dir = std::getenv("HALVORA_TEST_FULL_DISK_DIR");
    const char* freeFile = std::getenv("HALVORA_TEST_FULL_DISK_FREE_FILE");
    if (!dir || !freeFile || count == 0 || !insideFullDir(fd, dir))
        return realWrite()(fd, buffer, count);
    std::lock_guard<std::mutex> guard(lock);
    const long long left = freeBytes(freeFile);
    if (left < 0)
        return realWrite()(fd, buffer, count);
    if (left == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = realWrite()(fd, buffer, size_t(std::min<long long>(left, (long long)count)));
    if (written > 0)
        used += written;
    return written;
}
}
