// Every file and folder the program touches in its own folders, whatever it
// is and whoever added it: the real program is run once through an ordinary
// session in a private home under strace, and every name in its config, data,
// state, cache and runtime folders that its process opened, looked for, made,
// locked or removed is listed: files that live only for a moment (the lock
// QSettings takes at each save, SQLite's journal) and files a library opens
// only when it finds one included. Then each of them in turn is replaced by a
// FIFO, a link to /dev/zero, a sparse 4 GB file and a folder. Each such start
// has to show its window or say why within 15 s, and end within 2 s of a
// SIGTERM; a start whose file the session first used on a later road (a file
// panel, a recording, an import, a meeting) is driven along that road and has
// to keep answering. Nothing here names a file: one added later is covered as
// it comes. Names made afresh at each run are tried under a name of the next
// run (a recording's UUID anew, the log's older generations), with the
// calendars the program reads; and the config files are replaced by a FIFO
// once more while the program runs, before its quit.
// The names in the folders of other libraries (fonts, sound, media) are
// listed but not started: those libraries read their own configuration when
// they find it, and hang there in any program that uses them.
#include "e2e/EndToEndWorld.h"

#include "support/HostileFile.h"
#include "support/TestEnvironment.h"
#include "support/WatchedStarts.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

#include <sys/stat.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

constexpr auto kEmail = "mara.lind@example.com";
constexpr auto kPassword = "eigene-dateien-3";
// The starts run side by side, each in its own copy of the home; most of a
// start is waiting for its window, so this many keep two cores busy.
constexpr int kStartsAtATime = 4;
// A start with nothing replaced quits once asked; this long is "never" here.
constexpr auto kNoQuitOfItsOwn = "3600000";
// A name that carries the time it was made in (the quit's dump): such a name
// is taken by the next start at its own time, so the stand-in is put at every
// name the start can give it while it runs.
const QRegularExpression kTimeInName(u("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}"));
constexpr auto kTimeFormat = "yyyy-MM-dd_HH-mm-ss";
// 15 s to show, 1 s with the window up, 2 s to end, and the polls' slack.
constexpr int kSecondsOfAStart = 22;

// A copy of a folder as it is: files, folders with their modes, links as
// links, FIFOs as FIFOs; a socket left behind is no part of the copy.
bool copyTree(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::permissions(to, fs::status(from, ec).permissions(), ec);
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        const fs::path target = to / e.path().filename();
        const fs::file_status s = e.symlink_status(ec);
        if (fs::is_symlink(s))
            fs::copy_symlink(e.path(), target, ec);
        else if (fs::is_directory(s)) {
            if (!copyTree(e.path(), target))
                return false;
        } else if (fs::is_regular_file(s))
            fs::copy_file(e.path(), target, ec);
        else if (fs::is_fifo(s))
            ::mkfifo(target.c_str(), 0600);
        if (ec)
            return false;
    }
    return !ec;
}

// The road of the session on which the program first touched a name; a
// hostile start is driven along it once its window is up, so that the file
// is read where the program reads it, not only at the start.
enum class Road { start, filePanel, recording, import, library };

QString roadName(Road road)
{
    switch (road) {
    case Road::start: return u("start");
    case Road::filePanel: return u("a file panel");
    case Road::recording: return u("a recording");
    case Road::import: return u("an import");
    case Road::library: return u("the library's meeting");
    }
    return QString();
}

class HostileOwnFilesTest : public ::testing::Test {
protected:
    EndToEndWorld world;
    UiDriverClient& ui = world.ui();
    QTemporaryDir work {QDir::tempPath() + u("/halvora-hostile-XXXXXX")};
    QString recordings;
    QString vault;
    // What stood in the watched folders before the program first ran, and
    // every entry (a folder: true) seen there since, by its place in the
    // world: "home/.config/...", "run/...".
    QMap<QString, bool> before;
    QMap<QString, bool> created;
    // Names in the folders of other libraries the session touched.
    QStringList librariesOwn;
    // When each road of the session began, and the road of each name.
    QList<std::pair<Road, qint64>> marks;
    QMap<QString, Road> roads;
    // Names the next run makes afresh, and names read from outside the
    // program's folders; each is tried at the start.
    QSet<QString> nextRunNames;

