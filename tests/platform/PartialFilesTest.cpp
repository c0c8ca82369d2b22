#include "platform/PartialFiles.h"

#include "platform/Paths.h"
#include "support/FifoTrap.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
QString put(const QString& path, const QByteArray& bytes = "partial")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << path.toStdString();
    return QFileInfo(path).absoluteFilePath();
}

QString journal() { return TestEnvironment::home() + QStringLiteral("/journal.json"); }
}

TEST(PartialFilesTest, PartialNamesLieHiddenBesideTheirTargetWithItsExtension)
{
    const QString target = TestEnvironment::home() + QStringLiteral("/Aufnahmen/Projekt Nord.mp3");
    const QString partial = PartialFiles::besideTarget(target);
    EXPECT_EQ(QFileInfo(partial).absolutePath(), QFileInfo(target).absolutePath());
    EXPECT_TRUE(QFileInfo(partial).fileName().startsWith(QStringLiteral(".Projekt Nord.partial-")));
    EXPECT_EQ(QFileInfo(partial).suffix(), QStringLiteral("mp3"));
    EXPECT_NE(partial, PartialFiles::besideTarget(target));
    EXPECT_TRUE(PartialFiles::isPartialName(QFileInfo(partial).fileName()));
    for (const char* name : {"Projekt Nord.mp3", ".Projekt.mp3", ".x.partial-1234.mp3", "x.partial-0123ABCD.mp3"})
        EXPECT_FALSE(PartialFiles::isPartialName(QString::fromUtf8(name))) << name;
}

// What a run names survives it in the journal; what it kept or discarded
// does not. The next start (a new owner on the same journal) removes what an
// earlier run left, and only that.
TEST(PartialFilesTest, WhatARunLeftIsRemovedAtTheNextStartAndNothingElse)
{
    const QString tmp = Paths::tempDir();
    const QString left = put(tmp + QStringLiteral("/Import.m4a"));
    const QString beside = put(PartialFiles::besideTarget(TestEnvironment::home() + QStringLiteral("/Musik/Zusammen.mp3")));
    const QString kept = put(tmp + QStringLiteral("/Behalten.m4a"));
    const QString discarded = put(tmp + QStringLiteral("/Abgebrochen.m4a"));
    const QString meeting = put(tmp + QStringLiteral("/Meeting.m4a"));
    {
        PartialFiles run(journal());
        for (const QString& p : {left, beside, kept, discarded, meeting})
            run.add(p);
        run.keep(kept);
        run.discard(discarded);
        EXPECT_FALSE(QFile::exists(discarded));
        EXPECT_TRUE(run.names(left));
        EXPECT_FALSE(run.names(kept));
        // A file this run did not write is never removed by a discard.
        const QString picked = put(TestEnvironment::home() + QStringLiteral("/Musik/Gewählt.mp3"));
        run.discard(picked);
        EXPECT_TRUE(QFile::exists(picked));
    } // killed here: nothing more is written

    PartialFiles next(journal());
    next.setKeeper([&](const QString& p) { return p == meeting; });
    const QStringList removed = next.sweepStale();
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString> {left, beside}));
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_FALSE(QFile::exists(beside));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(meeting)) << "a meeting's audio stays";
    // Swept once: a later start finds nothing named.
    EXPECT_TRUE(PartialFiles(journal()).sweepStale().isEmpty());
}

// The quit removes what the run still names, a meeting's audio aside, and
// leaves the journal empty.
TEST(PartialFilesTest, TheQuitRemovesWhatTheRunStillNames)
{
    const QString tmp = Paths::tempDir();
    const QString copy = put(tmp + QStringLiteral("/Halvora-drop/Diktat.wav"));
    const QString meeting = put(tmp + QStringLiteral("/Importiert.m4a"));
    PartialFiles run(journal());
    run.setKeeper([&](const QString& p) { return p == meeting; });
    run.add(copy);
    run.add(meeting);
    EXPECT_EQ(run.discardAll(), QStringList {copy});
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(meeting));
    EXPECT_TRUE(PartialFiles(journal()).sweepStale().isEmpty());
}

