#include "platform/SchemeHandlers.h"
#include "support/FifoTrap.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The applications folder is the user's, open to any program: a FIFO under
// the name of the desktop's cache must not hold up the export tab that asks,
// and the entries beside it still count.
TEST(SchemeHandlersTest, AFifoInPlaceOfTheCacheHoldsNothingUp)
{
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/md.obsidian.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Obsidian\nExec=obsidian %u\nMimeType=x-scheme-handler/obsidian;\n");
    entry.close();
    FifoTrap trap;
    ASSERT_TRUE(trap.make(applications + QStringLiteral("/mimeinfo.cache")));

    EXPECT_TRUE(SchemeHandlers::isRegistered(QStringLiteral("obsidian")));
    EXPECT_FALSE(SchemeHandlers::isRegistered(QStringLiteral("halvora-nobody-handles-this")));
    EXPECT_FALSE(trap.fired()) << "the look waited for a writer on a FIFO";
}
