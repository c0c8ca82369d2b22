// The store's checks, what the user is told about a damaged or refused
// store, and the work left for after the main window shows.
#include "services/store/DatabaseService.h"

#include "core/FixedDates.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/BackgroundPriority.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "platform/persistence/StopSignal.h"
#include "services/store/StoreServiceShared.h"
#include "services/store/TranscriptSearch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <chrono>
#include <thread>

#include <unistd.h>

using namespace StoreService;

namespace {
// A batch of the text index holds the store's write lock about this long.
constexpr int kBatchMs = 200;

std::function<void()> g_upkeepHold;
std::function<void()> g_formsAheadHold;

QThreadPool& upkeepPool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    // The check lowers its thread for good (the system gives no way back):
    // a thread ends with its work, and the next upkeep starts on a new one.
    pool.setExpiryTimeout(0);
    return pool;
}

// At most a quarter of the memory: a library whose forms are larger would
// only push its own pages out again.
void readSearchFormsAheadOf(const QString& path, const std::atomic_bool* stop)
{
    const qint64 memory = qint64(::sysconf(_SC_PHYS_PAGES)) * qint64(::sysconf(_SC_PAGESIZE));
    QElapsedTimer took;
    took.start();
    const qint64 bytes = TranscriptSearch::readFormsAhead(path, stop, memory > 0 ? memory / 4 : 0);
    if (bytes > 0 && !(stop && stop->load()))
        logInfo(QStringLiteral("Search forms read ahead: %1 MB in %2 ms").arg(bytes / (1024 * 1024)).arg(took.elapsed()));
}

QString withPath(QString text, const QString& path) { return text.replace(QStringLiteral("%@"), path); }

// Sentences joined into a notice.
QString joined(const QStringList& sentences) { return sentences.join(QLatin1Char(' ')); }

QString damagedSentence(const QString& path) { return withPath(localized("Die Bibliotheksdatei %@ ist beschädigt."), path); }

// The way out of a damaged library, the same whenever it is found.
QString damageWayOut()
{
    return localized("Ersetze die Datei durch eine Sicherung, oder verschiebe sie an einen anderen Ort, um mit einer leeren Bibliothek neu "
                     "zu beginnen.");
}

QString leftUntouched() { return localized("Halvora hat sie nicht geöffnet und nichts an ihr verändert."); }
}

QString DatabaseService::openMarker() { return databaseURL() + QStringLiteral(".open"); }

QString DatabaseService::damageNotice(const QString& path)
{
    return joined({damagedSentence(path), localized("Halvora speichert ab jetzt nichts mehr in ihr. Beende Halvora."), damageWayOut()});
}

QString DatabaseService::incompleteReadNotice(const ModelContainer::UnreadPart& part) const
{
    const QString path = container_ ? container_->path() : databaseURL();
    const EntityDescription& meetings = Transcription::entityDescription();
    QString what = withPath(localized("Ein Teil der Bibliotheksdatei %@ ließ sich nicht vollständig lesen."), path);
    // A meeting whose value could not be read is in memory, with its title.
    const auto meeting = container_ && part.table == meetings.table() && !part.column.isEmpty()
        ? container_->mainContext().object(meetings.index, part.row)
        : nullptr;
    if (meeting) {
        const QString title = static_cast<const Transcription&>(*meeting).title();
        const auto column = [&](int attribute) { return meetings.attributes[size_t(attribute)].column(); };
        if (part.column == column(Transcription::TranscriptText) || part.column == column(Transcription::RawTranscriptText)
            || part.column == column(Transcription::UtterancesData))
            what = localized("Das Transkript des Meetings „%1“ ließ sich nicht aus der Bibliotheksdatei %2 lesen.").arg(title, path);
        else if (part.column == column(Transcription::Summary))
            what = localized("Die Zusammenfassung des Meetings „%1“ ließ sich nicht aus der Bibliotheksdatei %2 lesen.").arg(title, path);
        else
            what = localized("Ein Teil des Meetings „%1“ ließ sich nicht aus der Bibliotheksdatei %2 lesen.").arg(title, path);
    } else if (part.table == meetings.table() && part.column.isEmpty()) {
        what = withPath(localized("Die Meetings der Bibliotheksdatei %@ ließen sich nicht vollständig lesen."), path);
    } else {
        for (const RelationshipDescription& rel : meetings.relationships)
            if (rel.storage == RelationshipDescription::Storage::LinkTable
                && StoreSchema::shared().linkTables()[size_t(rel.linkTable)].table == part.table)
                what = withPath(localized("Die Zuordnungen der Meetings zu Firmen und Personen in der Bibliotheksdatei %@ ließen sich nicht "
                                          "vollständig lesen."),
                    path);
    }
    return joined({what, localized("Damit nichts verloren geht, speichert Halvora ab jetzt nichts mehr in ihr. Beende Halvora und starte es erneut."),
        localized("Bleibt es dabei, ersetze die Datei durch eine Sicherung. Die Einzelheiten stehen im Protokoll von Halvora.")});
}