// The journal is a file a user can replace: what it names is removed only
// when the program made it (the device and inode it noted), in its temporary
// folder or under a partial name, as a regular file and never through a
// link; a bare name from the journal is forgotten, never removed; a journal
// that is a FIFO, far too large or of too many entries is not read.
TEST(PartialFilesTest, AReplacedJournalRemovesNothingButTheProgramsOwnFiles)
{
    const QString userFile = put(TestEnvironment::home() + QStringLiteral("/Dokumente/Vertrag.pdf"));
    const QString target = put(TestEnvironment::home() + QStringLiteral("/Musik/Echt.mp3"));
    const QString outsideTmp = put(TestEnvironment::home() + QStringLiteral("/Fremd.m4a"));
    const QString linkInTmp = Paths::tempDir() + QStringLiteral("/Link.m4a");
    ASSERT_TRUE(QFile::link(outsideTmp, linkInTmp));
    const QString folderInTmp = Paths::tempDir() + QStringLiteral("/Ordner");
    QDir().mkpath(folderInTmp);
    // A user's file that bears the partial pattern, and one in the temporary folder.
    const QString userPartial = put(TestEnvironment::home() + QStringLiteral("/Dokumente/.Bericht.partial-0123ABCD.docx"));
    const QString userInTmp = put(Paths::tempDir() + QStringLiteral("/Lied_compressed.mp3"));
    // The program's own, made by a run that was killed.
    const QString partial = PartialFiles::besideTarget(target);
    {
        PartialFiles run(journal());
        ASSERT_TRUE(run.makeNew(partial));
    }
    QFile j(journal());
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    QByteArray text = j.readAll();
    j.close();
    // Bare names of an older journal, and one entry naming a file by a name
    // of the program's own with the wrong identity.
    QByteArray extra;
    for (const QString& p : {userFile, target, linkInTmp, folderInTmp, QStringLiteral("relative.m4a"), userPartial, userInTmp})
        extra += "\"" + p.toUtf8() + "\",";
    extra += R"({"path":")" + userInTmp.toUtf8() + R"(","device":1,"inode":2},)";
    text.replace("[", "[" + extra);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
    j.write(text);
    j.close();
    EXPECT_EQ(PartialFiles(journal()).sweepStale(), QStringList {partial});
    for (const QString& p : {userFile, target, outsideTmp, folderInTmp, userPartial, userInTmp})
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    EXPECT_TRUE(QFileInfo(linkInTmp).isSymLink());

    // The program's own file replaced by another under its name stays too.
    const QString swapped = PartialFiles::besideTarget(target);
    {
        PartialFiles run(journal());
        ASSERT_TRUE(run.makeNew(swapped));
    }
    // Moved aside, not removed: its inode stays taken, so the new file cannot reuse it.
    ASSERT_TRUE(QFile::rename(swapped, swapped + QStringLiteral(".aside")));
    put(swapped, "a user's file now");
    EXPECT_TRUE(PartialFiles(journal()).sweepStale().isEmpty());
    EXPECT_TRUE(QFile::exists(swapped));

    // Removed, and its inode given to a user's new file under the same name:
    // device and inode match, the file is not the one noted. A journal of an
    // older edition knows no birth times: where the file system keeps them,
    // its entries are forgotten and their files left.
    struct statx birth {};
    const bool births = ::statx(AT_FDCWD, QFile::encodeName(target).constData(), 0, STATX_BTIME, &birth) == 0
        && (birth.stx_mask & STATX_BTIME);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older journal" : "journal with birth times");
        const QString reused = PartialFiles::besideTarget(target);
        const QString leftover = PartialFiles::besideTarget(target);
        struct stat made {};
        {
            PartialFiles run(journal());
            ASSERT_TRUE(run.makeNew(reused));
            ASSERT_TRUE(run.makeNew(leftover));
            ASSERT_EQ(::stat(QFile::encodeName(reused).constData(), &made), 0);
        }
        if (older) {
            QFile j(journal());
            ASSERT_TRUE(j.open(QIODevice::ReadOnly));
            const QByteArray text = QString::fromUtf8(j.readAll()).remove(QRegularExpression(QStringLiteral(R"("birth":\d+,)"))).toUtf8();
            j.close();
            ASSERT_FALSE(text.contains("birth"));
            ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate) && j.write(text) == text.size());
        }
        ASSERT_TRUE(QFile::remove(reused));
        bool again = false;
        for (int i = 0; i < 200 && births && !again; ++i) {
            put(reused, "a user's file on the freed inode");
            struct stat now {};
            ASSERT_EQ(::stat(QFile::encodeName(reused).constData(), &now), 0);
            again = now.st_dev == made.st_dev && now.st_ino == made.st_ino;
            if (!again)
                ASSERT_TRUE(QFile::remove(reused));
        }
        if (!again) {
            // Only device and inode tell a file there: nothing more to show.
            std::cerr << "no birth times or no reused inode on this file system: the reuse is not shown\n";
            QFile::remove(reused);
        }
        EXPECT_EQ(PartialFiles(journal()).sweepStale(), older && births ? QStringList {} : QStringList {leftover});
        EXPECT_EQ(QFile::exists(reused), again);
        QFile::remove(reused);
        QFile::remove(leftover);
    }

    FifoTrap trap;
    QFile::remove(journal());
    ASSERT_TRUE(trap.make(journal()));
    PartialFiles onFifo(journal());
    EXPECT_TRUE(onFifo.sweepStale().isEmpty());
    EXPECT_FALSE(trap.fired());

    QFile::remove(journal());
    QString named = PartialFiles::besideTarget(Paths::tempDir() + QStringLiteral("/Gross.m4a"));
    {
        PartialFiles run(journal());
        ASSERT_TRUE(run.makeNew(named));
    }
    QFile large(journal());
    ASSERT_TRUE(large.open(QIODevice::ReadWrite));
    ASSERT_TRUE(large.resize(PartialFiles::journalMaxBytes + 1));
    large.close();
    EXPECT_TRUE(PartialFiles(journal()).sweepStale().isEmpty());
    EXPECT_TRUE(QFile::exists(named));

    // Within the size bound but naming more files than any run makes.
    QFile::remove(journal());
    QByteArray many = R"({"files":[)";
    for (int i = 0; i <= PartialFiles::journalMaxEntries; ++i)
        many += R"({"path":"/x"},)";
    many += R"({"path":"/y"}]})";
    QFile crowded(journal());
    ASSERT_TRUE(crowded.open(QIODevice::WriteOnly));
    crowded.write(many);
    crowded.close();
    EXPECT_TRUE(PartialFiles(journal()).sweepStale().isEmpty());
}

// A copy that cannot be removed at the moment it is discarded (its folder
// gone read-only) stays named, through the quit as well, and the next start
// removes it once it can: a name dropped before its file went left the file
// in the temporary folder for good.
TEST(PartialFilesTest, AFileThatCannotBeRemovedNowStaysNamedForTheNextStart)
{
    const QString folder = Paths::tempDir() + QStringLiteral("/.work-gesperrt");
    const QString copy = put(folder + QStringLiteral("/Gelöscht.m4a"));
    {
        PartialFiles run(journal());
        run.add(copy);
        const ReadOnlyFolder readOnly(folder);
        ASSERT_TRUE(readOnly.works());
        run.discard(copy);
        EXPECT_TRUE(QFile::exists(copy));
        EXPECT_TRUE(run.names(copy));
        EXPECT_TRUE(run.discardAll().isEmpty());
        EXPECT_TRUE(run.names(copy));
    }
    EXPECT_EQ(PartialFiles(journal()).sweepStale(), QStringList {copy});
    EXPECT_FALSE(QFile::exists(copy));
}
