// Notes, the agent hand-over prompt and the store dump, compared byte for
// byte with golden files made from the worked examples.
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/export/AgentPromptBuilder.h"
#include "services/export/ObsidianExportService.h"
#include "services/export/TranscriptExportCoordinator.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"
#include "support/CapturingUrlOpener.h"
#include "support/FullDisk.h"
#include "support/ManualClock.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {
// Golden files are read from the source tree. One that can't be opened records a failure under its
// name.
QString golden(const QString& name)
{
    QFile f(QStringLiteral(HALVORA_TEST_SOURCE_DIR "/services/export/golden/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(name);
    return QString::fromUtf8(f.readAll());
}

// An unreadable file gives an empty string and no failure of its own; the comparison with the
// expected text has to report it.
QString read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class NoteExportTest : public ::testing::Test {
protected:
    // The context of the shared store, so what SetUp saves is what the export code sees.
    ModelContext& ctx = DatabaseService::shared().modelContext();
    std::shared_ptr<Transcription> meeting;
    QTemporaryDir folder;

    // The worked example: two companies, A and B assigned, C open, one prompt result.
    void SetUp() override
    {
        auto beispiel = Customer::create(QStringLiteral("Beispiel GmbH"));
        auto muster = Customer::create(QStringLiteral("Muster AG"));
        ctx.insert(beispiel);
        ctx.insert(muster);
        // One participant belongs to a company and the other to none, so the note covers both
        // forms.
        auto anna = StoredParticipant::create(QStringLiteral("Anna Beispiel"), std::nullopt, std::nullopt, beispiel.get());
        auto jonas = StoredParticipant::create(QStringLiteral("Jonas Muster"), std::nullopt, std::nullopt, nullptr);
        ctx.insert(anna);
        ctx.insert(jonas);
        meeting = Transcription::create(QStringLiteral("Quartalsplanung Q3"), QDateTime(QDate(2024, 5, 3), QTime(10, 0)), QStringLiteral("de"));
        ctx.insert(meeting);
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds, which gives hours, minutes and seconds
        // each a different value.
        meeting->setDuration(3723);
        meeting->setCustomers({beispiel.get(), muster.get()});
        QList<SpeakerMapping*> mappings;
        // The current length of the list serves as position, giving 0, 1 and 2. The null person
        // for C is what makes that speaker unassigned.
        for (const auto& [label, person] : QList<std::pair<QString, StoredParticipant*>> {{"A", anna.get()}, {"B", jonas.get()}, {"C", nullptr}}) {
            auto m = SpeakerMapping::create(label, mappings.size(), person);
            ctx.insert(m);
            mappings << m.get();
        }
        meeting->setSpeakerMappings(mappings);
        // The start times lie at zero, past one minute (65.4 s is 1:05) and past one hour, so the
        // time stamps cover all three sizes.
        meeting->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen."), 0.0, 3.0),
            Utterance(QStringLiteral("B"), QStringLiteral("Morgen! Fangen wir mit dem Budget an."), 65.4, 70.0),
            Utterance(QStringLiteral("C"), QStringLiteral("Kurze Frage dazu."), 3600.2, 3602.0)});
        meeting->setSummary(QStringLiteral("Budget und Zeitplan für Q3 abgestimmt."));
        // One topic already begins with a hash sign, so the note shows how such a topic is turned
        // into a tag.
        meeting->setKeyTopics(QStringList {QStringLiteral("Budget Q3"), QStringLiteral("#Zeitplan")});
        auto prompt = CustomPrompt::create(QStringLiteral("Action Items"), QStringLiteral("Liste"), false);
        ctx.insert(prompt);
        ctx.insert(PromptResult::create(QStringLiteral("- Anna: Budget bis Freitag"), meeting.get(), prompt.get()));
        ctx.save();
    }
};
}

