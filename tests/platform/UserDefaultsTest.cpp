#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/FifoTrap.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

TEST(UserDefaultsTest, TypedValuesRoundTripThroughTheFile)
{
    {
        UserDefaults& d = UserDefaults::standard();
        d.setBool(QStringLiteral("app.demoMode"), true);
        d.setBool(QStringLiteral("export.useObsidian"), false);
        d.setInt(QStringLiteral("audio.channels"), 1);
        d.setDouble(QStringLiteral("x.ratio"), 0.125);
        d.setString(QStringLiteral("app.language"), QStringLiteral("en"));
        d.setString(QStringLiteral("empty"), QString());
        d.setStringList(QStringLiteral("speakers.autoConfirmed"), {QStringLiteral("A")});
        d.setStringList(QStringLiteral("none"), {});
        d.setDoubleList(QStringLiteral("transcription.throughputSamples"), {0.5, 0.25});
        d.setData(QStringLiteral("blob"), QByteArray("\x00\x01\xff", 3));
        ASSERT_TRUE(d.sync());
    }
    UserDefaults::resetStandardForTesting();
    ASSERT_TRUE(QFile::exists(Paths::settingsFile()));
    UserDefaults& d = UserDefaults::standard();
    EXPECT_EQ(d.boolValue(QStringLiteral("app.demoMode")), true);
    EXPECT_EQ(d.boolValue(QStringLiteral("export.useObsidian")), false);
    EXPECT_EQ(d.intValue(QStringLiteral("audio.channels")), 1);
    EXPECT_EQ(d.doubleValue(QStringLiteral("x.ratio")), 0.125);
    EXPECT_EQ(d.string(QStringLiteral("app.language")), QStringLiteral("en"));
    EXPECT_EQ(d.string(QStringLiteral("empty")), QString());
    EXPECT_EQ(d.stringList(QStringLiteral("speakers.autoConfirmed")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(d.stringList(QStringLiteral("none")), QStringList{});
    EXPECT_EQ(d.doubleList(QStringLiteral("transcription.throughputSamples")), (QVector<double>{0.5, 0.25}));
    EXPECT_EQ(d.data(QStringLiteral("blob")), QByteArray("\x00\x01\xff", 3));
    // Absent is distinct from every value.
    EXPECT_FALSE(d.boolValue(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(d.string(QStringLiteral("missing")).has_value());
    EXPECT_TRUE(d.boolOr(QStringLiteral("missing"), true));
    d.remove(QStringLiteral("app.demoMode"));
    EXPECT_FALSE(d.contains(QStringLiteral("app.demoMode")));
}

TEST(UserDefaultsTest, TypedListReadsAreStrict)
{
    UserDefaults& d = UserDefaults::standard();
    struct Case { const char* stored; bool stringsOk; bool doublesOk; };
    const Case cases[] = {
        {"[\"a\",\"b\"]", true, false},
        {"[0.5,2]", false, true},
        {"[]", true, true},
        {"[\"a\",1]", false, false},
        {"plain text", false, false},
        {"{\"a\":1}", false, false},
    };
    for (const Case& c : cases) {
        d.setString(QStringLiteral("k"), QString::fromUtf8(c.stored));
        EXPECT_EQ(d.stringList(QStringLiteral("k")).has_value(), c.stringsOk) << c.stored;
        EXPECT_EQ(d.doubleList(QStringLiteral("k")).has_value(), c.doublesOk) << c.stored;
    }
}

// Another tool may write any number where an integer is read.
TEST(UserDefaultsTest, IntegerReadsOfOtherNumbersTruncateWithinRange)
{
    UserDefaults& d = UserDefaults::standard();
    struct Case { const char* stored; qint64 read; };
    const Case cases[] = {
        {"2.7", 2},
        {"-2.7", -2},
        {"1e300", std::numeric_limits<qint64>::max()},
        {"-1e300", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::numeric_limits<qint64>::max()},
        {"nan", 0},
        {"abc", 0},
    };
    for (const Case& c : cases) {
        d.setString(QStringLiteral("audio.channels"), QString::fromUtf8(c.stored));
        EXPECT_EQ(d.intValue(QStringLiteral("audio.channels")), c.read) << c.stored;
    }
}

TEST(UserDefaultsTest, SettingsFileIsTheOwnersOnlyAcrossSaves)
{
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // A file an earlier version left readable by everyone keeps its values and loses the others' bits.
    {
        QSettings old(Paths::settingsFile(), QSettings::IniFormat);
        old.setValue(QStringLiteral("export.lastFolder"), QStringLiteral("/home/x/Kunden"));
    }
    QFile::setPermissions(Paths::settingsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    UserDefaults::resetStandardForTesting();
    UserDefaults& d = UserDefaults::standard();
    EXPECT_EQ(modeOf(Paths::settingsFile()), 0600);
    d.setString(QStringLiteral("auth.email"), QStringLiteral("a@b.de"));
    ASSERT_TRUE(d.sync());
    EXPECT_EQ(modeOf(Paths::settingsFile()), 0600);
    EXPECT_EQ(d.string(QStringLiteral("export.lastFolder")), QStringLiteral("/home/x/Kunden"));

    // A first start writes a new file with the same rights.
    QFile::remove(Paths::settingsFile());
    UserDefaults::resetStandardForTesting();
    UserDefaults::standard().setInt(QStringLiteral("audio.channels"), 1);
    ASSERT_TRUE(UserDefaults::standard().sync());
    EXPECT_EQ(modeOf(Paths::settingsFile()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(Paths::settingsFile()).absolutePath()), 0700);
}

// Setting what the file already holds writes nothing: the program sets a few
// such values at every start, and each write locked, flushed and replaced
// the file on the main thread. A changed value is written as before, and
// listeners hear of every set.
TEST(UserDefaultsTest, AValueTheFileHoldsIsNotWrittenAgain)
{
    const auto inode = [] {
        struct stat st {};
        return ::stat(QFile::encodeName(Paths::settingsFile()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    UserDefaults& d = UserDefaults::standard();
    d.setBool(QStringLiteral("app.demoMode"), false);
    d.setString(QStringLiteral("lastSelectedDeviceUID"), QStringLiteral("mic-1"));
    d.setData(QStringLiteral("window.geometry"), QByteArray("\x01\x02", 2));
    ASSERT_TRUE(d.sync());
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));

    int heard = 0;
    QObject::connect(&d, &UserDefaults::valueChanged, [&heard](const QString&) { ++heard; });
    d.setBool(QStringLiteral("app.demoMode"), false);
    d.setString(QStringLiteral("lastSelectedDeviceUID"), QStringLiteral("mic-1"));
    d.setData(QStringLiteral("window.geometry"), QByteArray("\x01\x02", 2));
    ASSERT_TRUE(d.sync());
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(heard, 3);

    d.setString(QStringLiteral("lastSelectedDeviceUID"), QStringLiteral("mic-2"));
    ASSERT_TRUE(d.sync());
    EXPECT_NE(inode(), written);
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("lastSelectedDeviceUID")), QStringLiteral("mic-2"));
}

// Another instance of the program changed a value in the file meanwhile:
// setting the value this one last held is still a change, and it is saved
// over the other's, as every set was before unchanged values were skipped.
TEST(UserDefaultsTest, AValueAnotherInstanceChangedIsWrittenBack)
{
    UserDefaults& d = UserDefaults::standard();
    d.setString(QStringLiteral("lastSelectedDeviceUID"), QStringLiteral("mic-1"));
    d.setData(QStringLiteral("window.geometry"), QByteArray("\x01\x02", 2));
    ASSERT_TRUE(d.sync());
    {
        // Written as the other process does; a QSettings here would share
        // this one's memory of the file.
        QFile other(Paths::settingsFile());
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        other.write("[General]\nlastSelectedDeviceUID=mic-22\nwindow.geometry=@ByteArray(\\x3)\n");
    }
    d.setString(QStringLiteral("lastSelectedDeviceUID"), QStringLiteral("mic-1"));
    d.setData(QStringLiteral("window.geometry"), QByteArray("\x01\x02", 2));
    ASSERT_TRUE(d.sync());
    EXPECT_EQ(d.string(QStringLiteral("lastSelectedDeviceUID")), QStringLiteral("mic-1"));
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("lastSelectedDeviceUID")), QStringLiteral("mic-1"));
    EXPECT_EQ(UserDefaults::standard().data(QStringLiteral("window.geometry")), QByteArray("\x01\x02", 2));
}

// The lock QSettings takes at every save, or the file it reads again when it
// changed, turned into a FIFO while the program runs: neither its own save on
// the event loop nor an asked one waits in it. The change stays in memory and
// is saved once the name is sound again.
TEST(UserDefaultsTest, ALockOrAFileThatBecameAFifoHoldsNoSave)
{
    for (const QString& replaced : {Paths::settingsFile() + QStringLiteral(".lock"), Paths::settingsFile()}) {
        SCOPED_TRACE(replaced.toStdString());
        QFile::remove(Paths::settingsFile());
        UserDefaults::resetStandardForTesting();
        UserDefaults& d = UserDefaults::standard();
        d.setString(QStringLiteral("export.firstFolder"), QStringLiteral("/home/x"));
        ASSERT_TRUE(d.sync());
        FifoTrap trap(1000);
        QFile::remove(replaced);
        ASSERT_TRUE(trap.make(replaced));
        d.setString(QStringLiteral("export.lastFolder"), QStringLiteral("/home/x/Übergabe"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.sync());
        EXPECT_FALSE(trap.fired()) << "a save waited in the FIFO";
        ASSERT_TRUE(QFile::remove(replaced));
        ASSERT_TRUE(d.sync());
        EXPECT_EQ(QSettings(Paths::settingsFile(), QSettings::IniFormat).value(QStringLiteral("export.lastFolder")).toString(),
            QStringLiteral("/home/x/Übergabe"));

        // The end of the settings, at the quit, with a change still pending.
        QFile::remove(replaced);
        ASSERT_TRUE(trap.make(replaced));
        d.setString(QStringLiteral("export.lastFolder"), QStringLiteral("/home/x/Straße"));
        UserDefaults::resetStandardForTesting();
        EXPECT_FALSE(trap.fired()) << "the end of the settings waited in the FIFO";
        ASSERT_TRUE(QFile::remove(replaced));
    }
    UserDefaults::resetStandardForTesting();
}
