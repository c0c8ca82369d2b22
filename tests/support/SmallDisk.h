#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/mount.h>

// A tmpfs of a few megabytes mounted over a folder, so a test meets a real
// full disk. Mounting needs root: where it is not allowed, mounted stays
// false and the test says it is skipped.
struct SmallDisk {
    QString at;
    QByteArray size;
    bool mounted = false;
    explicit SmallDisk(const QString& folder, const QByteArray& size = "2m")
        : at(folder)
        , size(size)
    {
        QDir().mkpath(at);
        mounted = ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options().constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // MS_RDONLY makes it read-only, 0 writable again.
    bool remount(unsigned long flags) const
    {
        return ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", MS_REMOUNT | flags, options().constData()) == 0;
    }

    // A file that takes every block left, down to the last partial one.
    QString filler() const { return at + QStringLiteral("/filler"); }
    void fill() const
    {
        QFile f(filler());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size()) { }
        while (f.write(block.left(512)) == 512) { }
    }
    void release() const { QFile::remove(filler()); }

private:
    QByteArray options() const { return "size=" + size + ",mode=0700"; }
};