TEST_F(NoteExportTest, TheWorkedExampleInBothFormats)
{
    const auto md = ObsidianExportService::exportTranscription(*meeting, folder.path(), false);
    ASSERT_TRUE(md) << qPrintable(md.error().description());
    EXPECT_EQ(QFileInfo(md.value()).fileName(), QStringLiteral("2024-05-03 - Quartalsplanung Q3.md"));
    EXPECT_EQ(read(md.value()), golden(QStringLiteral("worked-example.md")));

    // Again: the file exists and stays untouched until overwriting is allowed.
    const auto again = ObsidianExportService::exportTranscription(*meeting, folder.path(), false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ExportError::Kind::fileExists);
    EXPECT_EQ(again.error().description(), QStringLiteral("Datei existiert bereits: 2024-05-03 - Quartalsplanung Q3.md"));
    // The same call with overwriting allowed goes through, so the refusal above came from the flag
    // and not from the file.
    EXPECT_TRUE(ObsidianExportService::exportTranscription(*meeting, folder.path(), true));

    UserDefaults::standard().setString(SettingsKeys::exportFormat, QStringLiteral("plaintext"));
    // Succeeds although overwriting is refused: the plain text note has a file name of its own and
    // does not collide with the Markdown one.
    const auto txt = ObsidianExportService::exportTranscription(*meeting, folder.path(), false);
    ASSERT_TRUE(txt);
    EXPECT_EQ(read(txt.value()), golden(QStringLiteral("worked-example.txt")));

    // A folder that vanished: the write's own error, nothing recorded.
    const auto gone = ObsidianExportService::exportTranscription(*meeting, folder.path() + QStringLiteral("/weg"), false);
    ASSERT_FALSE(gone);
    // The export does not create the target folder; it reports a write error instead.
    EXPECT_EQ(gone.error().kind, ExportError::Kind::writeError);
    EXPECT_EQ(gone.error().description(), QStringLiteral("Fehler beim Schreiben: Zielordner nicht gefunden"));
}

// What stood at the note's path gives the new note nothing but a place: a
// note keeps its own permissions, a link to a device or a socket leaves a
// regular file of the vault's usual mode (the device is never written).
TEST_F(NoteExportTest, AnOverwrittenNoteIsARegularFileWhateverStoodThere)
{
    const QString name = QStringLiteral("2024-05-03 - Quartalsplanung Q3.md");
    const QString path = QDir(folder.path()).filePath(name);
    // The umask can be read only by setting it, so it is set to 0 and put back on the next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Puts something at the note's path, exports over it and returns the permission bits of the
    // result. The checks inside apply to all three kinds of file tried below.
    const auto writtenAs = [&](const std::function<bool()>& place) -> mode_t {
        // Clears the path first, because neither a link nor a socket can be created where
        // something already stands.
        QFile::remove(path);
        EXPECT_TRUE(place());
        const auto note = ObsidianExportService::exportTranscription(*meeting, folder.path(), true);
        EXPECT_TRUE(note) << qPrintable(note.error().description());
        struct stat st {};
        // lstat looks at the path itself. stat would follow a link that was left in place and
        // describe its target instead.
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(read(path), golden(QStringLiteral("worked-example.md")));
        // Drops the file type bits, leaving the permissions to compare.
        return st.st_mode & 07777;
    };
    // The usual mode for a new file: with a umask of 022, for example, 0666 becomes 0644.
    EXPECT_EQ(writtenAs([&] { return QFile::link(QStringLiteral("/dev/zero"), path); }), 0666 & ~mask);
    EXPECT_EQ(writtenAs([&] { return OddFiles::makeSocket(path); }), 0666 & ~mask);
    // The file is closed when the lambda returns, before the export begins. Its mode 0600 is
    // narrower than the usual one, so a note given the default mode would be noticed under a
    // common umask.
    EXPECT_EQ(writtenAs([&] {
        QFile note(path);
        return note.open(QIODevice::WriteOnly) && ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
    }), mode_t(0600));
}

