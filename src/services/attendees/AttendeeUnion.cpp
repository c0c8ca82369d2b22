/*
 * Keeps the first occurrence of each id across both lists, so repeats within one list vanish too:
 * A, B, A with B, C gives A, B, C.
 */
#include "services/attendees/AttendeeUnion.h"

#include <QSet>

namespace AttendeeUnion {

QList<QUuid> merge(const QList<QUuid>& existing, const QList<QUuid>& mapped)
{
    QList<QUuid> out;
    QSet<QUuid> seen;
    for (const QList<QUuid>* list : {&existing, &mapped})
        for (const QUuid& id : *list)
            if (!seen.contains(id)) {
                seen.insert(id);
                out.append(id);
            }
    return out;
}

}