std::optional<QString> DatabaseService::writeStopNotice() const
{
    if (!container_)
        return std::nullopt;
    if (container_->isDamaged())
        return damageNotice(container_->path());
    if (const auto unread = container_->incompleteRead())
        return incompleteReadNotice(*unread);
    return std::nullopt;
}

QString DatabaseService::refusalNotice(ModelContainer::Failure failure, const QString& path)
{
    switch (failure) {
    case ModelContainer::Failure::damaged:
        return joined({damagedSentence(path), leftUntouched(), damageWayOut()});
    case ModelContainer::Failure::newerVersion:
        return joined({withPath(localized("Die Bibliotheksdatei %@ stammt von einer neueren Version von Halvora."), path), leftUntouched(),
            localized("Installiere die neuere Version, um die Bibliothek weiter zu verwenden.")});
    case ModelContainer::Failure::folderNotWritable:
        return folderNotWritableNotice(QFileInfo(path).absolutePath());
    case ModelContainer::Failure::diskFull:
        return withPath(localized("Der Datenträger mit der Bibliotheksdatei %@ ist voll. Schaffe Platz und starte Halvora dann erneut."), path);
    case ModelContainer::Failure::locked:
        return joined({withPath(localized("Ein anderes Programm hält die Bibliotheksdatei %@ geöffnet."), path), leftUntouched(),
            localized("Beende das andere Programm und versuche es dann erneut.")});
    case ModelContainer::Failure::notRegular:
        return joined({withPath(localized("Die Bibliotheksdatei %@ oder eine Datei daneben mit der Endung „-wal“, „-shm“ oder „-journal“ ist keine "
                                          "gewöhnliche Datei."),
                           path),
            leftUntouched(), localized("Entferne die Datei, die keine gewöhnliche Datei ist, und starte Halvora dann erneut.")});
    case ModelContainer::Failure::unchecked:
        return joined({withPath(localized("Die Bibliotheksdatei %@ ließ sich nicht vollständig lesen und konnte darum nicht geprüft werden."), path),
            leftUntouched(),
            localized("Starte Halvora erneut. Bleibt es dabei, ersetze die Datei durch eine Sicherung. Die Einzelheiten stehen im Protokoll von "
                      "Halvora.")});
    case ModelContainer::Failure::noRoomToPrepare:
        return joined({withPath(localized("Auf dem Datenträger mit der Bibliotheksdatei %@ ist zu wenig Platz frei, um die Bibliothek für diese "
                                          "Version vorzubereiten. Dafür braucht Halvora etwa so viel freien Platz, wie die Bibliothek groß ist."),
                           path),
            leftUntouched(), localized("Schaffe Platz und starte Halvora dann erneut.")});
    case ModelContainer::Failure::stopped:
        return localized("Der Start wurde abgebrochen. Halvora bereitet die Bibliothek beim nächsten Start vor.");
    case ModelContainer::Failure::none:
    case ModelContainer::Failure::other:
        break;
    }
    return withPath(localized("Die Bibliotheksdatei %@ konnte nicht geöffnet werden. Die Einzelheiten stehen im Protokoll von Halvora."), path);
}

QString DatabaseService::folderNotWritableNotice(const QString& folder)
{
    return withPath(localized("Der Datenordner %@ kann nicht beschrieben werden. Prüfe seine Zugriffsrechte und starte Halvora dann erneut."), folder);
}

bool DatabaseService::integrityCheckDue()
{
    const auto last = UserDefaults::standard().string(SettingsKeys::storeLastIntegrityCheck);
    const QDateTime at = last ? QDateTime::fromString(*last, Qt::ISODate) : QDateTime();
    const QDateTime now = Clock::shared().now();
    // A date ahead of now (a clock set back) would put the check off for
    // good: it counts as none.
    return !at.isValid() || at > now || at.daysTo(now) >= integrityCheckDays;
}

