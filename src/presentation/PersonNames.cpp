#include "presentation/PersonNames.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"

#include <QSet>

namespace PersonNames {

namespace {
QString nameForm(const QString& name) { return TextRules::trimWhitespaceAndNewlines(TextRules::fold(name)); }

QString companyOf(const StoredParticipant& p)
{
    const Customer* c = p.customer();
    return c ? TextRules::trimWhitespaceAndNewlines(c->name()) : QString();
}

QString emailOf(const StoredParticipant& p) { return TextRules::trimWhitespaceAndNewlines(p.email().value_or(QString())); }
}

QHash<QUuid, QString> marks(const QList<StoredParticipant*>& listed)
{
    QHash<QString, QList<StoredParticipant*>> byName;
    for (StoredParticipant* p : listed) {
        QList<StoredParticipant*>& group = byName[nameForm(p->name())];
        if (!group.contains(p))
            group.append(p);
    }
    QHash<QUuid, QString> out;
    for (const QList<StoredParticipant*>& group : std::as_const(byName)) {
        if (group.size() < 2)
            continue;
        QHash<QString, int> perCompany;
        for (const StoredParticipant* p : group)
            ++perCompany[companyOf(*p)];
        for (const StoredParticipant* p : group) {
            const QString company = companyOf(*p);
            // The company tells this one apart when no other of the name shares it.
            const QString m = !company.isEmpty() && perCompany.value(company) == 1 ? company : emailOf(*p);
            if (!m.isEmpty())
                out.insert(p->id(), m);
        }
    }
    return out;
}

QString mark(const StoredParticipant& person, const QList<StoredParticipant*>& listed)
{
    QList<StoredParticipant*> same;
    const QString name = nameForm(person.name());
    for (StoredParticipant* p : listed)
        if (nameForm(p->name()) == name)
            same.append(p);
    if (!same.contains(const_cast<StoredParticipant*>(&person)))
        same.append(const_cast<StoredParticipant*>(&person));
    return marks(same).value(person.id());
}

QString withMark(const QString& name, const QString& mark)
{
    return mark.isEmpty() ? name : name + QStringLiteral(" · ") + mark;
}

QString shown(const StoredParticipant& person, const QList<StoredParticipant*>& listed)
{
    return withMark(person.name(), mark(person, listed));
}

}