    void mark(Road road) { marks << std::pair {road, QDateTime::currentMSecsSinceEpoch()}; }
    Road roadAt(qint64 ms) const
    {
        Road road = Road::start;
        for (const auto& [r, at] : marks)
            if (at <= ms)
                road = r;
        return road;
    }

    void SetUp() override
    {
        // Copies of starts that failed stay for a look when asked for.
        work.setAutoRemove(qEnvironmentVariableIsEmpty("HALVORA_KEEP_TEST_HOME"));
    }

    void TearDown() override
    {
        if (HasFailure() && !work.autoRemove())
            std::cerr << "the copies of the failed starts are kept in " << work.path().toStdString() << std::endl;
        if (HasFailure() && ui.connected())
            std::cerr << world.appReport().toStdString() << std::endl;
        world.killApp();
    }

    // The folders of the session's world whose content the program makes.
    QList<std::pair<QString, QString>> watchedFolders() const
    {
        return {{u("home/.config"), world.home() + u("/.config")}, {u("home/.local/share"), world.home() + u("/.local/share")},
            {u("home/.local/state"), world.home() + u("/.local/state")}, {u("home/.cache"), world.home() + u("/.cache")},
            {u("run"), world.runtimeDir()}};
    }

    // "home/.config/x" as a path of the session's world.
    QString realPath(const QString& place) const
    {
        for (const auto& [prefix, folder] : watchedFolders())
            if (place.startsWith(prefix + QLatin1Char('/')))
                return folder + place.mid(prefix.size());
        return QString();
    }

    QString traceFile() const { return work.path() + u("/trace"); }

