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

// A label gets the one candidate whose name equals the spoken name (after
// folding case and diacritics and trimming); a name that two candidates carry,
// or that is only part of a candidate's name, leaves the label open. Of two
// labels naming one person the first in detectedLabels wins.
QHash<QString, QUuid> resolve(const QStringList& detectedLabels,
                             const QHash<QString, QString>& labelToName,
                             const QVector<Candidate>& candidates);

// The form in which both sides' names are compared.
QString comparisonForm(const QString& name);
}
