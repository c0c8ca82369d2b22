#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class PersistentModel;

// How an attribute is kept in memory and in its column:
//   Uuid: QUuid / 16-byte blob; String, Url: QString / text; Date: QDateTime
//   (UTC) / REAL seconds since 2001-01-01; Double; Int: qint64; Bool;
//   Data, StringList, UuidList, Json: QByteArray / blob (lists as JSON arrays).
enum class AttributeType { Uuid, String, Url, Date, Double, Int, Bool, Data, StringList, UuidList, Json };

// The value of a non-optional attribute without a schema default when nothing
// was stored: empty text, zero, false, an empty list, the reference date.
QVariant zeroValue(AttributeType type);

struct AttributeDescription {
    AttributeDescription(QString name_, AttributeType type_, bool optional_ = false, QVariant defaultValue_ = {}, bool lazy_ = false)
        : name(std::move(name_))
        , type(type_)
        , optional(optional_)
        , defaultValue(std::move(defaultValue_))
        , lazy(lazy_)
    {
    }

    QString name;
    AttributeType type = AttributeType::String;
    bool optional = false;
    // The schema default; invalid when the attribute declares none.
    QVariant defaultValue;
    // Large values are read from the file on first access only.
    bool lazy = false;

    QString column() const { return QLatin1Char('Z') + name.toUpper(); }
};

enum class DeleteRule { Nullify, Cascade };

struct RelationshipDescription {
    RelationshipDescription(QString name_, QString target_, bool toMany_, QString inverse_ = {}, DeleteRule deleteRule_ = DeleteRule::Nullify)
        : name(std::move(name_))
        , target(std::move(target_))
        , toMany(toMany_)
        , inverse(std::move(inverse_))
        , deleteRule(deleteRule_)
    {
    }

    QString name;
    QString target;
    bool toMany = false;
    QString inverse; // empty: one-way
    DeleteRule deleteRule = DeleteRule::Nullify;

    // Filled in by Schema.
    enum class Storage { ForeignKey, InverseForeignKey, LinkTable };
    Storage storage = Storage::ForeignKey;
    int targetEntity = -1;
    int inverseIndex = -1;
    int linkTable = -1;
    int linkSide = 0; // the link-table column that holds this side's Z_PK

    QString column() const { return QLatin1Char('Z') + name.toUpper(); }
};

struct EntityDescription {
    QString name;
    std::vector<AttributeDescription> attributes;
    std::vector<RelationshipDescription> relationships;
    std::function<std::shared_ptr<PersistentModel>()> materialize;
    // Rows are read when first asked for, not when the store opens: a list of
    // an object that holds them (to-many through their foreign key) is read on
    // first access, and a fetch of the entity reads the rest. Only an entity
    // whose relationships are all to-one foreign keys and that no other
    // entity's foreign key or link table refers to can be loaded so.
    bool loadedOnDemand = false;
    // A large table of this entity may be read after the store opened, the
    // whole of it at once: on the first access to its objects, to a list that
    // holds them or to an object whose foreign key names one of them, or when
    // the context is asked to (once the first window shows). Its foreign keys
    // must name entities read at opening.
    bool readAfterOpening = false;
    // Text derived from these attributes is kept beside the rows by the store,
    // by triggers, so it changes in the same transaction as every write:
    // Z<ENTITY>SEARCH, a substring index over their search forms (one column
    // each, named as the attribute's), and Z<ENTITY>TEXTINFO with, per row,
    // ZWORDS (the words of countedAttribute) and ZMARKS (1 when a search form
    // holds a combining mark). A store without them gets them empty when it
    // opens and filled afterwards, in batches (ModelContainer::continueTextIndex).
    std::vector<QString> searchedAttributes;
    QString countedAttribute;

    // Filled in by Schema: position in the schema (0-based); Z_ENT is index + 1.
    int index = -1;
    // Every attribute's value before anything is stored: its default, nothing
    // for an optional one, else the zero value. Made once, copied per object.
    std::vector<QVariant> initialValues;
    // The attribute "id" of UUID type that the context indexes; -1 when none.
    int idAttribute = -1;

    QString table() const { return QLatin1Char('Z') + name.toUpper(); }
    QString searchTable() const { return table() + QStringLiteral("SEARCH"); }
    QString textInfoTable() const { return table() + QStringLiteral("TEXTINFO"); }
    // The covering index of the columns start-up reads, for an entity whose
    // large columns would otherwise put each row's head on a page of its own.
    QString narrowIndex() const { return table() + QStringLiteral("_NARROW"); }
    bool hasNarrowIndex() const;
    int entityNumber() const { return index + 1; }
    int attributeIndex(const QString& name) const;
    int relationshipIndex(const QString& name) const;
};

struct LinkTableDescription {
    QString table;
    QString columns[2];
    int entity[2] = {-1, -1};
    int relationship[2] = {-1, -1};
};

// The ordered list of entities of one store. Resolves relationship targets,
// inverses and the storage of every relationship once.
class Schema {
public:
    Schema(QString version, std::vector<EntityDescription*> entities);

    const QString& version() const { return version_; }
    const std::vector<EntityDescription*>& entities() const { return entities_; }
    const std::vector<LinkTableDescription>& linkTables() const { return linkTables_; }
    int indexOf(const QString& entityName) const;

private:
    QString version_;
    std::vector<EntityDescription*> entities_;
    std::vector<LinkTableDescription> linkTables_;
};
