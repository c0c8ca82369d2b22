#pragma once

#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

// A folder that takes no writes, for whoever runs the test: for root a
// read-only bind mount (root writes through permissions), else permissions.
struct ReadOnlyFolder {
    QString path;
    bool mounted = false;
    explicit ReadOnlyFolder(const QString& p)
        : path(p)
    {
        const QByteArray native = QFile::encodeName(path);
        if (::geteuid() == 0) {
            mounted = ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) == 0
                && ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        } else {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    bool works() const { return ::access(QFile::encodeName(path).constData(), W_OK) != 0; }
    ~ReadOnlyFolder()
    {
        if (mounted)
            ::umount(QFile::encodeName(path).constData());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};
