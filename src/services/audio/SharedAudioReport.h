#pragma once

#include <QObject>

// Whether the start's look beside the window (a piece of the pool's work)
// found meetings that name one audio file. The main window's band waits for
// it, so the window's own start makes no file system call per meeting.
// Lives on the main thread; the pool reports through reportFound().
class SharedAudioReport : public QObject {
    Q_OBJECT
public:
    // Made on the main thread at its first use, before the pool reports.
    static SharedAudioReport& shared();

    bool found() const { return found_; }
    // From any thread: the look found such meetings.
    void reportFound();

signals:
    void changed();

private:
    bool found_ = false;
};
