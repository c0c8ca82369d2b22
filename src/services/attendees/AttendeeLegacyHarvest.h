#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Reads the attendee links of the earlier store layout (one transcription per
// person, column ZSTOREDPARTICIPANT.Z7ATTENDEES) with plain SQL, before the
// container adapts the file and drops that column.
namespace AttendeeLegacyHarvest {

struct Paar {
    QUuid transkript;
    QUuid person;
    bool operator==(const Paar&) const = default;
};

// JSON array of {"transkript": UUID, "person": UUID} (upper-case UUID text).
QByteArray encode(const QList<Paar>& pairs);
// nullopt when the data is not such an array.
std::optional<QList<Paar>> decode(const QByteArray& data);

// Folds a copied write-ahead log into the copy's main file.
bool konsolidiereKopie(const QString& storePfad);
// -1 when the file cannot be read.
qint64 zaehleTranskripte(const QString& storePfad);
// -1 when the file has no legacy column.
qint64 zaehlePaare(const QString& storePfad);
QList<Paar> lesePaare(const QString& storePfad);
}
