#pragma once

#include <unistd.h>

// Makes a file's permissions count while it lives. Root reads and writes
// through them, so a test run by root acts as "nobody" meanwhile (every
// thread of the process, as glibc changes the ids for all); for anyone else
// the permissions count anyway and nothing changes.
class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() == 0)
            active_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~Unprivileged()
    {
        if (active_) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool active_ = false;
};