// The system's English words stay in the log; the user reads German ones.
TEST_F(NoteExportTest, AFailedWriteIsSaidInTheInterfaceLanguage)
{
    // A folder takes the exact name the note would get, so the write cannot put a file there.
    QDir().mkpath(QDir(folder.path()).filePath(QStringLiteral("2024-05-03 - Quartalsplanung Q3.md")));
    const QString loop = folder.path() + QStringLiteral("/Kreis");
    // The link points to itself, so resolving it can never end and the system reports too many
    // links.
    ASSERT_TRUE(QFile::link(loop, loop));
    const std::pair<QString, const char*> cases[] = {
        {folder.path(), "Fehler beim Schreiben: Am Ziel steht ein Ordner mit dem Namen der Notiz."},
        {loop, "Fehler beim Schreiben: Der Zielordner führt über zu viele symbolische Verknüpfungen (vielleicht im Kreis)."},
    };
    for (const auto& [target, words] : cases) {
        // Overwriting is allowed, so the answer cannot be that the file already exists and the
        // error of the write itself comes out.
        const auto failed = ObsidianExportService::exportTranscription(*meeting, target, true);
        ASSERT_FALSE(failed) << target.toStdString();
        EXPECT_EQ(failed.error().description(), QString::fromUtf8(words));
    }
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Is a directory")));
}

TEST_F(NoteExportTest, AFullDiskLeavesTheEarlierNoteAsItWasAndSaysSo)
{
    // Where no such disk can be set up, the test ends here and counts as passed.
    if (!FullDisk::runsHere())
        return;
    FullDisk disk;
    const auto first = ObsidianExportService::exportTranscription(*meeting, disk.folder(), false);
    ASSERT_TRUE(first) << qPrintable(first.error().description());
    // The text is kept before the disk fills up, to compare with what is left after each failed
    // export.
    const QString earlier = read(first.value());

    // A long meeting: a note of about 300 KB.
    QList<Utterance> utterances;
    // The number in each sentence makes it unique, so the last one can be searched for at the end.
    for (int i = 0; i < 3200; ++i)
        utterances << Utterance(QStringLiteral("A"), QStringLiteral("Die Größe der Maßnahme überzeugt, sagt Jürgen zum %1. Mal.").arg(i), i * 5.0, i * 5.0 + 4.0);
    meeting->setUtterances(utterances);
    // With 0 bytes free nothing can be written. With 40960 a part of the note fits before the
    // space runs out, which is the case that could leave a damaged or partial file.
    for (const qint64 freeBytes : {qint64(0), qint64(40960)}) {
        SCOPED_TRACE(freeBytes);
        disk.setFreeBytes(freeBytes);
        const auto full = ObsidianExportService::exportTranscription(*meeting, disk.folder(), true);
        ASSERT_FALSE(full);
        EXPECT_EQ(full.error().kind, ExportError::Kind::writeError);
        EXPECT_EQ(full.error().description(), QStringLiteral("Fehler beim Schreiben: Auf dem Datenträger ist kein Platz mehr frei."));
        EXPECT_EQ(read(first.value()), earlier) << "the earlier note is untouched";
        // Hidden files are listed too, since a temporary file may have a name that a plain listing
        // leaves out.
        EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(first.value()).fileName()})
            << "no half-written file is left behind";
    }
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("No space left on device"))) << "the system's words are in the log";

    disk.clear();
    const auto roomy = ObsidianExportService::exportTranscription(*meeting, disk.folder(), true);
    ASSERT_TRUE(roomy);
    // Shows that the note really is larger than the 40960 bytes allowed above, so the second round
    // did run out in the middle.
    EXPECT_GT(QFileInfo(roomy.value()).size(), 300000);
    EXPECT_TRUE(read(roomy.value()).contains(QStringLiteral("zum 3199. Mal."))) << "the whole note once there is room";
}

