#include "app/AppDelegate.h"
#include "app/QuitSequence.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/SqliteDatabase.h"
#include "platform/AppLogger.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"
#include "support/ManualClock.h"
#include "support/SmallDisk.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/AppWindowRegistry.h"
#include "views/HalvoraApp.h"
#include "views/mainwindow/MainWindowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <map>

// A write the library cannot take is said where the user looks, its changes
// stay in memory and are written once there is room again; a quit with such
// changes asks first.
namespace {
// The data folder on a small disk, mounted before the store opens; the store
// is closed before the disk goes.
struct SmallDataDisk : SmallDisk {
    explicit SmallDataDisk(const QByteArray& size = "2m")
        : SmallDisk(Paths::dataDir(), size)
    {
    }
    ~SmallDataDisk() { DatabaseService::resetForTesting(); }
    qint64 count(const QString& sql) const
    {
        SqliteDatabase db;
        if (!db.open(at + QStringLiteral("/Halvora.store"), SqliteDatabase::Mode::ReadOnly))
            return -1;
        return db.scalarInt(sql).value_or(-1);
    }
};

struct Launched {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    HalvoraApp app;
    QList<int> exitCodes;

    Launched()
    {
        app.delegate().terminate = [this](int code) { exitCodes.append(code); };
        app.delegate().exportDatabaseDump = [] { };
        app.launch();
        clock.advance(1000);
    }
    QWidget* main() const { return app.windows().window(QStringLiteral("main")); }
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return main()->findChild<T*>(QString::fromLatin1(name));
    }
};

