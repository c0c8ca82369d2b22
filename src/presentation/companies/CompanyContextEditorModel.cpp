/*
 * Holds the draft of one company's context text and moves it between the field, the company and a
 * drafting request to the cloud. loadDraft() fills the draft from the company, setDraft() takes
 * the typing, and commit() writes it back and saves. suggestDraft() replaces the draft with an
 * answer that arrives later and marks it as pending, which keeps commitIfEditedByHand() from
 * storing it until commit() or loadDraft() clears the mark. Views learn of each new state through
 * changed() and read it from the getters.
 */
#include "presentation/companies/CompanyContextEditorModel.h"

#include "core/FixedDates.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"
#include "services/analysis/CustomPromptService.h"
#include "services/analysis/EntityContextBuilder.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/PaidStepGate.h"
#include "presentation/companies/CustomerDirectoryRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {
const QString kLogSource = QStringLiteral("CompanyContextEditor");
}

CompanyContextEditorModel::CompanyContextEditorModel(Customer* customer, ModelContext& context, QObject* parent)
    : QObject(parent)
    , customer_(customer)
    , context_(context)
{
}

QString CompanyContextEditorModel::utf16Prefix(const QString& text, int max)
{
    if (text.size() <= max)
        return text;
    // Cutting at a fixed unit could split a surrogate pair or a combined character, so the cut
    // falls on the last grapheme boundary that fits. With max 3 and "ab" followed by an emoji of
    // two units, the boundaries are 1, 2 and 4, so "ab" is kept. If the first character alone is
    // longer than max, the result is empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1 && next <= max; next = finder.toNextBoundary())
        end = next;
    return text.left(end);
}

bool CompanyContextEditorModel::isDirty(const QString& draft, const std::optional<QString>& stored)
{
    // Compares what commit() would store, not the raw draft, so an edit that disappears in the
    // capped form does not count as a change.
    return EntityContextBuilder::cappedCompanyContext(draft) != stored;
}

bool CompanyContextEditorModel::isDirty() const
{
    return customer_ && isDirty(draft_, customer_->aiContext());
}

// The QPointer turns null once the customer object is destroyed; isDeleted() covers one that still
// exists in memory.
bool CompanyContextEditorModel::companyGone() const { return !customer_ || customer_->isDeleted(); }

// Leaves suggestionPending_ alone: a suggestion edited by hand remains a suggestion and still
// needs an explicit commit().
void CompanyContextEditorModel::setDraft(const QString& text)
{
    const QString capped = text.size() > maxUtf16 ? utf16Prefix(text, maxUtf16) : text;
    // An equal text emits nothing, so a field that writes the draft back on changed() does not
    // start a loop.
    if (capped == draft_)
        return;
    draft_ = capped;
    emit changed();
}

void CompanyContextEditorModel::loadDraft()
{
    draft_ = customer_ ? customer_->aiContext().value_or(QString()) : QString();
    suggestionPending_ = false;
    emit changed();
}

void CompanyContextEditorModel::commit()
{
    // A card that outlives its company (deleted while edits were pending)
    // has nothing left to write into.
    if (companyGone())
        return;
    const std::optional<QString> capped = EntityContextBuilder::cappedCompanyContext(draft_);
    customer_->setAiContext(capped);
    QString error;
    const bool saved = context_.save(&error);
    // The draft takes on the form the company now holds before the save result is looked at, so
    // field and company agree even when the save failed.
    draft_ = capped.value_or(QString());
    suggestionPending_ = false;
    if (!saved) {
        AppLogger::shared().error(QStringLiteral("Company context save failed: %1").arg(error), kLogSource);
        draftError_ = L10n::errorSaving(error);
        emit changed();
        return;
    }
    showSavedIndicator_ = true;
    emit changed();
    Clock::shared().singleShot(savedIndicatorMs, this, [this] {
        showSavedIndicator_ = false;
        emit changed();
    });
}

