/*
 * Turns a wrong and a right spelling into a correction rule and a key term on one company, in a
 * second round if the rule needs a yes. Editing either field drops the pending question, its names
 * and the refusal, so an answer belongs to the pair it was asked about. The stored company name
 * and id serve display only; addAndDismiss looks the company up again.
 */
#include "presentation/analysis/AddCorrectionPairModel.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/companies/CompanyEditorRules.h"
#include "services/analysis/LearningTargetResolver.h"
#include "services/store/DemoModeService.h"

bool AddCorrectionPairModel::canSubmit(const QString& fromText, const QString& toText)
{
    return !TextRules::trimSpacesAndTabs(fromText).isEmpty() && !TextRules::trimSpacesAndTabs(toText).isEmpty();
}

AddCorrectionPairModel::AddCorrectionPairModel(Transcription& transcription, ModelContext& context,
    const QString& prefilledFrom, std::function<bool()> demoMode, QObject* parent)
    : QObject(parent)
    , transcription_(transcription)
    , context_(context)
    , fromText_(TextRules::trimWhitespaceAndNewlines(prefilledFrom))
    , demoMode_(std::move(demoMode))
{
    // The right spelling is still empty here, so the prefilled wrong one picks the company.
    aktualisiereZielFirma();
}

void AddCorrectionPairModel::setFromText(const QString& text)
{
    fromText_ = text;
    question_.clear();
    asked_.clear();
    refusal_.clear();
    emit changed();
}

void AddCorrectionPairModel::setToText(const QString& text)
{
    toText_ = text;
    question_.clear();
    asked_.clear();
    refusal_.clear();
    aktualisiereZielFirma();
    emit changed();
}

void AddCorrectionPairModel::aktualisiereZielFirma()
{
    QString term = TextRules::trimSpacesAndTabs(toText_);
    // With "Maier" as wrong and only blanks as right, the term is "Maier"; once "Meyer" is typed,
    // it is "Meyer".
    if (term.isEmpty())
        term = TextRules::trimSpacesAndTabs(fromText_);
    const Customer* firma = LearningTargetResolver::firma(term, transcription_);
    zielFirmaName_ = firma ? firma->name() : QString();
    zielFirmaId_ = firma ? firma->id() : QUuid();
}

QString AddCorrectionPairModel::zielFirmaName() const
{
    // The callback is tested first because calling an empty std::function throws.
    if (zielFirmaName_.isEmpty() || !demoMode_ || !demoMode_())
        return zielFirmaName_;
    return DemoModeService::companyName(zielFirmaId_);
}

bool AddCorrectionPairModel::addAndDismiss(const std::optional<QString>& yesTo)
{
    if (yesTo && !CompanyEditorRules::yesAnswers(*yesTo, question_))
        return false;
    const QString wrong = TextRules::trimSpacesAndTabs(fromText_);
    const QString right = TextRules::trimSpacesAndTabs(toText_);
    if (wrong.isEmpty() || right.isEmpty())
        return false;
    Customer* firma = LearningTargetResolver::firma(right, transcription_);
    // Without a company nothing is stored or saved, yet true still closes the sheet.
    if (!firma)
        return true;
    // The wrong spelling is one, commas and all, as it was marked in the text.
    const CompanyEditorRules::CorrectionOutcome outcome
        = CompanyEditorRules::addCorrection(*firma, QStringList {wrong}, right, yesTo ? asked_ : decltype(asked_)());
    question_ = CompanyEditorRules::nameQuestion(outcome);
    // Replaced on each attempt, so the next yes covers just the names of the latest question.
    asked_ = outcome.namesToConfirm;
    refusal_ = CompanyEditorRules::refusalText(outcome);
    // While a question is open, neither the key term nor a save happens here.
    if (question_.isEmpty()) {
        // The right spelling is worth knowing even when the guard refused the rule.
        firma->addToVocabulary({right});
        // A failed save keeps the change in the open store for its next save.
        context_.save();
    }
    emit changed();
    return outcome.stored;
}
