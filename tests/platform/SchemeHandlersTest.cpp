#include "platform/SchemeHandlers.h"
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

// The applications folder is the user's, open to any program: a FIFO under
// the name of the desktop's cache must not hold up the export tab that asks,
// and the entries beside it still count.
TEST(SchemeHandlersTest, AFifoInPlaceOfTheCacheHoldsNothingUp)
{
    ASSERT_FALSE(TestEnvironment::installObsidianHandler().isEmpty());
    FifoTrap trap;
    ASSERT_TRUE(trap.make(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QStringLiteral("/mimeinfo.cache")));

    EXPECT_TRUE(SchemeHandlers::isRegistered(QStringLiteral("obsidian")));
    EXPECT_FALSE(SchemeHandlers::isRegistered(QStringLiteral("halvora-nobody-handles-this")));
    EXPECT_FALSE(trap.fired()) << "the look waited for a writer on a FIFO";
}
