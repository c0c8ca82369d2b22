#pragma once

#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"

#include <gtest/gtest.h>

// The program quit and started again, as far as the library goes.
namespace StoreRestarts {

// A new start: the store service and the settings are read afresh.
inline void restart()
{
    DatabaseService::resetForTesting();
    UserDefaults::resetStandardForTesting();
}

// Quits the running store cleanly, starts it once more and quits again. The
// harvest of the first start waits for a store to exist, so a second start
// does it: after this no one-time work is ahead and nothing asks for a check
// before opening.
inline void quitAndFinishOneTimeWork()
{
    DatabaseService::checkpoint();
    restart();
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService::checkpoint();
    restart();
}

// The store's file, while no store is open, as earlier versions left it:
// without the meetings' text index and its triggers (and without their
// covering index, when asked), its pages all in the file itself.
inline void dropTextIndex(bool alsoTheCoveringIndex)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(DatabaseService::databaseURL()));
    ASSERT_TRUE(db.exec(QStringLiteral("DROP TRIGGER ZTRANSCRIPTION_TEXT_INSERT; DROP TRIGGER ZTRANSCRIPTION_TEXT_UPDATE; "
                                       "DROP TRIGGER ZTRANSCRIPTION_TEXT_DELETE; DROP TABLE ZTRANSCRIPTIONSEARCH; DROP TABLE ZTRANSCRIPTIONTEXTINFO; ")
        + (alsoTheCoveringIndex ? QStringLiteral("DROP INDEX ZTRANSCRIPTION_NARROW; ") : QString()) + QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
}

// Starts the store again with its meetings left to be read after the
// opening, beside the window, as a large library's are.
inline void restartWithMeetingsWaiting()
{
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    DatabaseService::resetForTesting();
    const bool refused = DatabaseService::start().has_value();
    ModelContext::setReadAfterOpeningFromRowsForTesting(bar);
    ASSERT_FALSE(refused);
    ASSERT_TRUE(DatabaseService::shared().modelContext().waitsToRead(Transcription::entityDescription().index));
}
}
