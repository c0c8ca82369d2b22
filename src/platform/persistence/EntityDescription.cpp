/*
 * Resolves a schema once, when Schema is constructed, and writes the results back into the entity
 * descriptions it was given. The passes run in a fixed order: numbering and initial values, then
 * relationship targets and storage, then link tables, which need both, and last the check on
 * entities loaded on demand. Schema keeps only pointers to the descriptions, so they must outlive
 * it, and a description carries the results of the last Schema built from it.
 */
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/PersistentModel.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

QVariant zeroValue(AttributeType type)
{
    switch (type) {
    case AttributeType::Uuid:
        return QUuid();
    case AttributeType::String:
    case AttributeType::Url:
        return QString(QLatin1String(""));
    case AttributeType::Date:
        // The same reference date the columns count from, so this value is stored as 0.0.
        return QDateTime::fromMSecsSinceEpoch(qint64(978307200000.0), Qt::UTC);
    case AttributeType::Double:
        return 0.0;
    case AttributeType::Int:
        return qint64(0);
    case AttributeType::Bool:
        return false;
    case AttributeType::Data:
        return QByteArray("");
    case AttributeType::StringList:
    case AttributeType::UuidList:
    case AttributeType::Json:
        return QByteArray("[]");
    }
    return {};
}


// Compares names exactly, including case, and returns the first match or -1. The position also
// indexes initialValues.
int EntityDescription::attributeIndex(const QString& n) const
{
    for (size_t i = 0; i < attributes.size(); ++i)
        if (attributes[i].name == n)
            return int(i);
    return -1;
}

int EntityDescription::relationshipIndex(const QString& n) const
{
    for (size_t i = 0; i < relationships.size(); ++i)
        if (relationships[i].name == n)
            return int(i);
    return -1;
}

