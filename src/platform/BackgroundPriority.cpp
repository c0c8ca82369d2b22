#include "platform/BackgroundPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// <linux/ioprio.h> is not part of every C library's headers.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;
}

bool BackgroundPriority::lowerCurrentThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
    sched_param param {};
    // On Linux both calls with 0 mean the calling thread, not the process.
    const bool cpu = sched_setscheduler(0, SCHED_IDLE, &param) == 0;
    const bool io = syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift) == 0;
    return cpu && io;
}
