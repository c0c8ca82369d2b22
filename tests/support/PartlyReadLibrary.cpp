/*
 * Builds a real store, restarts it with its meetings unread, then reads them while part of their
 * index fails. The order matters: the rows must be in the database file before the restart, and
 * the failure must be set before the waiting rows are read. Each stage that goes wrong ends the
 * set-up with a reason.
 */
#include "support/PartlyReadLibrary.h"

#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"
#include "support/FailingReads.h"
#include "support/StoreRestarts.h"

bool PartlyReadLibrary::open(int meetings, const QString& company, QString* why)
{
    ModelContext& before = DatabaseService::shared().modelContext();
    auto owner = Customer::create(company);
    before.insert(owner);
    const QDateTime first(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < meetings; ++i) {
        auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), first.addSecs(i * 3600), QStringLiteral("de"));
        t->setCustomers({owner.get()});
        t->setStatus(TranscriptionStatus::complete);
        t->setDuration(1800);
        before.insert(t);
    }
    if (!DatabaseService::shared().save()) {
        *why = QStringLiteral("the meetings were not saved");
        return false;
    }
    // The rows in the file itself, where the failing disk reads them.
    DatabaseService::checkpoint();
    StoreRestarts::restartWithMeetingsWaiting();
    // The restart reports through ASSERT, which leaves only that function, so its failure has to
    // be asked for here.
    if (::testing::Test::HasFatalFailure()) {
        *why = QStringLiteral("the meetings did not wait to be read");
        return false;
    }
    // Taken anew, since the restart reset the store that the first context came from.
    ModelContext& context = DatabaseService::shared().modelContext();
    FailingReads disk;
    const auto [from, to] = FailingReads::middleLeaf(DatabaseService::databaseURL(), Transcription::entityDescription().narrowIndex());
    disk.failNext(DatabaseService::databaseURL(), 1 << 30, from, to);
    context.readWaitingRows();
    disk.failNext(DatabaseService::databaseURL(), 0);
    const qsizetype read = context.fetchCount<Transcription>();
    // Only a true part counts: of 100 meetings, 1 to 99 read will do, while 0 or 100 will not.
    if (from <= 0 || FailingReads::failed() == 0 || read == 0 || read >= meetings) {
        *why = QStringLiteral("%1 of %2 meetings read, %3 reads failed").arg(read).arg(meetings).arg(FailingReads::failed());
        return false;
    }
    return true;
}
