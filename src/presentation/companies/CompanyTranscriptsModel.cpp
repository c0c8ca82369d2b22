/*
 * Lists one company's meetings by keeping weak pointers to them in the order the directory rules
 * give. Three signals lead to reload(): a change of a listed meeting, a change of the company, and
 * the context having read rows that were still waiting. data() computes each value from the live
 * meeting when asked, and isReading() tells whether the rows may still be incomplete.
 */
#include "presentation/companies/CompanyTranscriptsModel.h"

#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/companies/CustomerDirectoryRules.h"
#include "services/store/DemoModeService.h"

#include <QLocale>

CompanyTranscriptsModel::CompanyTranscriptsModel(Customer* customer, ModelContext& context, bool isDemoMode,
    QObject* parent)
    : QAbstractListModel(parent)
    , customer_(customer)
    , demo_(isDemoMode)
{
    // Only a change of one of this company's rows reloads, so a busy pipeline
    // elsewhere leaves the list alone.
    connect(&context.events<Transcription>(), &EntityEvents::objectChanged, this, [this](PersistentModel* o) {
        // The return matters: reload() clears rows_, so this loop must not go on afterwards. A
        // meeting that is not listed yet never matches here; it arrives through one of the two
        // connections below.
        for (const auto& t : rows_)
            if (static_cast<PersistentModel*>(t.data()) == o)
                return reload();
    });
    if (customer)
        connect(customer, &PersistentModel::changed, this, &CompanyTranscriptsModel::reload);
    connect(&context, &ModelContext::waitingRowsRead, this, &CompanyTranscriptsModel::reload);
    reload();
}

bool CompanyTranscriptsModel::isReading() const
{
    return customer_ && !customer_->isDeleted() && customer_->isRelationshipWaiting(Customer::Transcriptions);
}

int CompanyTranscriptsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

Transcription* CompanyTranscriptsModel::transcriptionAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].data() : nullptr;
}

QVariant CompanyTranscriptsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Transcription* t = transcriptionAt(index.row());
    if (!t)
        return {};
    switch (role) {
    case Qt::DisplayRole: return demo_ ? DemoModeService::meetingTitle(t->id()) : t->title();
    // The conversion comes before date() because it can move the day: 23:30 UTC on 4 May is shown
    // as 5 May where local time is two hours ahead.
    case DateRole: return L10n::abbreviatedDate(t->meetingDate().toLocalTime().date());
    case DurationRole: return t->duration();
    case CompleteRole: return TranscriptionStatuses::fromRawValue(t->statusRaw()) == TranscriptionStatus::complete;
    default: return {};
    }
}

void CompanyTranscriptsModel::reload()
{
    // A reset makes views drop their selection and persistent indexes, so row numbers from before
    // it no longer apply. A deleted company leaves the list empty.
    beginResetModel();
    rows_.clear();
    if (customer_ && !customer_->isDeleted())
        for (Transcription* t : CustomerDirectoryRules::sortedTranscriptions(*customer_))
            rows_.append(t);
    endResetModel();
}
