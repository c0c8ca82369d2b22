#pragma once

#include "platform/UserDefaults.h"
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
}