Schema::Schema(QString version, std::vector<EntityDescription*> entities)
    : version_(std::move(version))
    , entities_(std::move(entities))
{
    for (size_t i = 0; i < entities_.size(); ++i) {
        EntityDescription* e = entities_[i];
        // Checked before anything else, so that no object is made whose flags could not cover all
        // its attributes and relationships.
        if (e->attributes.size() > PersistentModel::maxAttributes || e->relationships.size() > PersistentModel::maxRelationships)
            qFatal("Entity %s has more attributes or relationships than an object keeps flags for", qPrintable(e->name));
        e->index = int(i);
        e->initialValues.clear();
        // Filled in attribute order, so initialValues[i] belongs to attributes[i]. A declared
        // default wins even for an optional attribute.
        for (const AttributeDescription& a : e->attributes)
            e->initialValues.push_back(a.defaultValue.isValid() ? a.defaultValue : (a.optional ? QVariant() : zeroValue(a.type)));
        // An attribute named "id" of another type does not count as the identifier.
        const int id = e->attributeIndex(QStringLiteral("id"));
        e->idAttribute = id >= 0 && e->attributes[size_t(id)].type == AttributeType::Uuid ? id : -1;
    }

    // This pass must finish for every entity before link tables are made: it resets linkTable to
    // -1, which would otherwise wipe the number that an earlier entity had just given to its
    // inverse.
    for (EntityDescription* e : entities_) {
        for (size_t r = 0; r < e->relationships.size(); ++r) {
            RelationshipDescription& rel = e->relationships[r];
            rel.linkTable = -1;
            rel.linkSide = 0;
            rel.targetEntity = indexOf(rel.target);
            Q_ASSERT(rel.targetEntity >= 0);
            EntityDescription* target = entities_[size_t(rel.targetEntity)];
            rel.inverseIndex = rel.inverse.isEmpty() ? -1 : target->relationshipIndex(rel.inverse);
            const RelationshipDescription* inv = rel.inverseIndex >= 0 ? &target->relationships[size_t(rel.inverseIndex)] : nullptr;
            // A to-one relationship has a foreign key in its own table. A to-many with a to-one
            // inverse needs no storage of its own, as the target's rows hold the key. A to-many
            // whose inverse is also to-many, or that has none, needs a link table.
            if (!rel.toMany)
                rel.storage = RelationshipDescription::Storage::ForeignKey;
            else if (inv && !inv->toMany)
                rel.storage = RelationshipDescription::Storage::InverseForeignKey;
            else
                rel.storage = RelationshipDescription::Storage::LinkTable;
        }
    }

    // A many-to-many relation is one link table, named after the side that
    // comes first in the schema: Z_<entity number><relationship>, with one
    // column per side, Z_<entity number><relationship name of that side's inverse>.
    for (EntityDescription* e : entities_) {
        for (size_t r = 0; r < e->relationships.size(); ++r) {
            RelationshipDescription& rel = e->relationships[r];
            // A relationship that already has a table got it from its inverse, handled earlier;
            // skipping it keeps one table per pair.
            if (rel.storage != RelationshipDescription::Storage::LinkTable || rel.linkTable >= 0)
                continue;
            EntityDescription* target = entities_[size_t(rel.targetEntity)];
            LinkTableDescription link;
            // For example, entity number 3 with "tags" to entity number 5, whose inverse is
            // "notes", gives table Z_3TAGS with columns Z_3NOTES and Z_5TAGS. These names come
            // from positions in the schema, so reordering entities renames the tables.
            link.table = QStringLiteral("Z_%1%2").arg(e->entityNumber()).arg(rel.name.toUpper());
            // Column 0 holds this side's Z_PK, column 1 the target's.
            const QString invName = rel.inverseIndex >= 0 ? target->relationships[size_t(rel.inverseIndex)].name : e->name;
            // A one-way relationship has no inverse name, so the entity's own name takes its
            // place.
            link.columns[0] = QStringLiteral("Z_%1%2").arg(e->entityNumber()).arg(invName.toUpper());
            link.columns[1] = QStringLiteral("Z_%1%2").arg(target->entityNumber()).arg(rel.name.toUpper());
            link.entity[0] = e->index;
            link.entity[1] = target->index;
            link.relationship[0] = int(r);
            link.relationship[1] = rel.inverseIndex;
            rel.linkTable = int(linkTables_.size());
            rel.linkSide = 0;
            // The inverse shares the table but reads it from the other column. For a one-way
            // relationship, link.relationship[1] stays -1.
            if (rel.inverseIndex >= 0) {
                RelationshipDescription& inv = target->relationships[size_t(rel.inverseIndex)];
                inv.linkTable = rel.linkTable;
                inv.linkSide = 1;
            }
            linkTables_.push_back(link);
        }
    }

    for (const EntityDescription* e : entities_) {
        for (const RelationshipDescription& rel : e->relationships) {
            const EntityDescription* target = entities_[size_t(rel.targetEntity)];
            // An on-demand entity may not be the target of a foreign key, take part in a link
            // table or own a to-many. What remains allowed is a to-many from a fully loaded entity
            // through the on-demand entity's own foreign key: the owner's side is
            // InverseForeignKey, and the key points at an entity that is loaded.
            const bool heldByFk = rel.storage == RelationshipDescription::Storage::ForeignKey && target->loadedOnDemand;
            const bool inLinkTable = rel.storage == RelationshipDescription::Storage::LinkTable && (e->loadedOnDemand || target->loadedOnDemand);
            const bool ownsList = e->loadedOnDemand && rel.storage != RelationshipDescription::Storage::ForeignKey;
            if (heldByFk || inLinkTable || ownsList)
                qFatal("Entity %s cannot be loaded on demand: %s.%s refers to it in a way only a full load resolves",
                    qPrintable(target->loadedOnDemand ? target->name : e->name), qPrintable(e->name), qPrintable(rel.name));
        }
    }
}

int Schema::indexOf(const QString& entityName) const
{
    for (size_t i = 0; i < entities_.size(); ++i)
        if (entities_[i]->name == entityName)
            return int(i);
    return -1;
}

// One lazy attribute is enough to call for the index. An on-demand entity has none, since its rows
// are not read at start-up.
bool EntityDescription::hasNarrowIndex() const
{
    if (loadedOnDemand)
        return false;
    for (const AttributeDescription& a : attributes)
        if (a.lazy)
            return true;
    return false;
}