void CompanyContextEditorModel::commitIfEditedByHand()
{
    if (!suggestionPending_ && isDirty())
        commit();
}

void CompanyContextEditorModel::discard()
{
    loadDraft();
    // loadDraft() does not touch the message, so it is cleared here and announced with a second
    // signal.
    draftError_.reset();
    emit changed();
}

QList<CompanyContextDraftPrompt::PersonInput> CompanyContextEditorModel::draftPeople(const Customer& customer,
    ModelContext& context)
{
    const QUuid id = customer.id();
    auto people = context.fetch<StoredParticipant>([&id](const StoredParticipant& p) {
        // A person counts through the main company or any further one; the null check comes first
        // because a person may have no main company.
        return (p.customer() && p.customer()->id() == id) || p.additionalCustomerIDs().contains(id);
    });
    std::stable_sort(people.begin(), people.end(),
        [](const auto& a, const auto& b) { return TextRules::scalarLess(a->name(), b->name()); });
    QList<CompanyContextDraftPrompt::PersonInput> out;
    for (const auto& p : people)
        out.append({p->name(), p->role()});
    return out;
}

QList<CompanyContextDraftPrompt::SummaryInput> CompanyContextEditorModel::draftSummaries(const Customer& customer)
{
    QList<CompanyContextDraftPrompt::SummaryInput> out;
    // Meetings without a summary, or with a blank one, use up no place: with a limit of 5 and
    // nothing in the third meeting, the sixth still gets in.
    for (Transcription* t : CustomerDirectoryRules::sortedTranscriptions(customer)) {
        const std::optional<QString> summary = t->summary();
        if (!summary || TextRules::trimWhitespaceAndNewlines(*summary).isEmpty())
            continue;
        // The date is the local day of the meeting: 23:30 UTC is already the next day one hour
        // further east.
        out.append({t->title(), FixedDates::format(t->meetingDate().toLocalTime(), QStringLiteral("yyyy-MM-dd")), *summary,
            t->keyTopics().value_or(QStringList())});
        if (out.size() == CompanyContextDraftPrompt::maxSummaries)
            break;
    }
    return out;
}

void CompanyContextEditorModel::suggestDraft()
{
    // A second request while one is running is ignored without a message, so two answers cannot
    // compete for the draft.
    if (companyGone() || isGeneratingDraft_)
        return;
    if (!CloudAuthService::shared().isLoggedIn()) {
        draftError_ = localized("Nicht angemeldet");
        emit changed();
        return;
    }
    if (const auto refusal = PaidStepGate::refusalNow()) {
        draftError_ = refusal;
        emit changed();
        return;
    }
    const QString language
        = LocalizationService::shared().isGerman() ? QStringLiteral("de") : QStringLiteral("en");
    const std::optional<QString> material = CompanyContextDraftPrompt::material(customer_->name(),
        draftPeople(*customer_, context_), customer_->customVocabulary(), draftSummaries(*customer_), language);
    // Without any material no request is sent, and the user is told what to add first.
    if (!material) {
        draftError_ = localized("Noch keine Daten für einen Entwurf — zuerst Teilnehmer, Begriffe oder Meetings zuordnen.");
        emit changed();
        return;
    }
    const QString prompt = CompanyContextDraftPrompt::instruction(customer_->name(), language);
    // Set before the request goes out, so that the callback is always the later one to write the
    // flag.
    isGeneratingDraft_ = true;
    draftError_.reset();
    emit changed();
    // The answer lands only while this card lives; a card that is gone shows
    // and stores nothing.
    CustomPromptService::executePrompt(prompt, *material, language, this, [this](CloudResult<QString> answer) {
        isGeneratingDraft_ = false;
        if (answer) {
            // The answer passes through the same cap as a commit. On an error the draft stays as
            // it was and only the message changes.
            draft_ = EntityContextBuilder::cappedCompanyContext(answer.value()).value_or(QString());
            suggestionPending_ = true;
        } else {
            draftError_ = answer.error().description();
        }
        emit changed();
    });
}
