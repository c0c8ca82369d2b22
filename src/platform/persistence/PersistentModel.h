#pragma once

#include "platform/persistence/EntityDescription.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <bit>
#include <bitset>
#include <memory>
#include <vector>

class ModelContext;

// Base of every stored entity. Objects are shared: the context's identity map
// holds one per row, relationships hold plain pointers that the graph keeps
// consistent with their inverses. Deleting an object detaches it from every
// relationship and from queries, but it stays valid for whoever still holds it;
// changes to a deleted object are ignored with a warning. An object that is in
// no context is owned by whoever holds it; when it is destroyed it leaves every
// relationship, so no pointer to it remains.
class PersistentModel : public QObject, public std::enable_shared_from_this<PersistentModel> {
    Q_OBJECT
public:
    ~PersistentModel() override;

    const EntityDescription& entity() const { return *entity_; }
    ModelContext* modelContext() const { return context_; }
    qint64 primaryKey() const { return pk_; }
    bool isDeleted() const { return deleted_; }
    // Whether the object has a row in the file (it was loaded or saved).
    bool isPersisted() const { return persisted_; }
    bool hasChanges() const;

    // Whether a to-many relationship was ever given a list (absent vs. empty).
    bool isRelationshipSet(int relationship) const { return toManySet_[size_t(relationship)]; }
    // Whether the store could not give this link whole (its read failed part
    // way): the list or link holds less than the file does, and is neither
    // shown nor counted as if it were all. A whole list or link set since
    // counts as read.
    bool isRelationshipUnreadable(int relationship) const { return linkUnreadable_[size_t(relationship)]; }
    // Whether a to-many list still waits for the rows read beside the window:
    // until they are read it holds what is in memory, and is neither shown
    // nor counted as if it were all (ModelContext::waitingRowsRead says when).
    bool isRelationshipWaiting(int relationship) const;

    // Bounds of the per-object flag sets; a schema beyond them is refused.
    static constexpr size_t maxAttributes = 64; // the bits of one word
    static constexpr size_t maxRelationships = 16;

    // A list attribute's stored value (a JSON array) as its texts; for
    // readers of the file that make no objects.
    static QStringList storedStrings(const QByteArray& stored);

    template <class T>
    std::shared_ptr<T> sharedAs() { return std::static_pointer_cast<T>(shared_from_this()); }

signals:
    // Any stored property or relationship of this object changed.
    void changed();

protected:
    explicit PersistentModel(const EntityDescription& entity);

    QVariant value(int attribute) const;
    void setValue(int attribute, const QVariant& value);
    // Whether the store could not give this value when it was read (it is
    // read now if it was not yet): value() then answers the initial value,
    // which must not be taken for the stored one. A value set since counts
    // as read.
    bool isUnreadable(int attribute) const;
    // Called after setValue stored a different value, before anyone is told.
    virtual void valueDidChange(int attribute) { Q_UNUSED(attribute) }

    QString stringValue(int attribute) const { return value(attribute).toString(); }
    std::optional<QString> optionalString(int attribute) const;
    void setOptionalString(int attribute, const std::optional<QString>& v);
    QDateTime dateValue(int attribute) const { return value(attribute).toDateTime(); }
    std::optional<QDateTime> optionalDate(int attribute) const;
    void setOptionalDate(int attribute, const std::optional<QDateTime>& v);
    std::optional<QByteArray> optionalData(int attribute) const;
    void setOptionalData(int attribute, const std::optional<QByteArray>& v);
    std::optional<qint64> optionalInt(int attribute) const;
    void setOptionalInt(int attribute, const std::optional<qint64>& v);
    QStringList stringListValue(int attribute) const;
    void setStringListValue(int attribute, const QStringList& v);
    std::optional<QStringList> optionalStringList(int attribute) const;
    void setOptionalStringList(int attribute, const std::optional<QStringList>& v);
    QList<QUuid> uuidListValue(int attribute) const;
    void setUuidListValue(int attribute, const QList<QUuid>& v);

