#include "presentation/welcome/WelcomeStatsStore.h"

#include "core/FutureContinuation.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/welcome/WelcomeRules.h"


#include <sqlite3.h>

#include <cmath>

WelcomeStatsStore::WelcomeStatsStore(QObject* parent)
    : QObject(parent)
{
}

WelcomeStatsStore::~WelcomeStatsStore()
{
    // Nobody reads the figures any more.
    if (counting_)
        counting_->raise();
}

WelcomeStatsStore::Figures WelcomeStatsStore::count(const QString& storePath)
{
    Figures f;
    SqliteDatabase db;
    StopSignal& stop = WorkStop::current().store();
    if (stop.raised() || !db.open(storePath, SqliteDatabase::Mode::ReadOnly))
        return f;
    // Counting the words of meetings not counted yet reads their
    // transcripts: at a quit this read lock must go at once, or the store's
    // checkpoint gives up on it.
    db.stopWhen(stop.flag());
    const StopSignal::Watch watch(&stop, db);
    // Durations and statuses come from the covering index of the narrow
    // columns (from the rows until it is built), word counts from the rows
    // the store keeps beside each meeting: no transcript is read, except of
    // a meeting the store has not counted yet (its text index is still being
    // filled).
    const EntityDescription& e = Transcription::entityDescription();
    SqliteStatement st = db.prepare(QStringLiteral("SELECT t.ZDURATION, COALESCE(w.ZWORDS, text_word_count(t.%4)) FROM %1 t %2 "
                                                   "LEFT JOIN %3 w ON w.Z_PK = t.Z_PK WHERE t.ZSTATUSRAW = ?1")
                                        .arg(SqliteDatabase::quoteIdentifier(e.table()), ModelContainer::narrowIndexClause(db, e),
                                            SqliteDatabase::quoteIdentifier(e.textInfoTable()),
                                            SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(e.countedAttribute))].column())));
    if (st.isValid()) {
        st.bindText(1, TranscriptionStatuses::rawValue(TranscriptionStatus::complete));
        int count = 0;
        double seconds = 0;
        qint64 words = 0;
        while (st.step()) {
            ++count;
            const double d = st.columnDouble(0);
            if (std::isfinite(d))
                seconds += d;
            words += st.columnInt(1);
        }
        // A read that broke off counts as no meetings at all, not as some.
        if (!st.failed() && !stop.raised()) {
            f.transcriptCount = count;
            f.totalMinutes = int(seconds / 60.0);
            f.totalSeconds = qint64(seconds);
            f.totalWords = words;
        }
    }
    if (stop.raised())
        return f;
    f.customerCount = int(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER")).value_or(0));
    return f;
}

void WelcomeStatsStore::refresh(ModelContainer& container)
{
    const quint64 generation = ++generation_;
    // A newer refresh makes the older count useless: it stops.
    if (counting_)
        counting_->raise();
    counting_ = WorkStop::create();
    FutureContinuation::onFinished(WorkPool::shared().run(counting_, [path = container.path()] { return count(path); }), this,
        [this, generation, stop = counting_](const Figures& figures) {
            // Only the latest refresh publishes, and only a count that ran to its end.
            if (generation != generation_ || stop->raised())
                return;
            figures_ = figures;
            counted_ = true;
            emit figuresChanged();
        });
}