TEST_F(NoteExportTest, RulesForNamesTagsAndLinks)
{
    struct TitleCase {
        QString title;
        QString file;
    };
    // Colon, slash and backslash each become a hyphen and the outer space goes. Without
    // separators, a title such as "../x" cannot lead out of the target folder.
    for (const TitleCase& c : {TitleCase {QStringLiteral("Q3: Review/Plan\\Teil 2 "), QStringLiteral("2024-05-03 - Q3- Review-Plan-Teil 2.md")},
             TitleCase {QStringLiteral("../x"), QStringLiteral("2024-05-03 - ..-x.md")}}) {
        meeting->setTitle(c.title);
        EXPECT_EQ(ObsidianExportService::generateFilename(*meeting, false), c.file);
    }
    struct TagCase {
        QString topic;
        QString tag;
    };
    // Letters become lower case; brackets, braces, hash signs and commas are dropped; colons and
    // white space each become a hyphen, and runs are not shortened. In the second topic two line
    // breaks around three hyphens give five. As no line break survives, a topic cannot start a new
    // line in the note.
    for (const TagCase& c : {TagCase {QStringLiteral("Q3 #Budget, 2024"), QStringLiteral("q3-budget-2024")},
             TagCase {QStringLiteral("a]\n---\nevil: [x"), QStringLiteral("a-----evil--x")}, TagCase {QStringLiteral("{b}:\tc"), QStringLiteral("b--c")}})
        EXPECT_EQ(ObsidianExportService::tag(c.topic), c.tag) << qPrintable(c.topic);

    // Slashes stay readable, while the space, the umlaut (as its two UTF-8 bytes) and the
    // characters #, & and + are escaped. Left as they are, # and & would cut the path short.
    EXPECT_EQ(ObsidianExportService::obsidianURL(QStringLiteral("/home/a/Vault/2024-05-03 - Q3 ü#&+.md")),
        QStringLiteral("obsidian://open?path=/home/a/Vault/2024-05-03%20-%20Q3%20%C3%BC%23%26%2B.md"));
    // Must exist before the call below, so that the address is recorded and not opened.
    CapturingUrlOpener opener;
    ObsidianExportService::openInObsidian(QStringLiteral("/home/a/x y.md"));
    // value(0) gives an empty URL if nothing was opened, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(opener.opened.value(0).toString(QUrl::FullyEncoded), QStringLiteral("obsidian://open?path=/home/a/x%20y.md"));
}