    PersistentModel* toOne(int relationship) const { return toOne_[size_t(relationship)]; }
    void setToOne(int relationship, PersistentModel* target);
    const std::vector<PersistentModel*>& toMany(int relationship) const
    {
        completeToMany(relationship);
        return toMany_[size_t(relationship)];
    }
    // Replaces the whole list (duplicates dropped, order kept), keeping inverses in step.
    void setToMany(int relationship, const std::vector<PersistentModel*>& targets);
    void addToMany(int relationship, PersistentModel* target);
    void removeFromToMany(int relationship, PersistentModel* target);

    template <class T>
    QList<T*> toManyAs(int relationship) const
    {
        QList<T*> out;
        const auto& l = toMany(relationship);
        out.reserve(qsizetype(l.size()));
        for (PersistentModel* m : l)
            out.append(static_cast<T*>(m));
        return out;
    }
    template <class T>
    void setToManyFrom(int relationship, const QList<T*>& targets)
    {
        std::vector<PersistentModel*> v;
        v.reserve(size_t(targets.size()));
        for (T* t : targets)
            v.push_back(t);
        setToMany(relationship, v);
    }

private:
    friend class ModelContext;

    bool refuseChangeIfDeleted(const char* what) const;
    // Reads a to-many list whose objects are loaded on demand, once.
    void completeToMany(int relationship) const
    {
        if (toManyUnread_[size_t(relationship)])
            readToMany(relationship);
    }
    void readToMany(int relationship) const;
    void markAttributeDirty(int attribute);
    void markRelationshipDirty(int relationship);
    void noteChanged();

    // Graph primitives without inverse maintenance.
    void rawAdd(int relationship, PersistentModel* target);
    void rawRemove(int relationship, PersistentModel* target);
    // Adds/removes one link on both sides.
    static void link(PersistentModel* a, int relationship, PersistentModel* b);
    static void unlink(PersistentModel* a, int relationship, PersistentModel* b);
    void adoptIntoContextOf(PersistentModel* other);

    const EntityDescription* entity_;
    ModelContext* context_ = nullptr;
    qint64 pk_ = 0;
    bool deleted_ = false;
    bool persisted_ = false;
    bool queuedForSave_ = false;
    // Only values that differ from the entity's initial ones are kept, packed
    // in attribute order: most optional attributes of a loaded library row are
    // empty, and a slot per attribute was most of an object's memory.
    const QVariant& slot(size_t attribute) const
    {
        return (stored_ >> attribute) & 1u ? packed_[rankOf(attribute)] : entity_->initialValues[attribute];
    }
    void putSlot(size_t attribute, QVariant value);
    size_t rankOf(size_t attribute) const { return size_t(std::popcount(stored_ & ((quint64(1) << attribute) - 1))); }
    // Replaces every kept value at once: values[k] is the value of attribute
    // attributes[k]; those equal to their initial value are left out.
    void adoptSlots(const std::vector<int>& attributes, std::vector<QVariant>& values);

    quint64 stored_ = 0;
    std::unique_ptr<QVariant[]> packed_;
    // Flags live in the object itself: a library holds hundreds of thousands
    // of objects, and a heap block per flag list added up.
    std::bitset<maxAttributes> loaded_;
    std::bitset<maxAttributes> unreadable_;
    std::bitset<maxAttributes> attributeDirty_;
    std::vector<PersistentModel*> toOne_;
    std::vector<std::vector<PersistentModel*>> toMany_;
    std::bitset<maxRelationships> toManySet_;
    std::bitset<maxRelationships> relationshipDirty_;
    // To-many lists of objects loaded on demand that were not read yet. Until
    // then such a list holds only the objects already in memory.
    std::bitset<maxRelationships> toManyUnread_;
    // Links a failed read left short; see isRelationshipUnreadable.
    std::bitset<maxRelationships> linkUnreadable_;
    // One-way to-one links that point at this object, so they can be cleared
    // when it is deleted or destroyed.
    std::vector<std::pair<PersistentModel*, int>> incoming_;
};