// Answers each question the program puts up, in turn, with real keys.
class AlertAnswers : public QObject {
public:
    using Answer = std::function<void(QMessageBox&)>;
    explicit AlertAnswers(std::deque<Answer> answers)
        : answers_(std::move(answers))
    {
        qApp->installEventFilter(this);
    }
    QStringList texts;
    int asked = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            ++asked;
            texts << box->text() << box->informativeText();
            // A question more than expected fails, rather than wait for good.
            Answer answer = [](QMessageBox& b) {
                ADD_FAILURE() << "asked once more: " << b.informativeText().toStdString();
                b.reject();
            };
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            QMetaObject::invokeMethod(this, [box = QPointer<QMessageBox>(box), answer] {
                if (box)
                    answer(*box);
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::deque<Answer> answers_;
};

// A key as the question gets it: at its focused button, or at the question itself.
void press(QMessageBox& box, Qt::Key key)
{
    QTest::keyClick(box.focusWidget() ? box.focusWidget() : static_cast<QWidget*>(&box), key);
}

// Tabs through the question's buttons to the one named, then presses Space.
void chooseWithKeys(QMessageBox& box, const QString& name)
{
    for (int i = 0; i < 6 && (!box.focusWidget() || box.focusWidget()->objectName() != name); ++i)
        press(box, Qt::Key_Tab);
    ASSERT_TRUE(box.focusWidget());
    ASSERT_EQ(box.focusWidget()->objectName(), name);
    press(box, Qt::Key_Space);
}

int logged(const QString& line)
{
    AppLogger::shared().flush();
    return int(TestEnvironment::readLog().count(line));
}

bool prepare(SmallDataDisk& disk)
{
    if (!disk.mounted)
        return false;
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    EXPECT_FALSE(DatabaseService::start());
    return true;
}
}

TEST(SaveFailureTest, AFailedSaveIsToldInTheMainWindowKeptAndTriedAgain)
{
    SmallDataDisk disk;
    if (!prepare(disk))
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    Launched l;
    ModelContext& context = DatabaseService::shared().modelContext();
    QWidget* notice = l.find("saveFailureNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    // A company added on a full disk: listed, not written, and said so.
    disk.fill();
    const auto company = Customer::create(QStringLiteral("Nordlicht GmbH"));
    context.insert(company);
    l.clock.advance(ModelContext::autosaveDelayMs);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(l.find<QLabel>("saveFailureHeadline")->text(), QStringLiteral("Änderungen seit 09:00 sind nicht gespeichert"));
    EXPECT_EQ(l.find<QLabel>("saveFailureReason")->text(),
        QStringLiteral("Auf dem Datenträger der Bibliothek ist kein Platz mehr frei. Halvora behält sie und versucht es weiter."));
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(context.fetchCount<Customer>([](const Customer& c) { return c.name() == QLatin1String("Nordlicht GmbH"); }), 1);
    EXPECT_EQ(disk.count(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER WHERE ZNAME = 'Nordlicht GmbH'")), 0);
    // Its own row above the columns: the sidebar's status line and every
    // screen's buttons stay in view.
    const QWidget* columns = l.find("columns");
    EXPECT_FALSE(notice->geometry().intersects(columns->geometry()));
    EXPECT_GE(columns->geometry().top(), notice->geometry().bottom());

    // Tried again on the clock; the same failure is logged once.
    l.clock.advance(ModelContext::saveRetryDelayMs);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(logged(QStringLiteral("Autosave failed")), 1);

    // Room again: the next attempt writes the company and the notice goes.
    disk.release();
    l.clock.advance(ModelContext::saveRetryDelayMs - 1);
    EXPECT_TRUE(notice->isVisible());
    l.clock.advance(1);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(disk.count(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER WHERE ZNAME = 'Nordlicht GmbH'")), 1);

    // The user's "Erneut versuchen" saves at once.
    disk.fill();
    l.clock.advance(60000);
    company->setName(QStringLiteral("Nordlicht AG"));
    l.clock.advance(ModelContext::autosaveDelayMs);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(l.find<QLabel>("saveFailureHeadline")->text(), QStringLiteral("Änderungen seit 09:01 sind nicht gespeichert"));
    auto* retry = l.find<QAbstractButton>("saveFailureRetryButton");
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(notice->isVisible()) << "still no room";
    disk.release();
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(disk.count(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER WHERE ZNAME = 'Nordlicht AG'")), 1);
}

TEST(SaveFailureTest, QuittingWithChangesThatCannotBeSavedAsksFirst)
{
    SmallDataDisk disk;
    if (!prepare(disk))
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    Launched l;
    ModelContext& context = DatabaseService::shared().modelContext();
    disk.fill();
    context.insert(Customer::create(QStringLiteral("Quitt GmbH")));

    {
        // Return tries again (still full, so the question comes back); Escape stays.
        AlertAnswers answers({[](QMessageBox& box) { press(box, Qt::Key_Return); }, [](QMessageBox& box) { press(box, Qt::Key_Escape); }});
        l.app.delegate().requestQuit();
        EXPECT_EQ(answers.asked, 2);
        EXPECT_TRUE(l.exitCodes.isEmpty());
        EXPECT_TRUE(context.hasChanges());
        ASSERT_GE(answers.texts.size(), 2);
        EXPECT_EQ(answers.texts[0], QStringLiteral("Änderungen nicht gespeichert"));
        EXPECT_EQ(answers.texts[1],
            QStringLiteral("Änderungen seit 09:00 sind nicht gespeichert. Auf dem Datenträger der Bibliothek ist kein Platz mehr frei. "
                           "Wenn du jetzt beendest, gehen sie verloren."));
        EXPECT_EQ(logged(QStringLiteral("User cancelled quit - changes could not be saved")), 1);
    }
    {
        // Quitting anyway is a choice of its own, made explicitly.
        AlertAnswers answers({[](QMessageBox& box) { chooseWithKeys(box, QStringLiteral("quitWithoutSavingButton")); }});
        l.app.delegate().requestQuit();
        EXPECT_EQ(answers.asked, 1);
        EXPECT_EQ(l.exitCodes, QList<int> {0});
        EXPECT_EQ(logged(QStringLiteral("Quitting without the changes that could not be saved")), 1);
    }
}

TEST(SaveFailureTest, QuittingOnceThereIsRoomAgainSavesTheChanges)
{
    SmallDataDisk disk;
    if (!prepare(disk))
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    Launched l;
    disk.fill();
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Spät GmbH")));
    // The user makes room while the question waits, then presses Return.
    AlertAnswers answers({[&disk](QMessageBox& box) {
        disk.release();
        press(box, Qt::Key_Return);
    }});
    l.app.delegate().requestQuit();
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(l.exitCodes, QList<int> {0});
    EXPECT_EQ(disk.count(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER WHERE ZNAME = 'Spät GmbH'")), 1);
}

TEST(SaveFailureTest, ScreensLookedAt)
{
    SmallDataDisk disk;
    if (!prepare(disk))
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    Launched l;
    disk.fill();
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Bild GmbH")));
    l.clock.advance(ModelContext::autosaveDelayMs);
    ASSERT_TRUE(DatabaseService::shared().modelContext().saveFailure());
    AppState& state = l.app.appState();
    const ScreenShots::Checked main = ScreenShots::renderChecked(
        QStringLiteral("main-window-save-failure"), [&state] { return new MainWindowView(state); }, QSize(1000, 700),
        [](QWidget& w) { return w.findChild<QWidget*>(QStringLiteral("saveFailureNotice")); });
    EXPECT_EQ(main.paths.size(), 4);
    EXPECT_EQ(main.clipped, QStringList());
    const ScreenShots::Checked quit = ScreenShots::renderChecked(
        QStringLiteral("quit-unsaved-changes"), [] { return HalvoraApp::makeUnsavedChangesAlert(); });
    EXPECT_EQ(quit.paths.size(), 4);
    EXPECT_EQ(quit.clipped, QStringList());
}

namespace {
// The meetings as the file holds them: key → title, transcript, summary.
using StoredMeetings = std::map<qint64, QStringList>;
StoredMeetings storedMeetings(const SmallDataDisk& disk)
{
    const EntityDescription& e = Transcription::entityDescription();
    const auto column = [&e](int a) { return SqliteDatabase::quoteIdentifier(e.attributes[size_t(a)].column()); };
    StoredMeetings out;
    SqliteDatabase db;
    if (!db.open(disk.at + QStringLiteral("/Halvora.store"), SqliteDatabase::Mode::ReadOnly))
        return out;
    SqliteStatement st = db.prepare(QStringLiteral("SELECT Z_PK, %1, %2, %3 FROM %4")
                                        .arg(column(Transcription::Title), column(Transcription::TranscriptText), column(Transcription::Summary),
                                            SqliteDatabase::quoteIdentifier(e.table())));
    while (st.isValid() && st.step())
        out[st.columnInt(0)] = QStringList {st.columnText(1), st.columnText(2), st.columnText(3)};
    return out;
}
}

// A full disk while the meetings' large values (transcripts, summaries) were
// never read: a save writes nothing, and once there is room again only what
// changed, never a stand-in for a value not read; a quit on the full disk,
// its dump and its checkpoint included, leaves the file as the last save did
// and the last whole dump as it was.
TEST(SaveFailureTest, AFullDiskWhileLargeValuesWaitToBeReadLosesNothingStored)
{
    SmallDataDisk disk("8m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
    ASSERT_FALSE(DatabaseService::start());
    for (int i = 0; i < 40; ++i) {
        auto t = Transcription::create(QStringLiteral("Termin %1").arg(i), QDateTime(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC).addDays(i),
            QStringLiteral("de"));
        t->setTranscriptText(QStringLiteral("Sprecher A: Punkt %1 der Besprechung. ").arg(i).repeated(150));
        t->setSummary(QStringLiteral("Zusammenfassung %1").arg(i));
        DatabaseService::shared().modelContext().insert(t);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    StoreRestarts::quitAndFinishOneTimeWork();
    StoredMeetings expected = storedMeetings(disk);
    ASSERT_EQ(expected.size(), 40u);
    ASSERT_TRUE(prepare(disk));
    Launched l;
    l.app.delegate().exportDatabaseDump = &DebugExportService::exportDatabaseDumpInBackground;
    ModelContext& context = DatabaseService::shared().modelContext();
    const auto titled = [](const QString& title) {
        for (const auto& t : DatabaseService::shared().fetchAllTranscriptions())
            if (t->title() == title)
                return t;
        return std::shared_ptr<Transcription> {};
    };

    // An edit and a deletion on the full disk: nothing is written.
    disk.fill();
    const auto renamed = titled(QStringLiteral("Termin 3"));
    const auto removed = titled(QStringLiteral("Termin 5"));
    ASSERT_TRUE(renamed && removed);
    renamed->setTitle(QStringLiteral("Termin 3, verschoben"));
    context.remove(removed.get());
    l.clock.advance(ModelContext::autosaveDelayMs);
    ASSERT_TRUE(context.saveFailure());
    EXPECT_FALSE(DatabaseService::shared().writesStopped()) << "a full disk stopped every write";
    EXPECT_EQ(storedMeetings(disk), expected);

    // Room again: the next attempt writes the two changes and nothing else.
    disk.release();
    l.clock.advance(ModelContext::saveRetryDelayMs);
    EXPECT_FALSE(context.hasChanges());
    expected[renamed->primaryKey()][0] = QStringLiteral("Termin 3, verschoben");
    expected.erase(removed->primaryKey());
    EXPECT_EQ(storedMeetings(disk), expected);
    const auto dump = DebugExportService::exportDatabaseDump();
    ASSERT_TRUE(dump);
    QFile dumped(dump.value());
    ASSERT_TRUE(dumped.open(QIODevice::ReadOnly));
    const QByteArray dumpBytes = dumped.readAll();
    dumped.close();

    // Full again, an edit, and the quit: the user quits without it.
    disk.fill();
    l.clock.advance(60000);
    titled(QStringLiteral("Termin 7"))->setTitle(QStringLiteral("Termin 7, abgesagt"));
    AlertAnswers answers({[](QMessageBox& box) { chooseWithKeys(box, QStringLiteral("quitWithoutSavingButton")); }});
    l.app.delegate().requestQuit();
    EXPECT_EQ(answers.asked, 1);
    ASSERT_EQ(l.exitCodes, QList<int> {0});
    QuitSequence::finish();
    DatabaseService::resetForTesting();
    disk.release();
    EXPECT_EQ(storedMeetings(disk), expected);
    SqliteDatabase db;
    ASSERT_TRUE(db.open(disk.at + QStringLiteral("/Halvora.store"), SqliteDatabase::Mode::ReadOnly));
    SqliteStatement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.columnText(0), QStringLiteral("ok"));
    ASSERT_TRUE(dumped.open(QIODevice::ReadOnly));
    EXPECT_TRUE(dumped.readAll() == dumpBytes) << "the last whole dump was changed";
    const QStringList dumps = QFileInfo(dump.value()).dir().entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(dumps, QStringList {QFileInfo(dump.value()).fileName()});
}