    // Every name in the watched folders that the program's own process (its
    // threads included, the programs it starts not) handed to the kernel:
    // opens, looks, locks, renames, removals, sockets.
    // `made`: the names among them the program made (created, locked,
    // renamed to, bound a socket at).
    QSet<QString> tracedPlaces(QSet<QString>* made, QMap<QString, qint64>* firstTouch) const
    {
        QFile trace(traceFile());
        if (!trace.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression quoted(u("\"((?:[^\"\\\\]|\\\\.)*)\""));
        static const QRegularExpression making(u("O_CREAT|\\b(mkdir|mkdirat|rename|renameat2?|link|linkat|symlink|symlinkat|bind)\\("));
        struct Touch {
            QString path;
            bool makes;
            qint64 ms;
        };
        static const QRegularExpression looking(u("^\\S+ \\S+ (newfstatat|fstatat64|statx|stat|lstat|access|faccessat2?|readlink|readlinkat|statfs|inotify_add_watch|l?getxattr)\\("));
        QMap<qint64, QList<Touch>> byProcess;
        QSet<qint64> others;
        qint64 program = 0;
        while (!trace.atEnd()) {
            const QString line = QString::fromUtf8(trace.readLine());
            const qint64 pid = line.section(QLatin1Char(' '), 0, 0).toLongLong();
            if (program == 0)
                program = pid;
            if (pid != program && line.contains(u(" execve(")))
                others.insert(pid);
            const bool makes = making.match(line).hasMatch();
            // "-ttt": seconds since the epoch, with microseconds. A look
            // (stat, access) is no use of the file: the road of a name is
            // where it was first opened, made or removed.
            const bool look = looking.match(line).hasMatch();
            const qint64 ms = look ? std::numeric_limits<qint64>::max() : qint64(line.section(QLatin1Char(' '), 1, 1).toDouble() * 1000);
            for (auto m = quoted.globalMatch(line); m.hasNext();)
                byProcess[pid] << Touch {m.next().captured(1), makes, ms};
        }
        QSet<QString> places;
        for (auto it = byProcess.begin(); it != byProcess.end(); ++it) {
            if (others.contains(it.key()))
                continue;
            for (const auto& [path, makes, ms] : it.value())
                for (const auto& [place, folder] : watchedFolders())
                    if (path.startsWith(folder + QLatin1Char('/'))) {
                        const QString relative = QDir::cleanPath(path.mid(folder.size() + 1));
                        if (relative.isEmpty() || relative == u(".") || relative.startsWith(u("..")))
                            continue;
                        places.insert(place + QLatin1Char('/') + relative);
                        if (!firstTouch->contains(place + QLatin1Char('/') + relative) || ms < firstTouch->value(place + QLatin1Char('/') + relative))
                            firstTouch->insert(place + QLatin1Char('/') + relative, ms);
                        if (makes)
                            made->insert(place + QLatin1Char('/') + relative);
                    }
        }
        return places;
    }

    // The program's own names: everything in a folder named after it, and
    // what its process made right in one of the folders above (Qt's own
    // settings and their lock). The rest belongs to the folders of other
    // libraries (fonts, sound, media), which read their own configuration
    // when they find one; a hang there is every client's of that library.
    bool programsOwn(const QString& place, const QSet<QString>& made) const
    {
        static const QString name = QFileInfo(u(HALVORA_EXECUTABLE)).fileName();
        for (const auto& [root, folder] : watchedFolders()) {
            if (!place.startsWith(root + QLatin1Char('/')))
                continue;
            const QStringList below = place.mid(root.size() + 1).split(QLatin1Char('/'));
            return below.first().contains(name, Qt::CaseInsensitive) || (below.size() == 1 && made.contains(place));
        }
        return false;
    }

    // Names made afresh at each start (a UUID, the random part of a temporary
    // file or folder: "tmp1VBU03", ".oo2px5", ".lDYIUQ"): what stands there
    // now is never looked at again.
    static bool freshName(const QString& place, const QSet<QString>& all)
    {
        // The six random letters QSaveFile and QSettings put after a file's
        // name for the copy they rename over it.
        static const QRegularExpression besideIt(u("^(.*)\\.[A-Za-z0-9]{6}$"));
        if (const QRegularExpressionMatch m = besideIt.match(place); m.hasMatch() && all.contains(m.captured(1)))
            return true;
        // The program's own copy beside a file it replaces: ".name." and a
        // random number in base 36 (one to seven letters), ".tmp".
        static const QRegularExpression ownCopy(u("^(.*/)\\.([^/]+)\\.[0-9a-z]{1,7}\\.tmp$"));
        if (const QRegularExpressionMatch m = ownCopy.match(place); m.hasMatch() && all.contains(m.captured(1) + m.captured(2)))
            return true;
        static const QRegularExpression uuid(u("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
        static const QRegularExpression token(u("[A-Za-z0-9]+"));
        static const QRegularExpression lettersAndDigits(u("^(?=.*[A-Za-z])(?=.*[0-9])[A-Za-z0-9]{6,9}$"));
        // Six letters that are no word: "quOurW", "RUBFWZ" (mkdtemp's, QTemporaryDir's).
        static const QRegularExpression mixedCase(u("^(?![A-Z]?[a-z]+$)[A-Za-z]{6}$"));
        if (uuid.match(place).hasMatch())
            return true;
        for (const QString& part : place.split(QLatin1Char('/')))
            for (auto m = token.globalMatch(part); m.hasNext();) {
                const QString t = m.next().captured();
                if (lettersAndDigits.match(t).hasMatch() || mixedCase.match(t).hasMatch())
                    return true;
            }
        return false;
    }

    QMap<QString, bool> entries() const
    {
        QMap<QString, bool> found;
        for (const auto& [place, folder] : watchedFolders()) {
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                const QFileInfo info = it.fileInfo();
                found.insert(place + QLatin1Char('/') + QDir(folder).relativeFilePath(info.filePath()), info.isDir() && !info.isSymLink());
            }
        }
        return found;
    }

    // Notes what the program made so far; called at each step of the
    // session, so files that live only while it runs are caught too.
    void look()
    {
        const QMap<QString, bool> now = entries();
        for (auto it = now.begin(); it != now.end(); ++it)
            if (!before.contains(it.key()))
                created.insert(it.key(), it.value());
    }

    bool makeTone(const QString& file, int seconds)
    {
        QProcess ffmpeg;
        ffmpeg.start(u("ffmpeg"), {u("-hide_banner"), u("-loglevel"), u("error"), u("-y"), u("-f"), u("lavfi"), u("-i"),
                                     u("sine=frequency=330:duration=%1").arg(seconds), u("-ar"), u("44100"), u("-ac"), u("2"), file});
        return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    }


    // The form after a recording or an import: a title, no transcription.
    void confirmForm(const QString& sheet, const QString& title)
    {
        ASSERT_TRUE(ui.waitVisible(sheet + u("/titleField"), 30000)) << ui.windows().join(u(", ")).toStdString();
        ASSERT_TRUE(ui.key(sheet + u("/titleField"), u("A"), true));
        ASSERT_TRUE(ui.type(sheet + u("/titleField"), title));
        ASSERT_TRUE(ui.waitFor([&] { return ui.text(sheet + u("/titleField")) == title; })) << ui.text(sheet + u("/titleField")).toStdString();
        const QString transcribe = sheet + u("/transcribeSwitch");
        if (ui.find(transcribe).value(u("checked")).toBool()) {
            ASSERT_TRUE(ui.click(transcribe));
            ASSERT_TRUE(ui.waitFor([&] { return !ui.find(transcribe).value(u("checked")).toBool(); }));
        }
        ASSERT_TRUE(ui.clickWhenReady(sheet + u("/confirmButton"))) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitFor([&] { return !ui.visible(sheet); })) << ui.tree(sheet).toStdString();
    }


    // First start, the folders and the sign-in against the fake backend, a
    // recording, an import, an export, a quit with its dump.
    void runSession()
    {
        ASSERT_TRUE(world.start()) << world.error().toStdString();
        world.backend().addAccount(u(kEmail), u(kPassword), u("user-mara"));
        world.backend().setBalanceCents(5000);
        recordings = world.home() + u("/Aufnahmen");
        vault = world.home() + u("/Notizen");
        QDir().mkpath(recordings);
        QDir().mkpath(vault);
        const QString room = work.path() + u("/room.wav");
        const QString picked = world.home() + u("/Downloads/Kundengespraech.wav");
        ASSERT_TRUE(makeTone(room, 60));
        ASSERT_TRUE(makeTone(picked, 3));
        // What the world itself puts in the home before each launch.
        QDir().mkpath(world.home() + u("/.local/share/applications"));
        QFile notesApp(world.home() + u("/.local/share/applications/notes-app.desktop"));
        ASSERT_TRUE(notesApp.open(QIODevice::WriteOnly));
        notesApp.close();
        before = entries();

        // The whole session under strace, each thread of the program followed.
        world.setLaunchPrefix({u("strace"), u("-f"), u("-ttt"), u("-b"), u("execve"), u("-qq"), u("-e"), u("trace=%file,connect,bind"), u("-o"), traceFile()});
        mark(Road::start);
        ASSERT_TRUE(world.launchApp()) << world.error().toStdString();
        ASSERT_TRUE(ui.waitVisible(u("main/onboardingWizard"), 20000)) << ui.windows().join(u(", ")).toStdString();
        look();
        if (ui.visible(u("main/microphoneCard/requestButton")))
            ASSERT_TRUE(ui.click(u("main/microphoneCard/requestButton")));
        ASSERT_TRUE(ui.clickWhenReady(u("main/nextButton"))) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitVisible(u("main/foldersStep")));
        mark(Road::filePanel);
        for (const auto& [row, folder] : {std::pair {u("main/recordingsRow"), recordings}, std::pair {u("main/exportsRow"), vault}}) {
            ASSERT_TRUE(ui.click(row + u("/chooseFolderButton"))) << ui.lastError().toStdString();
            ASSERT_TRUE(ui.waitVisible(u("folderPanel"))) << ui.windows().join(u(", ")).toStdString();
            ASSERT_TRUE(ui.typeIntoFilePanel(u("folderPanel"), folder)) << ui.lastError().toStdString();
            ASSERT_TRUE(ui.waitFor([&, row = row, folder = folder] { return ui.text(row + u("/folderPath")) == folder; }));
        }
        ASSERT_TRUE(ui.click(u("main/nextButton")));
        mark(Road::start);
        ASSERT_TRUE(ui.signInOnTheWizard(u(kEmail), u(kPassword))) << ui.lastError().toStdString();
        look();
        ASSERT_TRUE(ui.clickWhenReady(u("main/finishButton")));
        ASSERT_TRUE(ui.waitVisible(u("PostOnboardingView")));
        mark(Road::recording);
        ASSERT_TRUE(ui.click(u("PostOnboardingView/startFirstRecordingButton")));

        // A short recording of a tone played into the room.
        ASSERT_TRUE(world.playIntoRoom(room));
        ASSERT_TRUE(ui.clickWhenReady(u("recorder-window/recordButton"))) << ui.windows().join(u(", ")).toStdString();
        ASSERT_TRUE(ui.waitVisible(u("recorder-window/pauseButton")));
        // A second of sound in the pending recording, then a look while it is written.
        ASSERT_TRUE(ui.waitFor([&] {
            const QFileInfoList pending = QDir(world.appDataDir()).entryInfoList({u("temp_recording_*.wav")}, QDir::Files);
            return !pending.isEmpty() && pending.first().size() > 200000;
        }, 20000)) << QDir(world.appDataDir()).entryList().join(u(", ")).toStdString();
        look();
        ASSERT_TRUE(ui.click(u("recorder-window/stopButton")));
        ASSERT_NO_FATAL_FAILURE(confirmForm(u("saveSheet"), u("Abstimmung Lager")));
        world.stopPlaying();
        ASSERT_TRUE(ui.waitFor([&] { return !QDir(recordings).entryList({u("*.mp3")}, QDir::Files).isEmpty(); }, 30000));
        look();

        // A file imported through the sidebar's command.
        mark(Road::import);
        ASSERT_TRUE(ui.clickRowTitled(u("main/sidebarList"), u("Audio importieren"))) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitVisible(u("importFilePicker"))) << ui.windows().join(u(", ")).toStdString();
        ASSERT_TRUE(ui.typeIntoFilePanel(u("importFilePicker"), picked)) << ui.lastError().toStdString();
        ASSERT_NO_FATAL_FAILURE(confirmForm(u("importSheet"), u("Kundengespraech")));
        look();

