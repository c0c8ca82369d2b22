#pragma once

#include "platform/persistence/ModelContainer.h"

#include <QString>

class StartupWorker;

// The steps of the start before the store is opened, each of which may
// refuse it and says why (the reason for the log, the kind for the user):
// the store and its side files must be regular files, no other program may
// hold them, the disk must have room for the copies the one-time migrations
// are tried on, and the whole file is checked before such a migration writes
// to it. Main thread only; the long work runs through the start's worker.
class StoreStartChecks {
public:
    // What the one-time migrations still have ahead, by their flags.
    struct Ahead {
        // Any migration at all: the whole file is checked first.
        bool migrations = false;
        // The harvest of the former attendee links: a copy, read again.
        bool harvest = false;
        // A migration tried on one copy of the store first.
        bool smoke = false;
    };

    StoreStartChecks(QString path, StartupWorker& worker, Ahead ahead);

    // The store's own copies (and a taken-over store's staging files) that a
    // start that was ended left behind.
    static void removeStaleCopies();
    bool refuseSpecialFiles(QString* fatalError, ModelContainer::Failure* failure);
    // Waits up to DatabaseService::lockWaitMs for a file another program holds.
    bool waitForStore(QString* fatalError, ModelContainer::Failure* failure);
    // The bytes the work before the window reads, about: one bar over it all.
    qint64 plannedBytes() const;
    bool roomToPrepare(QString* fatalError, ModelContainer::Failure* failure);
    // foundSound is set when a check ran to its end and found the file sound.
    bool checkBeforeWriting(QString* fatalError, ModelContainer::Failure* failure, bool* foundSound);

private:
    QString path_;
    StartupWorker& worker_;
    Ahead ahead_;
};