// Two long titles of one day that part only past the length a file name
// allows make two notes, each named as its preview says; a meeting whose
// note was written under the cut name before keeps that name.
TEST_F(NoteExportTest, LongTitlesThatPartPastTheCutMakeTwoNotes)
{
    // The phrase has 37 characters and, with four of them taking two bytes, 41 bytes in UTF-8.
    // Eight times that is 328 bytes, so the titles differ only beyond the 255 bytes a file name
    // may have.
    const QString common = QStringLiteral("Größere Abstimmung über die Übergabe ").repeated(8);
    auto other = Transcription::create(common + QStringLiteral("Teil B"), meeting->meetingDate(), QStringLiteral("de"));
    ctx.insert(other);
    other->setUtterances(meeting->utterances());
    meeting->setTitle(common + QStringLiteral("Teil A"));
    ctx.save();
    const QString mine = ObsidianExportService::generateFilename(*meeting, false);
    const QString theirs = ObsidianExportService::generateFilename(*other, false);
    EXPECT_NE(mine, theirs);
    for (const QString& name : {mine, theirs}) {
        // Measured in bytes and not in characters, because the file system's limit counts bytes:
        // 255 - 12 leaves 243.
        EXPECT_LE(name.toUtf8().size(), 255 - 12) << "room for the temporary file's additions";
        EXPECT_TRUE(name.startsWith(QStringLiteral("2024-05-03 - Größere Abstimmung"))) << qPrintable(name);
    }
    // The mark is the first eight characters of the meeting's id. It stays the same from one
    // export to the next and sets apart meetings whose cut titles are equal.
    EXPECT_TRUE(mine.endsWith(QStringLiteral(" (") + meeting->id().toString(QUuid::WithoutBraces).left(8) + QStringLiteral(").md")));
    const auto first = ObsidianExportService::exportTranscription(*meeting, folder.path(), false);
    ASSERT_TRUE(first);
    const auto second = ObsidianExportService::exportTranscription(*other, folder.path(), false);
    ASSERT_TRUE(second) << "no question: the file is no note of this meeting";
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(QFileInfo(second.value()).fileName(), theirs);

    // Written under the cut name before (the name without the mark, one of
    // the title's beginnings): it stays that meeting's name.
    meeting->setLastExportedURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("anders.md"))));
    // An earlier file name is kept only if it is the cut form of this title; any other one has no
    // effect.
    EXPECT_EQ(ObsidianExportService::generateFilename(*meeting, false), mine) << "another name before: the marked one";
    const QString full = QStringLiteral("2024-05-03 - ") + meeting->title();
    // A set, because two cut positions can give the same name: cutting before or after a space
    // makes no difference once the text is trimmed.
    QSet<QString> kept;
    // The date and the separator take 13 characters, so 14 is the first length that includes a
    // letter of the title. Trying each length finds the accepted name without repeating the
    // cutting rule here.
    for (qsizetype n = 14; n < full.size(); ++n) {
        const QString before = full.left(n).trimmed() + QStringLiteral(".md");
        meeting->setLastExportedURL(QUrl::fromLocalFile(folder.filePath(before)));
        if (ObsidianExportService::generateFilename(*meeting, false) == before)
            kept.insert(before);
    }
    ASSERT_EQ(kept.size(), 1) << "exactly the cut name of before";
    // Guards against a short beginning of the title being taken for the earlier name.
    EXPECT_GT(kept.begin()->toUtf8().size(), 200);
    meeting->setTitle(QStringLiteral("Kurz"));
    // The last exported name is still set from the loop, but a title that fits is used whole and
    // ignores it.
    EXPECT_EQ(ObsidianExportService::generateFilename(*meeting, false), QStringLiteral("2024-05-03 - Kurz.md")) << "a whole title has no mark";
}

