#include "platform/BackgroundPriority.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// <linux/ioprio.h> is not part of every C library's headers.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioLowestLevel = 7;
constexpr int kIoprioClassShift = 13;
}

bool BackgroundPriority::lowerCurrentThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
    // The lowest share of the usual classes, not the idle ones: a thread in
    // those gets a core or the disk only when nobody else wants it, so on a
    // busy machine a stopped check took seconds to notice its stop, and the
    // quit waited for it. On Linux both calls with 0 mean the calling thread.
    const bool cpu = setpriority(PRIO_PROCESS, 0, 19) == 0;
    const bool io = syscall(SYS_ioprio_set, kIoprioWhoProcess, 0,
                        (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestLevel) == 0;
    return cpu && io;
}
