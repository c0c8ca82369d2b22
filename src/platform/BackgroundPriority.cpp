#include "platform/BackgroundPriority.h"

#include <pthread.h>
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
    // The lowest share of the disk in the usual class, not the idle one, and
    // the usual share of the cores (see the header). On Linux 0 means the
    // calling thread.
    return syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestLevel) == 0;
}
