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

    for (const QString& label : detectedLabels) {
        // A label listed twice is resolved once; a second pass over it would
        // use up another person for nothing.
        if (result.contains(label))
            continue;
        const auto it = labelToName.constFind(label);
        if (it == labelToName.cend())
            continue;
        const QString n = comparisonForm(it.value());
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (used.contains(candidates[i].id))
                continue;
            if (candidateForms[i] == n) {
                take(label, candidates[i]);
                break;
            }
        }
    }

    for (const QString& label : detectedLabels) {
        if (result.contains(label))
            continue;
        const auto it = labelToName.constFind(label);
        if (it == labelToName.cend())
            continue;
        const QString n = comparisonForm(it.value());
        // An empty form would be "contained" in every name; it only ever
        // matches an equally empty name, and that was settled above.
        if (n.isEmpty())
            continue;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (used.contains(candidates[i].id))
                continue;
            const QString& c = candidateForms[i];
            if (c.isEmpty())
                continue;
            if (n.contains(c) || c.contains(n)) {
                take(label, candidates[i]);
                break;
            }
        }
    }
    return result;
}
}
