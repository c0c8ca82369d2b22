#include "services/store/StoreCopy.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

sqlite3* openStore(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    return db;
}

int rows(const QString& path)
{
    sqlite3* db = openStore(path);
    sqlite3_stmt* st = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM meeting", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
}
}

// The start copies the store to try a migration on: rows still in the
// write-ahead log come along; a log SQLite would not read (zeros) stays
// behind instead of being copied whole.
TEST(StoreCopyTest, TheWriteAheadLogIsCopiedOnlyWhenSqliteWouldReadIt)
{
    const QString store = TestEnvironment::home() + u("/lib.store");
    sqlite3* writer = openStore(store);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE meeting (title TEXT);"
                                   "INSERT INTO meeting VALUES ('a'), ('b');", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_GT(QFile(store + u("-wal")).size(), 0) << "the rows wait in the log";

    const QString copy = TestEnvironment::home() + u("/copy.store");
    ASSERT_EQ(StoreCopy::store(store, copy, nullptr).end, StoreCopy::End::copied);
    EXPECT_EQ(rows(copy), 2);
    EXPECT_GT(StoreCopy::storeBytes(store), QFile(store).size());
    sqlite3_close(writer);

    // The writer's close moved the rows into the store; a log of zeros takes its place.
    ASSERT_TRUE(OddFiles::makeSparse(store + u("-wal"), 64LL << 20));
    const QString second = TestEnvironment::home() + u("/second.store");
    ASSERT_EQ(StoreCopy::store(store, second, nullptr).end, StoreCopy::End::copied);
    EXPECT_FALSE(QFile::exists(second + u("-wal")));
    EXPECT_EQ(StoreCopy::storeBytes(store), QFile(store).size());
    EXPECT_EQ(rows(second), 2);
}