TEST_F(NoteExportTest, TargetFolderAndAgentPrompt)
{
    // The positions follow the order in which SetUp assigned the companies.
    Customer* beispiel = meeting->customers().at(0);
    Customer* muster = meeting->customers().at(1);
    // With no folder set anywhere the source is empty. The next steps add one source at a time,
    // each expected to outrank those before it.
    EXPECT_EQ(TranscriptExportCoordinator::folderSource(*meeting, std::nullopt, std::nullopt), QString());
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, QStringLiteral("/home/a/Vault"));
    EXPECT_EQ(TranscriptExportCoordinator::folderSource(*meeting, std::nullopt, std::nullopt), QStringLiteral("App-Standard"));
    muster->setDefaultExportFolder(QUrl::fromLocalFile(folder.path()));
    // The company passed as preferred, Beispiel, has no folder of its own, so the search goes on
    // to the other company of the meeting.
    EXPECT_EQ(TranscriptExportCoordinator::folderSource(*meeting, std::nullopt, beispiel->id()), QStringLiteral("Aus Unternehmen: Muster AG"));
    EXPECT_EQ(TranscriptExportCoordinator::targetFolder(*meeting, std::nullopt, beispiel->id()), folder.path());
    // A folder chosen by hand wins even though the company folder and the vault path are both
    // still set.
    EXPECT_EQ(TranscriptExportCoordinator::folderSource(*meeting, QStringLiteral("/tmp"), std::nullopt), QStringLiteral("Manuell gewählt"));

    EXPECT_EQ(AgentPromptBuilder::defaultTemplate().size(), 351);
    UserDefaults::standard().setString(SettingsKeys::exportVaultName, QStringLiteral("Vault"));
    // A known text on the clipboard shows whether the call that should copy nothing really left it
    // alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    EXPECT_FALSE(TranscriptExportCoordinator::maybeCopyAgentPrompt(QStringLiteral("/x.md"), *meeting, false));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));
    EXPECT_TRUE(TranscriptExportCoordinator::maybeCopyAgentPrompt(
        QStringLiteral("/Users/a/Vault/Meetings/2024-05-03 - Quartalsplanung Q3.md"), *meeting, true));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), golden(QStringLiteral("agent-prompt.txt")));

    struct Case {
        std::optional<QString> stored;
        bool isDefault;
    };
    // An earlier wording of the default, which differs in one phrase. A stored copy of it must
    // count as the default and not as the user's own text.
    QString former = AgentPromptBuilder::defaultTemplate();
    former.replace(QStringLiteral("transkript-analyse skill"), QStringLiteral("transcript-analysis skill"));
    // Nothing stored, blank text and the earlier wording with a line break at its end all lead to
    // the default; only the user's own text is kept.
    for (const Case& c : {Case {std::nullopt, true}, Case {QStringLiteral(" \n"), true}, Case {former + QLatin1Char('\n'), true},
             Case {QStringLiteral(" eigen {title} "), false}})
        EXPECT_EQ(AgentPromptBuilder::effectiveTemplate(c.stored) == AgentPromptBuilder::defaultTemplate(), c.isDefault);
    // The vault is found by its name within the path, after the name has been trimmed, and what
    // follows it is returned.
    EXPECT_EQ(AgentPromptBuilder::vaultRelativePath(QStringLiteral("/Users/a/Vault/Meetings/x.md"), QStringLiteral(" Vault "), std::nullopt),
        QStringLiteral("Meetings/x.md"));
    // Without a name the vault's own path is used, and its trailing slash must not upset the
    // result.
    EXPECT_EQ(AgentPromptBuilder::vaultRelativePath(QStringLiteral("/Users/a/Vault/Meetings/x.md"), QString(), QStringLiteral("/Users/a/Vault/")),
        QStringLiteral("Meetings/x.md"));
    // The file lies in neither the named vault nor the given path, so just its file name is left.
    EXPECT_EQ(AgentPromptBuilder::vaultRelativePath(QStringLiteral("/elsewhere/x.md"), QStringLiteral("Vault"), QStringLiteral("/Users/a")),
        QStringLiteral("x.md"));
}

TEST(StoreDumpTest, AnEmptyStoreAndTheKeysItNeverShowsWhole)
{
    // The fixed time decides the name of the dump file, seconds included: 10:00:07 becomes
    // 10-00-07.
    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    DatabaseService::shared();
    DebugExportService::exportDatabaseDump();
    const QString path = QDir(DebugExportService::defaultDumpFolder()).filePath(QStringLiteral("2024-05-03_10-00-07_database-dump.md"));
    ASSERT_TRUE(QFileInfo::exists(path));
    // Neither the group nor other users may read the dump, since it holds what is in the user's
    // store.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The golden file stops where the path of the database begins. That path depends on the
    // machine and is therefore added here.
    EXPECT_EQ(read(path), golden(QStringLiteral("empty-store-dump.md")) + DatabaseService::databaseURL());

    // The amount shown depends on the key: the one with ten characters keeps its first eight, the
    // one with six keeps three. Showing eight of the shorter one would print it whole.
    UserDefaults::standard().setString(SettingsKeys::assemblyAIApiKey, QStringLiteral("abcdefghij"));
    UserDefaults::standard().setString(SettingsKeys::openaiApiKey, QStringLiteral("secret"));
    const QString text = DebugExportService::dumpText(clock.now());
    EXPECT_TRUE(text.contains(QStringLiteral("| AssemblyAI API-Key | abcdefgh...*** |")));
    EXPECT_TRUE(text.contains(QStringLiteral("| OpenAI API-Key | sec...*** |")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
}
