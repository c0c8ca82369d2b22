/*
 * Copies the meeting's companies into plain candidates, lets `ReviewLearningTargets::zielFirma`
 * choose among them, and maps the chosen id back to the model object. The rule itself thus works
 * without model pointers, and this code only gathers and translates.
 */
#include "services/analysis/LearningTargetResolver.h"

#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "services/analysis/ReviewLearningTargets.h"

namespace {
const QString kLogSource = QStringLiteral("LearningTargetResolver");
}

namespace LearningTargetResolver {

Customer* firma(const QString& text, const Transcription& transcription)
{
    const QList<Customer*> companies = transcription.customers();
    if (companies.isEmpty())
        return nullptr;
    QList<ReviewLearningTargets::CompanyCandidate> candidates;
    candidates.reserve(companies.size());
    for (Customer* c : companies) {
        // Names of the company's participants go along as evidence, beside its own name and
        // effective vocabulary.
        QStringList members;
        for (StoredParticipant* p : c->participants())
            members << p->name();
        candidates.append({c->id(), c->name(), c->effectiveVocabulary(), members});
    }
    const auto choice = ReviewLearningTargets::zielFirma(text, candidates);
    if (!choice)
        return nullptr;
    for (Customer* c : companies) {
        if (c->id() != choice->id)
            continue;
        // An ambiguous choice is still used; the log entry is the only difference.
        if (!choice->eindeutig)
            AppLogger::shared().info(
                QStringLiteral("Lern-Firma nicht eindeutig — deterministisch gewaehlt: ") + c->name(), kLogSource);
        return c;
    }
    return nullptr;
}
}