void DatabaseService::watchForDamage()
{
    container_->setDamageHandler([this](const QString&) {
        if (upkeepStop_)
            upkeepStop_->raise();
        // The next start checks the file before it writes, and refuses it
        // while it stays damaged.
        UserDefaults::standard().setBool(SettingsKeys::storeDamageFound, true);
        UserDefaults::standard().remove(SettingsKeys::storeLastIntegrityCheck);
        UserDefaults::standard().sync();
        modelContext().setAutosaveEnabled(false);
        emit storeDamaged(damageNotice(container_->path()));
    });
    // The file may be sound (a network home that answered stale once): the
    // next start reads it as every start does, and this run writes nothing.
    container_->setIncompleteReadHandler([this](const ModelContainer::UnreadPart& part) {
        if (upkeepStop_)
            upkeepStop_->raise();
        modelContext().setAutosaveEnabled(false);
        emit storeDamaged(incompleteReadNotice(part));
    });
}

void DatabaseService::startUpkeep()
{
    // Stopped already: a quit asked before the main window's first frame,
    // which (or the wait for which) may still come while the quit runs.
    if (readAsideStopped_)
        return;
    // A large library's meetings wait until the window has painted; they are
    // read before the user can ask for any (an earlier need reads them then).
    if (container_ && !waitingRowsAsked_ && container_->mainContext().hasRowsToRead()) {
        waitingRowsAsked_ = true;
        Clock::shared().singleShot(readWaitingRowsAfterShowMs, this, [this] {
            if (container_ && !readAsideStopped_)
                container_->mainContext().readWaitingRowsAside();
        });
    }
    if (upkeepStarted_ || !container_ || container_->writesStopped())
        return;
    upkeepStarted_ = true;
    std::vector<const EntityDescription*> indexed;
    std::vector<const EntityDescription*> narrow;
    for (const EntityDescription* e : container_->schema().entities()) {
        if (!e->searchedAttributes.empty())
            indexed.push_back(e);
        if (e->hasNarrowIndex())
            narrow.push_back(e);
    }
    const bool check = integrityCheckDue();
    upkeepStop_ = std::make_shared<StopSignal>();
    // Results go to the main thread; the service waits for this work before
    // it goes, so it is there to receive them.
    upkeep_ = QtConcurrent::run(&upkeepPool(), [this, path = container_->path(), indexed, narrow, check, stop = upkeepStop_,
                                                    hold = g_upkeepHold] {
        if (hold)
            hold();
        auto damaged = [this](const QString& detail) {
            QMetaObject::invokeMethod(this, [this, detail] { container_->markDamaged(detail); }, Qt::QueuedConnection);
        };
        auto finished = [this] { QMetaObject::invokeMethod(this, [this] { emit upkeepFinished(); }, Qt::QueuedConnection); };
        {
            SqliteDatabase db;
            if (stop->raised() || !db.open(path, SqliteDatabase::Mode::ReadWrite))
                return;
            const StopSignal::Watch watch(stop.get(), db);
            // A step that failed ends the upkeep: damage is told, anything else logged.
            auto failed = [&damaged, &stop](const QString& error, bool isDamage, const QString& what) {
                if (error.isEmpty())
                    return false;
                if (isDamage)
                    damaged(error);
                // Asked to stop (the quit): the batch was interrupted, not
                // failed, and the next start goes on from there.
                else if (stop->raised())
                    logInfo(QStringLiteral("%1 stopped when asked to; the next start goes on from there").arg(what));
                else
                    logError(QStringLiteral("%1 stopped: %2").arg(what, error));
                return true;
            };
            // The covering indexes first: the next start reads from them.
            for (const EntityDescription* e : narrow) {
                const ModelContainer::UpkeepStep step = ModelContainer::buildNarrowIndex(db, *e, stop->flag());
                if (failed(step.error, step.damaged, QStringLiteral("Building the store's narrow index")) || stop->raised())
                    return;
            }
            for (const EntityDescription* e : indexed) {
                if (ModelContainer::textIndexComplete(db, *e))
                    continue;
                while (!stop->raised()) {
                    const ModelContainer::TextIndexProgress p = ModelContainer::continueTextIndex(db, *e, kBatchMs, stop->flag());
                    if (failed(p.error, p.damaged, QStringLiteral("Filling the text index")))
                        return;
                    const qint64 done = p.complete ? p.rows : std::min(p.indexed, p.rows);
                    QMetaObject::invokeMethod(this, [this, done, rows = p.rows] { emit textIndexProgress(done, rows); }, Qt::QueuedConnection);
                    if (p.complete)
                        break;
                }
            }
        }
        // The whole file last and seldom: it reads every page, and a start
        // that is quit at once should not have to wait for it.
        if (!check || stop->raised()) {
            finished();
            return;
        }
        // The check reads every page just after the window showed, while
        // the user may type a search that reads them too: it takes the
        // smallest share of the disk. Only this read-only step: the index
        // work before it holds the write lock, which a thread with so small
        // a share would keep long.
        if (!BackgroundPriority::lowerCurrentThread("Store check"))
            logInfo(QStringLiteral("Store check runs at the usual priority: the system refused a lower one"));
        logInfo(QStringLiteral("Store check started in the background"));
        const ModelContainer::IntegrityCheck check = ModelContainer::checkIntegrity(path, stop.get());
        switch (check.outcome) {
        case ModelContainer::IntegrityCheck::Outcome::damaged:
            damaged(check.detail);
            return;
        case ModelContainer::IntegrityCheck::Outcome::notChecked:
            // No verdict: the date stays, and the check is due again.
            if (!stop->raised())
                logInfo(QStringLiteral("Store check in the background could not run to its end: %1").arg(check.detail));
            return;
        case ModelContainer::IntegrityCheck::Outcome::sound:
            break;
        }
        logInfo(QStringLiteral("Store checked in the background: sound"));
        checkFoundSound_ = true;
        QMetaObject::invokeMethod(this, [this] { noteCheckFoundSound(); }, Qt::QueuedConnection);
        finished();
    });
    if (formsAheadAsked_)
        readSearchFormsAhead();
}

