#include "services/speakers/SpeakerAssignmentResolver.h"

#include "core/TextRules.h"

#include <QSet>

namespace SpeakerAssignmentResolver {

QString comparisonForm(const QString& name)
{
    return TextRules::trimWhitespaceAndNewlines(TextRules::fold(name));
}

QHash<QString, QUuid> resolve(const QStringList& detectedLabels,
                             const QHash<QString, QString>& labelToName,
                             const QVector<Candidate>& candidates)
{
    QHash<QString, QUuid> result;
    if (detectedLabels.isEmpty())
        return result;

    QVector<QString> candidateForms;
    candidateForms.reserve(candidates.size());
    for (const Candidate& c : candidates)
        candidateForms.append(comparisonForm(c.name));

    // Keyed by identity: two candidate entries for the same person count once.
    QSet<QUuid> used;

    const auto take = [&](const QString& label, const Candidate& c) {
        result.insert(label, c.id);
        used.insert(c.id);
    };

    // The backend names a speaker by the words it was given: a name is a
    // person only where exactly one candidate carries it. Two people of one
    // name are not guessed between, and a part of a name is no one: the
    // speaker window asks for those labels.
    for (const QString& label : detectedLabels) {
        // A label listed twice is resolved once.
        if (result.contains(label))
            continue;
        const auto it = labelToName.constFind(label);
        if (it == labelToName.cend())
            continue;
        const QString n = comparisonForm(it.value());
        qsizetype found = -1;
        QSet<QUuid> carriers;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (candidateForms[i] != n)
                continue;
            carriers.insert(candidates[i].id);
            if (found < 0 && !used.contains(candidates[i].id))
                found = i;
        }
        if (carriers.size() == 1 && found >= 0)
            take(label, candidates[found]);
    }
    return result;
}
}
