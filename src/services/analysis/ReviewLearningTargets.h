#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Which one of a meeting's companies learns a name or term: the one that
// already knows it (a key term, its own name or a member's name), else a
// fixed order, so the same input always picks the same company.
namespace ReviewLearningTargets {

struct CompanyCandidate {
    QUuid id;
    QString name;
    QStringList vocabulary;
    QStringList mitgliedsNamen;
};

struct Auswahl {
    QUuid id;
    bool eindeutig = false;
};

// None only for an empty list.
std::optional<Auswahl> zielFirma(const QString& text, const QList<CompanyCandidate>& kandidaten);
}
