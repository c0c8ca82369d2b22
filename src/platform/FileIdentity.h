#pragma once

#include <QString>

#include <optional>

// A file known by what it is, not by the name it is reached by: two paths
// (a link, a second hard link, another way of writing it) reach one file when
// its device and inode are the same.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    // The file `path` reaches (through links); nothing when none stands there.
    static std::optional<FileIdentity> of(const QString& path);

    // When the file `path` names was made: the file itself, never what a
    // link leads to; in nanoseconds since the epoch, 0 where the file system
    // keeps none or nothing stands there. A new file given a freed inode
    // again has another.
    static qint64 birthOf(const QString& path);
    // The same for `path` relative to the open folder `fd`; an empty `path`
    // is `fd`'s own file.
    static qint64 birthOf(int fd, const char* path);

    bool operator==(const FileIdentity& other) const = default;
};
