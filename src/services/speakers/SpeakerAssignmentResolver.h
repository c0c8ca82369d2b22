#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVector>

// Turns the transcription service's guess "label -> spoken name" into an
// assignment of labels to stored people: each label gets at most one person
// and each person at most one label. Pure; touches no record and no setting.
namespace SpeakerAssignmentResolver {

struct Candidate {
    QUuid id;
    QString name;
};

// Exact matches (after folding case and diacritics and trimming) are made for
// every label before any containment match, so a later label's exact match is
// never taken away by an earlier label's looser one. Among competitors the
// first label in detectedLabels and the first candidate in candidates win.
QHash<QString, QUuid> resolve(const QStringList& detectedLabels,
                             const QHash<QString, QString>& labelToName,
                             const QVector<Candidate>& candidates);

// The form in which both sides' names are compared.
QString comparisonForm(const QString& name);
}
