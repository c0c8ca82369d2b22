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

    bool operator==(const FileIdentity& other) const = default;
};
