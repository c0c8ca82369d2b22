#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A folder on a disk that can be made to run full, through a write shim
// preloaded into the process (no root, no mount). A test in this process can
// use it only when the shim is loaded: runsHereOrInAChild() starts the same
// test again in a child process with the shim when it is not.
class FullDisk {
public:
    // A new folder, or `folder` as it is.
    explicit FullDisk(const QString& folder = QString());
    // The folder whose writes the disk limits.
    QString folder() const { return folder_; }
    // From now on only `bytes` more may be written into the folder.
    void setFreeBytes(qint64 bytes);
    // The disk has room again.
    void clear();
    // The environment for a child process (the program under test) with the shim.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    static bool shimLoaded();
    static QString shimPath();
    // True when the shim is in this process; otherwise runs the current test
    // again in a child process that has it, records the child's failures as
    // this test's, and returns false.
    static bool runsHere();

private:
    QTemporaryDir dir_;
    QString folder_;
    QString freeFile() const { return dir_.path() + QStringLiteral("/free-bytes"); }
};
