#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

class StoredParticipant;

// How a person is named in a list that may hold another person of the same
// name: beside the name what tells the two apart, their company, else their
// e-mail, else their role. A name nobody else in the list carries stands alone.
namespace PersonNames {
// For each person of the list whose name another person there carries too:
// the first of company, e-mail and role that no other of that name shares.
// People of one name that nothing stored tells apart are numbered "#1",
// "#2", … in the order they were added; one alone of them gets no entry.
QHash<QUuid, QString> marks(const QList<StoredParticipant*>& listed);
QString mark(const StoredParticipant& person, const QList<StoredParticipant*>& listed);
// The name, followed by " · " and the mark when there is one.
QString withMark(const QString& name, const QString& mark);
QString shown(const StoredParticipant& person, const QList<StoredParticipant*>& listed);
}
