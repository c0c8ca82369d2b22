#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

// What the looks beside the window (pieces of the pool's work) found of
// meetings that name one audio file: each file with the titles of its
// meetings. The main window's band says it from here, so neither the
// window's start nor a save while the band shows reads every meeting or
// asks the file system about each on the main thread.
// Lives on the main thread; the pool reports through report().
class SharedAudioReport : public QObject {
    Q_OBJECT
public:
    struct SharedFile {
        QString path;
        QStringList titles;
    };

    // Made on the main thread at its first use, before the pool reports.
    static SharedAudioReport& shared();

    bool found() const { return !files_.isEmpty(); }
    const QList<SharedFile>& files() const { return files_; }
    // From any thread: what the newest look found (nothing: no such file).
    void report(QList<SharedFile> files);

signals:
    void changed();

private:
    QList<SharedFile> files_;
};