        // The Export tab of a meeting: neither meeting was transcribed, so
        // the tab refuses to write a note with an empty transcript, and the
        // vault (outside the program's own folders in any case) stays empty.
        mark(Road::library);
        ASSERT_TRUE(ui.clickRowTitled(u("main/sidebarList"), u("Transkripte"))) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitFor([&] { return ui.rows(u("main/libraryList")).size() == 2; }, 30000)) << ui.tree(u("main")).toStdString();
        ASSERT_TRUE(ui.clickRow(u("main/libraryList"), 0));
        ASSERT_TRUE(ui.clickWhenReady(u("main/detailTab.Export"))) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitVisible(u("main/exportButton")));
        EXPECT_FALSE(ui.find(u("main/exportButton")).value(u("enabled")).toBool());
        EXPECT_TRUE(QDir(vault).entryList({u("*.md")}, QDir::Files).isEmpty());
        look();

        // The quit is every start's end: its SIGTERM writes what the menu's quit does.
        mark(Road::start);
        ASSERT_TRUE(world.quitApp()) << world.error().toStdString();
        look();
        QSet<QString> made;
        QMap<QString, qint64> firstTouch;
        const QSet<QString> traced = tracedPlaces(&made, &firstTouch);
        ASSERT_FALSE(traced.isEmpty()) << "strace saw nothing: " << traceFile().toStdString();
        for (const QString& place : traced) {
            if (created.contains(place) || before.contains(place) || freshName(place, traced))
                continue;
            // A name gone by the end of the session was a file: a lock, a
            // journal, a temporary copy.
            const QFileInfo info(realPath(place));
            created.insert(place, info.isDir() && !info.isSymLink());
        }
        QSet<QString> fresh;
        for (const QString& place : traced)
            if (freshName(place, traced))
                fresh.insert(place);
        for (auto it = created.begin(); it != created.end();) {
            if (freshName(it.key(), traced)) {
                fresh.insert(it.key());
                it = created.erase(it);
            }
            else if (!programsOwn(it.key(), made)) {
                librariesOwn << it.key();
                it = created.erase(it);
            } else
                ++it;
        }
        // The road's own hand in the program is no file of the program's.
        created.remove(u("run/driver.sock"));
        // A UUID in a name the program looks for at each start (a recording
        // left pending): the next run meets another one.
        static const QRegularExpression uuid(u("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
        for (const QString& place : std::as_const(fresh))
            if (uuid.match(place).hasMatch() && programsOwn(place, made) && !QFileInfo(realPath(place)).isDir())
                nextRunNames.insert(QString(place).replace(uuid, QUuid::createUuid().toString(QUuid::WithoutBraces)));
        // The log's older generations, named only once it grew past its bound.
        for (auto it = created.constBegin(); it != created.constEnd(); ++it)
            if (it.key().endsWith(u(".log")) && !it.value())
                for (const char* generation : {".1.log", ".2.log"})
                    nextRunNames.insert(it.key().chopped(4) + u(generation));
        // The calendars the program reads: one of a calendar folder, one of the desktop's calendar.
        nextRunNames << u("home/.calendars/Arbeit/termin.ics") << u("home/.local/share/evolution/calendar/system/calendar.ics");
        for (const QString& place : std::as_const(nextRunNames))
            if (!created.contains(place))
                created.insert(place, false);
        for (auto it = created.begin(); it != created.end(); ++it)
            roads.insert(it.key(), roadAt(firstTouch.value(it.key(), 0)));
    }

    // The environment of one start in the copy at `root` (home/, run/): no
    // window system, nothing of this machine's session, the world's backend
    // and sound server, and no quit before it is asked for.
    QProcessEnvironment startEnvironment(const QString& root)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* var : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                 "QT_QPA_PLATFORMTHEME", "LC_ALL", "LC_MESSAGES", "XAUTHORITY", "DISPLAY"})
            env.remove(QLatin1String(var));
        const QString home = root + u("/home");
        env.insert(u("HOME"), home);
        env.insert(u("XDG_CONFIG_HOME"), home + u("/.config"));
        env.insert(u("XDG_DATA_HOME"), home + u("/.local/share"));
        env.insert(u("XDG_STATE_HOME"), home + u("/.local/state"));
        env.insert(u("XDG_CACHE_HOME"), home + u("/.cache"));
        env.insert(u("XDG_RUNTIME_DIR"), root + u("/run"));
        env.insert(u("LANG"), u("de_DE.UTF-8"));
        env.insert(u("QT_QPA_PLATFORM"), u("offscreen"));
        env.insert(u("PULSE_SERVER"), world.pulseServer());
        env.insert(u("HALVORA_BACKEND_URL"), world.backend().baseURL());
        env.insert(u("HALVORA_SYSTEM_BUS_ADDRESS"), u("unix:path=") + root + u("/no-bus"));
        env.insert(u("HALVORA_SYSLOG_SOCKET"), root + u("/no-syslog"));
        env.insert(u("HALVORA_QUIT_AFTER_SHOW"), u(kNoQuitOfItsOwn));