void DatabaseService::readSearchFormsAhead()
{
    formsAheadAsked_ = true;
    if (!upkeepStarted_ || formsAheadStarted_ || !container_ || container_->writesStopped())
        return;
    formsAheadStarted_ = true;
    // On the upkeep's one thread, so after its work (until the text index is
    // whole a search reads the rows themselves), and ended by its stop.
    formsAhead_ = QtConcurrent::run(&upkeepPool(), [this, path = container_->path(), stop = upkeepStop_, hold = g_formsAheadHold] {
        if (hold)
            hold();
        if (stop->raised())
            return;
        // Beside the user, who may type a search that reads the same pages:
        // the smallest share of the disk.
        if (!BackgroundPriority::lowerCurrentThread("Search forms"))
            logInfo(QStringLiteral("Reading the search forms ahead runs at the usual priority: the system refused a lower one"));
        readSearchFormsAheadOf(path, stop->flag());
        if (!stop->raised())
            QMetaObject::invokeMethod(this, [this] { emit searchFormsReadAhead(); }, Qt::QueuedConnection);
    });
}

void DatabaseService::setUpkeepHoldForTesting(std::function<void()> hold) { g_upkeepHold = std::move(hold); }

void DatabaseService::setFormsAheadHoldForTesting(std::function<void()> hold) { g_formsAheadHold = std::move(hold); }

void DatabaseService::waitForLeftBehindWorkForTesting() { upkeepPool().waitForDone(); }

bool DatabaseService::stopUpkeep()
{
    // The meetings' reading beside the window ends within a row; they wait,
    // and nothing at the quit reads them (the dump keeps the last one).
    readAsideStopped_ = true;
    if (container_)
        container_->mainContext().stopReadingAside();
    if (upkeepLeftBehind_)
        return false;
    if (upkeepStop_) {
        upkeepStop_->raise();
        // One bound for the upkeep and the reading ahead queued behind it:
        // the quit waits for both together no longer than that. An interrupt
        // reaches only a statement that runs; one that began just as the
        // flag was raised gets the next. The reading ahead ends at its next
        // row, on the flag.
        QElapsedTimer waited;
        waited.start();
        for (const QFuture<void>* work : {&upkeep_, &formsAhead_}) {
            while (!work->isFinished()) {
                if (waited.hasExpired(upkeepStopMs)) {
                    logWarning(QStringLiteral("The store's upkeep did not end within %1 ms of its stop; the quit goes on without it")
                                   .arg(upkeepStopMs));
                    upkeepLeftBehind_ = true;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                upkeepStop_->interruptAgain();
            }
        }
    }
    upkeep_.waitForFinished();
    formsAhead_.waitForFinished();
    // A check that ended just before a quit is not done again next time.
    noteCheckFoundSound();
    return true;
}

void DatabaseService::noteCheckFoundSound()
{
    // Only a check that ran to its end and found the file sound sets the
    // date (before writing, in the background, or one that ended just
    // before a quit).
    if (!checkFoundSound_.exchange(false))
        return;
    UserDefaults::standard().setString(SettingsKeys::storeLastIntegrityCheck, FixedDates::iso(Clock::shared().now().toUTC()));
    // Also when it is noted at the quit, after the event loop has ended.
    UserDefaults::standard().sync();
}
