#pragma once

#include <QList>
#include <QUuid>

// The ordered union of two lists of person identities, existing ones first.
namespace AttendeeUnion {
QList<QUuid> merge(const QList<QUuid>& existing, const QList<QUuid>& mapped);
}