#if defined(__SANITIZE_ADDRESS__)
        env.insert(u("ASAN_OPTIONS"), env.value(u("ASAN_OPTIONS")) + u(":detect_leaks=0:hard_rss_limit_mb=1024"));
#endif
        return env;
    }

    // A fresh copy of the session's world at `root`, with `kind` in place of `place`.
    bool prepareCopy(const QString& root, const QString& place, std::optional<HostileFile::Kind> kind, QString* error)
    {
        QDir(root).removeRecursively();
        if (!copyTree(QFile::encodeName(world.home()).toStdString(), QFile::encodeName(root + u("/home")).toStdString())
            || !copyTree(QFile::encodeName(world.runtimeDir()).toStdString(), QFile::encodeName(root + u("/run")).toStdString())) {
            *error = u("no copy of the session's home");
            return false;
        }
        QFile::setPermissions(root + u("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!kind)
            return true;
        QStringList names {place};
        if (const QRegularExpressionMatch time = kTimeInName.match(place); time.hasMatch()) {
            const QDateTime now = QDateTime::currentDateTime();
            for (int s = 0; s <= kSecondsOfAStart; ++s)
                names << QString(place).replace(time.capturedStart(), time.capturedLength(), now.addSecs(s).toString(u(kTimeFormat)));
        }
        for (const QString& name : names)
            if (!HostileFile::put(root + QLatin1Char('/') + name, *kind)) {
                *error = u("cannot put ") + HostileFile::name(*kind) + u(" at ") + name;
                return false;
            }
        return true;
    }

    // A start of the session's home as it was left, whose file at `place` is
    // replaced by a FIFO once the window is up: what the program reads again
    // while it runs (its settings at each save and at the quit) meets it there.
    WatchedStarts::Start replacedWhileRunning(const QString& label, const QString& place, int n)
    {
        WatchedStarts::Start s = start(label, QString(), std::nullopt, n);
        const QString root = work.path() + u("/start-%1").arg(n);
        s.road = [root, place] {
            return HostileFile::put(root + QLatin1Char('/') + place, HostileFile::Kind::fifo) ? QString() : u("cannot put a FIFO at ") + place;
        };
        return s;
    }

    WatchedStarts::Start start(const QString& label, const QString& place, std::optional<HostileFile::Kind> kind, int n,
        std::optional<Road> controlRoad = std::nullopt)
    {
        const QString root = work.path() + u("/start-%1").arg(n);
        WatchedStarts::Start s;
        s.label = label;
        s.program = u(HALVORA_EXECUTABLE);
        s.environment = startEnvironment(root);
        s.prepare = [this, root, place, kind](QString* error) { return prepareCopy(root, place, kind, error); };
        s.cleanup = [root](bool passed) {
            if (passed || qEnvironmentVariableIsEmpty("HALVORA_KEEP_TEST_HOME"))
                QDir(root).removeRecursively();
        };
        const Road road = controlRoad.value_or(roads.value(place, Road::start));
        if (road != Road::start) {
            // On the world's display, with the road's hand in the program.
            const QString socket = root + u("/run/driver.sock");
            s.environment.insert(u("QT_QPA_PLATFORM"), u("xcb"));
            s.environment.insert(u("DISPLAY"), world.display());
            s.environment.insert(u("QT_PLUGIN_PATH"), u(HALVORA_UI_DRIVER_PLUGIN_DIR));
            s.environment.insert(u("QT_QPA_GENERIC_PLUGINS"), u("halvorauidriver"));
            s.environment.insert(u("HALVORA_UI_DRIVER_SOCKET"), socket);
            s.road = [this, road, socket, root, whole = !kind] { return drive(road, socket, root, whole); };
        }
        return s;
    }

    // Takes a start along `road`. A step the replaced file makes impossible
    // may fail, as long as the program keeps answering: what is asked of it
    // is never to hang. The first step without an answer ends the road.
    // With `whole`, every step has to succeed: the road of a home with
    // nothing replaced reaches where the file is read.
    QString drive(Road road, const QString& socket, const QString& root, bool whole)
    {
        UiDriverClient hand;
        if (!hand.connectTo(socket, 10000))
            return u("no hand in the program: ") + hand.lastError();
        const auto stuck = [&] { return !hand.connected() || hand.lastError().startsWith(u("no answer")); };
        const auto pause = [&](int ms) { hand.waitFor([] { return false; }, ms); };
        const QList<std::function<bool()>> steps = [&]() -> QList<std::function<bool()>> {
            switch (road) {
            case Road::start: return {};
            case Road::filePanel:
                return {[&] { return hand.clickRowTitled(u("main/sidebarList"), u("Audio importieren")); },
                    [&] { return hand.waitVisible(u("importFilePicker"), 10000); }, [&] { return hand.key(u("importFilePicker"), u("Escape")); },
                    [&] { return hand.waitFor([&] { return !hand.visible(u("importFilePicker")) || stuck(); }, 5000) && !stuck(); }};
            case Road::recording:
                return {[&] { return hand.clickRowTitled(u("main/sidebarList"), u("Neue Aufnahme")); },
                    [&] { return hand.clickWhenReady(u("recorder-window/recordButton"), 10000); },
                    [&] { return hand.waitVisible(u("recorder-window/pauseButton"), 10000); }, [&] { pause(1500); return true; },
                    [&] { return hand.click(u("recorder-window/stopButton")); }, [&] { return hand.waitVisible(u("saveSheet/titleField"), 15000); }};
            case Road::import:
                return {[&] { return hand.clickRowTitled(u("main/sidebarList"), u("Audio importieren")); },
                    [&] { return hand.waitVisible(u("importFilePicker"), 10000); },
                    [&] { return hand.typeIntoFilePanel(u("importFilePicker"), root + u("/home/Downloads/Kundengespraech.wav")); },
                    [&] { return hand.waitVisible(u("importSheet/titleField"), 15000); }};
            case Road::library:
                return {[&] { return hand.clickRowTitled(u("main/sidebarList"), u("Transkripte")); },
                    [&] { return hand.waitFor([&] { return hand.rows(u("main/libraryList")).size() == 2 || stuck(); }, 10000) && !stuck(); },
                    [&] { return hand.clickRow(u("main/libraryList"), 0); },
                    [&] { return hand.clickWhenReady(u("main/detailTab.Export"), 10000); }};
            }
            return {};
        }();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const bool done = steps.at(i)();
            if (stuck())
                return u("stopped answering on ") + roadName(road) + u(": ") + hand.lastError();
            if (whole && !done)
                return roadName(road) + u(" did not get past step %1: ").arg(i + 1) + hand.lastError() + u("\n") + hand.windows().join(u(", "));
        }
        hand.windows();
        if (stuck())
            return u("stopped answering after ") + roadName(road) + u(": ") + hand.lastError();
        return QString();
    }
};
}

TEST_F(HostileOwnFilesTest, EveryFileTheProgramMakesReplacedByAHostileOneStillLetsItStartOrSayWhyAndEnd)
{
    // Where the test stands, told as it goes (each failed start too): a run
    // ended by its time bound still shows how far it came.
    QElapsedTimer took;
    took.start();
    const auto told = [&took](const std::string& what) {
        std::cerr << QString::number(double(took.elapsed()) / 1000.0, 'f', 1).toStdString() << " s: " << what << std::endl;
    };
    ASSERT_NO_FATAL_FAILURE(runSession());
    told("the session is done, " + std::to_string(created.size()) + " files and folders of its own");
    // The session did what it is for: it quit and left its dump, so what it
    // made at the quit is in the list.
    ASSERT_TRUE(std::any_of(created.keyBegin(), created.keyEnd(), [](const QString& place) { return kTimeInName.match(place).hasMatch(); }))
        << QStringList(created.keys()).join(u("\n")).toStdString();

    // A replaced file may cost a setting, never the finished first run: the
    // wizard again, with its one-time steps, would run over a library that
    // is there.
    const WatchedStarts::Bounds bounds {"main window shown", 15000, 1000, 2000, "(first-run wizard)",
        u("with the first-run wizard of a home that had finished it")};
    // The session's home as it was left starts as any home does; without
    // this, no replaced file could be blamed.
    // And each road taken there reaches where its files are read.
    QList<WatchedStarts::Start> controls {start(u("nothing replaced"), QString(), std::nullopt, 0)};
    for (const Road road : {Road::filePanel, Road::recording, Road::import, Road::library})
        controls << start(u("nothing replaced, then ") + roadName(road), QString(), std::nullopt, int(controls.size()), road);
    for (const WatchedStarts::Outcome& control : WatchedStarts::run(controls, bounds, 1))
        ASSERT_TRUE(control.passed) << control.label.toStdString() << ": " << control.verdict.toStdString();
    told("the starts with nothing replaced are done");

    // Starts that only show their window run side by side; one driven along
    // a road holds the test's thread while it drives, so those run alone.
    QList<WatchedStarts::Start> starts;
    QList<WatchedStarts::Start> driven;
    int n = 0;
    for (auto it = created.begin(); it != created.end(); ++it)
        for (HostileFile::Kind kind : HostileFile::kAll) {
            // A folder in place of a folder is no change.
            if (it.value() && kind == HostileFile::Kind::directory)
                continue;
            const Road road = roads.value(it.key(), Road::start);
            const QString label = it.key() + (it.value() ? u("/ (a folder)") : QString()) + u(" as ") + HostileFile::name(kind)
                + (road == Road::start ? QString() : u(", then ") + roadName(road));
            (road == Road::start ? starts : driven) << start(label, it.key(), kind, ++n);
        }
    // The config folder's files replaced while the program runs, then its quit.
    QList<WatchedStarts::Start> replacedLater;
    for (auto it = created.begin(); it != created.end(); ++it)
        if (!it.value() && it.key().startsWith(u("home/.config/")))
            replacedLater << replacedWhileRunning(it.key() + u(" replaced by a FIFO while the program runs"), it.key(), ++n);
    ASSERT_FALSE(replacedLater.isEmpty()) << "the session left no config file";
    QList<WatchedStarts::Outcome> outcomes = WatchedStarts::run(starts, bounds, kStartsAtATime);
    told(std::to_string(starts.size()) + " starts side by side are done");
    outcomes += WatchedStarts::run(driven, bounds, 1);
    told(std::to_string(driven.size()) + " starts driven along a road are done");
    outcomes += WatchedStarts::run(replacedLater, bounds, kStartsAtATime);
    told(std::to_string(replacedLater.size()) + " starts with a file replaced while they run are done");

    std::cout << "Left to their libraries: " << librariesOwn.join(u(", ")).toStdString() << "\n";
    std::cout << "The session touched " << created.size() << " files and folders of its own; " << outcomes.size() << " starts:\n";
    for (const WatchedStarts::Outcome& o : outcomes)
        std::cout << (o.passed ? "  ok    " : "  FAIL  ") << o.label.toStdString() << ": " << o.verdict.toStdString() << "\n";
    std::cout << std::flush;
    for (const WatchedStarts::Outcome& o : outcomes)
        EXPECT_TRUE(o.passed) << o.label.toStdString() << ": " << o.verdict.toStdString();
}
