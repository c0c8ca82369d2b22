/*
 * Holds one stored object's attribute values and its links to other objects, and tells the context
 * it belongs to when they change. Values that match the entity's initial ones need no slot; the
 * others lie packed in attribute order, and a word of bits says which attributes have one. A typed
 * setter ends in setValue(), which stores the value, marks it dirty, queues the object for saving
 * and then signals. Link setters first bring both objects into one context and then go through
 * link() and unlink(), which change both ends of a relationship. Large values and to-many lists
 * may be read from the store only when first asked for.
 */
#include "platform/persistence/PersistentModel.h"

#include "platform/persistence/ModelContext.h"
#include "platform/AppLogger.h"
#include "core/TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

static constexpr auto kLogSource = "Halvora/ModelContext";

namespace {
// The types are compared before the values because QVariant's own comparison converts between
// number types: an integer 1 and a double 1.0 would pass as equal and the change would be dropped.
// Two invalid values count as equal, an invalid and a valid one do not, so "absent" stays distinct
// from "present but empty".
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.typeId() != b.typeId())
        return false;
    return a == b;
}

// The list becomes compact JSON, so the texts a and b are stored as ["a","b"]. An empty list is
// stored as [], which is a valid value and not an absent one.
QByteArray encodeStrings(const QStringList& list)
{
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

// Bytes that are not a JSON array give an empty list and no error. An element that is not a text
// becomes an empty string, so the others keep their positions.
QStringList decodeStrings(const QByteArray& data)
{
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    for (const QJsonValue& v : doc.array())
        out.append(v.toString());
    return out;
}
}

QStringList PersistentModel::storedStrings(const QByteArray& stored) { return decodeStrings(stored); }

PersistentModel::PersistentModel(const EntityDescription& entity)
    : entity_(&entity)
{
    const size_t nr = entity.relationships.size();
    if (entity.initialValues.size() != entity.attributes.size()) {
        // An entity that no schema has taken in yet has no initial values to
        // fall back on: the object keeps every value itself.
        const size_t n = entity.attributes.size();
        packed_.reset(n ? new QVariant[n] : nullptr);
        for (size_t i = 0; i < n; ++i) {
            const AttributeDescription& a = entity.attributes[i];
            // A declared default wins. Without one an optional attribute starts absent, and a
            // required one starts with the zero value of its type.
            packed_[i] = a.defaultValue.isValid() ? a.defaultValue : (a.optional ? QVariant() : zeroValue(a.type));
        }
        // Shifting a 64-bit word by 64 is undefined, so the full set is written out on its own.
        // Three attributes give (1 << 3) - 1, the bits 111.
        stored_ = n == maxAttributes ? ~quint64(0) : (quint64(1) << n) - 1;
    }
    // A new object has nothing to fetch, so value() must not ask the store for any attribute.
    loaded_.set();
    toOne_.assign(nr, nullptr);
    toMany_.resize(nr);
}

// An attribute that has a slot is overwritten in place; otherwise the array grows by one and the
// later slots move up. With attributes 1 and 3 stored (bits 1010), attribute 2 has rank 1: slot 0
// stays, the new value takes slot 1 and attribute 3 moves to slot 2, leaving bits 1110. A value
// set back to its initial one still keeps its slot here.
void PersistentModel::putSlot(size_t attribute, QVariant value)
{
    const size_t rank = rankOf(attribute);
    if ((stored_ >> attribute) & 1u) {
        packed_[rank] = std::move(value);
        return;
    }
    const size_t n = size_t(std::popcount(stored_));
    std::unique_ptr<QVariant[]> grown(new QVariant[n + 1]);
    for (size_t i = 0; i < rank; ++i)
        grown[i] = std::move(packed_[i]);
    grown[rank] = std::move(value);
    for (size_t i = rank; i < n; ++i)
        grown[i + 1] = std::move(packed_[i]);
    packed_ = std::move(grown);
    stored_ |= quint64(1) << attribute;
}

// Works in two passes: the first finds which values differ from their initial ones, so that the
// array can be allocated at its exact size, and the second moves them in. The kept entries of
// values are moved from and must not be used afterwards. Attributes that are not listed lose their
// slot and read as their initial value.
void PersistentModel::adoptSlots(const std::vector<int>& attributes, std::vector<QVariant>& values)
{
    quint64 keep = 0;
    for (size_t k = 0; k < attributes.size(); ++k)
        if (!sameValue(values[k], entity_->initialValues[size_t(attributes[k])]))
            keep |= quint64(1) << attributes[k];
    stored_ = keep;
    packed_.reset(keep ? new QVariant[size_t(std::popcount(keep))] : nullptr);
    // The attributes come in ascending order, so the kept ones fill the slots in order.
    size_t next = 0;
    for (size_t k = 0; k < attributes.size(); ++k)
        if ((keep >> attributes[k]) & 1u)
            packed_[next++] = std::move(values[k]);
}

// Works on the other objects' fields directly. link() and unlink() would mark this object dirty
// and queue it with its context while it is being destroyed.
PersistentModel::~PersistentModel()
{
    for (size_t r = 0; r < toOne_.size(); ++r) {
        const RelationshipDescription& rel = entity_->relationships[r];
        const int inv = rel.inverseIndex;
        auto detachFrom = [&](PersistentModel* t) {
            // Without an inverse, the target knows of a to-one link only through incoming_, so the
            // entry for this object and relationship is taken out there.
            if (inv < 0) {
                auto& in = t->incoming_;
                in.erase(std::remove(in.begin(), in.end(), std::make_pair(this, int(r))), in.end());
            } else if (t->entity_->relationships[size_t(inv)].toMany) {
                t->rawRemove(inv, this);
            } else if (t->toOne_[size_t(inv)] == this) {
                t->toOne_[size_t(inv)] = nullptr;
            }
        };
        if (toOne_[r])
            detachFrom(toOne_[r]);
        for (PersistentModel* t : toMany_[r])
            detachFrom(t);
    }
    // The sources of one-way links are still alive and would keep a pointer to freed memory. The
    // comparison spares a link that has since been pointed elsewhere.
    for (const auto& [source, r] : incoming_)
        if (source->toOne_[size_t(r)] == this)
            source->toOne_[size_t(r)] = nullptr;
}

// An object without a row counts as changed even if no flag is set, since it still has to be
// inserted.
bool PersistentModel::hasChanges() const
{
    return !persisted_ || attributeDirty_.any() || relationshipDirty_.any();
}

// Returns true when the caller must stop. Setters ask this before touching any state, so a refused
// change leaves no dirty flag and sends no signal.
bool PersistentModel::refuseChangeIfDeleted(const char* what) const
{
    if (!deleted_)
        return false;
    AppLogger::shared().warning(QStringLiteral("Ignored change of %1 on deleted %2").arg(QLatin1String(what), entity_->name),
        kLogSource);
    return true;
}

QVariant PersistentModel::value(int attribute) const
{
    const size_t a = size_t(attribute);
    if (!loaded_[a]) {
        // Filling the cache does not change what the object means to its reader, so value() stays
        // const and casts here. Without a context there is nobody to ask, and the initial value is
        // taken as loaded.
        auto* self = const_cast<PersistentModel*>(this);
        if (context_) {
            std::optional<QVariant> v = context_->loadLazyValue(*this, attribute);
            // Asked again next time: the store reported why it had none. The
            // initial value stands in, but the object remembers that it is
            // not the stored one.
            self->unreadable_[a] = !v;
            if (!v)
                return entity_->initialValues[a];
            if (!sameValue(*v, entity_->initialValues[a]))
                self->putSlot(a, std::move(*v));
        }
        self->loaded_[a] = true;
    }
    return slot(a);
}

void PersistentModel::setValue(int attribute, const QVariant& v)
{
    const size_t a = size_t(attribute);
    if (refuseChangeIfDeleted(entity_->attributes[a].name.toUtf8().constData()))
        return;
    // The shortcut holds only for a loaded value. For one not read yet, slot() shows the initial
    // value, and comparing with that would drop a change that sets a stored value back to its
    // initial one.
    if (loaded_[a] && sameValue(slot(a), v))
        return;
    const QVariant old = slot(a);
    putSlot(a, v);
    loaded_[a] = true;
    unreadable_[a] = false;
    // The context finds objects by id. The entry under the old id has to go, and indexId() gets
    // only the object, so the new id must already be in its slot.
    if (context_ && attribute == entity_->idAttribute) {
        context_->unindexId(this, old.toUuid());
        context_->indexId(this);
    }
    valueDidChange(attribute);
    markAttributeDirty(attribute);
    noteChanged();
}

// A value not read yet is read first, because only that shows whether it can be. Once a read has
// failed this answers from the flag without another attempt; value() itself does try again.
bool PersistentModel::isUnreadable(int attribute) const
{
    const size_t a = size_t(attribute);
    if (!unreadable_[a] && !loaded_[a])
        value(attribute);
    return unreadable_[a];
}

// This accessor and the ones below map an absent value to an invalid QVariant and back. An empty
// text is valid and comes back as present.
std::optional<QString> PersistentModel::optionalString(int attribute) const
{
    const QVariant v = value(attribute);
    return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
}

void PersistentModel::setOptionalString(int attribute, const std::optional<QString>& v)
{
    setValue(attribute, v ? QVariant(*v) : QVariant());
}

std::optional<QDateTime> PersistentModel::optionalDate(int attribute) const
{
    const QVariant v = value(attribute);
    return v.isValid() ? std::optional<QDateTime>(v.toDateTime()) : std::nullopt;
}

void PersistentModel::setOptionalDate(int attribute, const std::optional<QDateTime>& v)
{
    // The date is stored in UTC whatever zone the caller used: 12:00 at UTC+2 is kept as 10:00.
    setValue(attribute, v ? QVariant(v->toUTC()) : QVariant());
}

std::optional<QByteArray> PersistentModel::optionalData(int attribute) const
{
    const QVariant v = value(attribute);
    return v.isValid() ? std::optional<QByteArray>(v.toByteArray()) : std::nullopt;
}

void PersistentModel::setOptionalData(int attribute, const std::optional<QByteArray>& v)
{
    setValue(attribute, v ? QVariant(*v) : QVariant());
}

std::optional<qint64> PersistentModel::optionalInt(int attribute) const
{
    const QVariant v = value(attribute);
    return v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

void PersistentModel::setOptionalInt(int attribute, const std::optional<qint64>& v)
{
    setValue(attribute, v ? QVariant(*v) : QVariant());
}

// An absent list reads as an empty one here; optionalStringList() tells the two apart.
QStringList PersistentModel::stringListValue(int attribute) const { return decodeStrings(value(attribute).toByteArray()); }

void PersistentModel::setStringListValue(int attribute, const QStringList& v) { setValue(attribute, encodeStrings(v)); }

std::optional<QStringList> PersistentModel::optionalStringList(int attribute) const
{
    const QVariant v = value(attribute);
    return v.isValid() ? std::optional<QStringList>(decodeStrings(v.toByteArray())) : std::nullopt;
}

void PersistentModel::setOptionalStringList(int attribute, const std::optional<QStringList>& v)
{
    setValue(attribute, v ? QVariant(encodeStrings(*v)) : QVariant());
}

// A text that is no UUID becomes a null QUuid and is not left out, so the result is as long as the
// stored list.
QList<QUuid> PersistentModel::uuidListValue(int attribute) const
{
    QList<QUuid> out;
    for (const QString& s : decodeStrings(value(attribute).toByteArray()))
        out.append(QUuid::fromString(s));
    return out;
}

void PersistentModel::setUuidListValue(int attribute, const QList<QUuid>& v)
{
    QStringList s;
    for (const QUuid& u : v)
        s.append(TextRules::uuidString(u));
    setValue(attribute, encodeStrings(s));
}

void PersistentModel::markAttributeDirty(int attribute)
{
    attributeDirty_[size_t(attribute)] = true;
    if (context_)
        context_->enqueueForSave(this);
}

void PersistentModel::markRelationshipDirty(int relationship)
{
    relationshipDirty_[size_t(relationship)] = true;
    if (context_)
        context_->enqueueForSave(this);
}

// The context hears of the change before changed() is emitted, so a listener that turns to the
// context finds it already informed.
void PersistentModel::noteChanged()
{
    if (context_)
        context_->noteObjectChanged(this);
    emit changed();
}

bool PersistentModel::isRelationshipWaiting(int relationship) const
{
    if (!context_ || !entity_->relationships[size_t(relationship)].toMany || !context_->readsBesideWindow())
        return false;
    // Asking may itself start the read: the list is completed if that is possible now, and the
    // flag that remains says whether it still waits.
    completeToMany(relationship);
    return toManyUnread_[size_t(relationship)];
}

void PersistentModel::readToMany(int relationship) const
{
    auto* self = const_cast<PersistentModel*>(this);
    if (context_)
        context_->readToMany(self, relationship);
    else
        self->toManyUnread_[size_t(relationship)] = false;
}

// Marks the list as given even if the target is already in it. The search keeps each object in the
// list once.
void PersistentModel::rawAdd(int relationship, PersistentModel* target)
{
    auto& l = toMany_[size_t(relationship)];
    toManySet_[size_t(relationship)] = true;
    if (std::find(l.begin(), l.end(), target) == l.end())
        l.push_back(target);
}

// Leaves toManySet_ alone, so a list emptied by removals stays an empty list and does not become
// an absent one.
void PersistentModel::rawRemove(int relationship, PersistentModel* target)
{
    auto& l = toMany_[size_t(relationship)];
    l.erase(std::remove(l.begin(), l.end(), target), l.end());
}

// An object outside any context joins that of its new partner. shared_from_this() throws for an
// object that no shared_ptr holds, hence the check for an expired weak pointer.
void PersistentModel::adoptIntoContextOf(PersistentModel* other)
{
    if (!context_ && other && other->context_ && !weak_from_this().expired())
        other->context_->insert(shared_from_this());
}

void PersistentModel::link(PersistentModel* a, int r, PersistentModel* b)
{
    const RelationshipDescription& rel = a->entity_->relationships[size_t(r)];
    if (!rel.toMany) {
        PersistentModel* old = a->toOne_[size_t(r)];
        if (old == b)
            return;
        // Goes through unlink() so that the former target loses its back link too.
        if (old)
            unlink(a, r, old);
        a->toOne_[size_t(r)] = b;
        a->markRelationshipDirty(r);
        // A one-way link leaves no trace in the target's own relationships; this entry lets the
        // target clear it later.
        if (b && rel.inverseIndex < 0)
            b->incoming_.emplace_back(a, r);
        if (b && rel.inverseIndex >= 0) {
            const int inv = rel.inverseIndex;
            if (b->entity_->relationships[size_t(inv)].toMany) {
                b->rawAdd(inv, a);
                b->markRelationshipDirty(inv);
            } else {
                // In a one-to-one link the target may already belong to another object, which has
                // to let go. If a1 pairs with b1 and a2 with b2, linking a1 to b2 first parts a1
                // from b1, then clears a2's link, then joins a1 and b2. The index r fits bOld as
                // well, since b's inverse points at objects that hold this relationship.
                PersistentModel* bOld = b->toOne_[size_t(inv)];
                if (bOld && bOld != a) {
                    bOld->toOne_[size_t(r)] = nullptr;
                    bOld->markRelationshipDirty(r);
                    bOld->noteChanged();
                }
                b->toOne_[size_t(inv)] = a;
                b->markRelationshipDirty(inv);
            }
            b->noteChanged();
        }
        a->noteChanged();
        return;
    }

    // An unread list holds only what is in memory. Searching it before it is complete would take a
    // link that is already in the file for a new one.
    a->completeToMany(r);
    auto& list = a->toMany_[size_t(r)];
    if (std::find(list.begin(), list.end(), b) != list.end())
        return;
    a->rawAdd(r, b);
    a->markRelationshipDirty(r);
    // The dirty flag does not say which pairs changed, so a link kept in its own table is reported
    // to the context pair by pair; true stands for added.
    if (rel.storage == RelationshipDescription::Storage::LinkTable && a->context_)
        a->context_->noteLinkChange(a, r, b, true);
    if (rel.inverseIndex >= 0) {
        const int inv = rel.inverseIndex;
        if (!b->entity_->relationships[size_t(inv)].toMany) {
            // Here b can be in one list only, so it is taken out of its former owner's list before
            // it points to a.
            PersistentModel* old = b->toOne_[size_t(inv)];
            if (old != a) {
                if (old) {
                    old->rawRemove(r, b);
                    old->noteChanged();
                }
                b->toOne_[size_t(inv)] = a;
                b->markRelationshipDirty(inv);
            }
        } else {
            b->rawAdd(inv, a);
            b->markRelationshipDirty(inv);
        }
        b->noteChanged();
    }
    a->noteChanged();
}

// Does nothing if the two are not linked, so callers need not check first. Otherwise it clears a's
// side, then b's, and signals last.
void PersistentModel::unlink(PersistentModel* a, int r, PersistentModel* b)
{
    const RelationshipDescription& rel = a->entity_->relationships[size_t(r)];
    const int inv = rel.inverseIndex;
    if (!rel.toMany) {
        if (a->toOne_[size_t(r)] != b || !b)
            return;
        a->toOne_[size_t(r)] = nullptr;
        a->markRelationshipDirty(r);
        if (inv < 0) {
            auto& in = b->incoming_;
            // A stale entry would outlive a, because a's destructor looks only at the targets it
            // still points to, and b would later follow a dangling pointer.
            in.erase(std::remove(in.begin(), in.end(), std::make_pair(a, r)), in.end());
        }
    } else {
        a->completeToMany(r);
        auto& list = a->toMany_[size_t(r)];
        if (std::find(list.begin(), list.end(), b) == list.end())
            return;
        a->rawRemove(r, b);
        a->markRelationshipDirty(r);
        if (rel.storage == RelationshipDescription::Storage::LinkTable && a->context_)
            a->context_->noteLinkChange(a, r, b, false);
    }
    if (inv >= 0) {
        if (b->entity_->relationships[size_t(inv)].toMany) {
            b->rawRemove(inv, a);
            b->markRelationshipDirty(inv);
        } else if (b->toOne_[size_t(inv)] == a) {
            b->toOne_[size_t(inv)] = nullptr;
            b->markRelationshipDirty(inv);
        }
        b->noteChanged();
    }
    a->noteChanged();
}

void PersistentModel::setToOne(int relationship, PersistentModel* target)
{
    const QString& name = entity_->relationships[size_t(relationship)].name;
    if (refuseChangeIfDeleted(name.toUtf8().constData()))
        return;
    if (target && target->isDeleted()) {
        AppLogger::shared().warning(QStringLiteral("Ignored link of %1.%2 to a deleted object").arg(entity_->name, name), kLogSource);
        return;
    }
    if (target) {
        // Adoption comes before linking: marking dirty and queueing for saving reach a context
        // only if the object is already in one. It is tried both ways because either side may be
        // the one without.
        target->adoptIntoContextOf(this);
        adoptIntoContextOf(target);
    }
    // A link set on purpose replaces what a failed read left. The flag is cleared here because
    // link() returns early when the target is unchanged.
    linkUnreadable_[size_t(relationship)] = false;
    if (target)
        link(this, relationship, target);
    else if (PersistentModel* old = toOne_[size_t(relationship)])
        unlink(this, relationship, old);
}

void PersistentModel::addToMany(int relationship, PersistentModel* target)
{
    if (!target || refuseChangeIfDeleted(entity_->relationships[size_t(relationship)].name.toUtf8().constData()))
        return;
    if (target->isDeleted()) {
        AppLogger::shared().warning(QStringLiteral("Ignored link of %1.%2 to a deleted object")
                                        .arg(entity_->name, entity_->relationships[size_t(relationship)].name),
            kLogSource);
        return;
    }
    target->adoptIntoContextOf(this);
    adoptIntoContextOf(target);
    link(this, relationship, target);
}

void PersistentModel::removeFromToMany(int relationship, PersistentModel* target)
{
    // A deleted target is accepted, unlike when adding, so that a link to one can still be taken
    // away.
    if (!target || refuseChangeIfDeleted(entity_->relationships[size_t(relationship)].name.toUtf8().constData()))
        return;
    unlink(this, relationship, target);
}

// Keeps the links that stay, removes and adds the others one at a time so that the inverses
// follow, and puts the list in the wanted order last. With the list [A, B, C] and targets [D, C,
// D], wanted is [D, C]: A and B are unlinked, D is appended to give [C, D], and the final step
// turns that into [D, C].
void PersistentModel::setToMany(int relationship, const std::vector<PersistentModel*>& targets)
{
    const size_t r = size_t(relationship);
    if (refuseChangeIfDeleted(entity_->relationships[r].name.toUtf8().constData()))
        return;
    std::vector<PersistentModel*> wanted;
    wanted.reserve(targets.size());
    for (PersistentModel* t : targets) {
        if (!t)
            continue;
        if (t->isDeleted()) {
            AppLogger::shared().warning(
                QStringLiteral("Ignored link of %1.%2 to a deleted object").arg(entity_->name, entity_->relationships[r].name),
                kLogSource);
            continue;
        }
        if (std::find(wanted.begin(), wanted.end(), t) == wanted.end())
            wanted.push_back(t);
    }
    completeToMany(relationship);
    linkUnreadable_[r] = false;
    // Copied because unlink() erases from the list this loop would be walking.
    const std::vector<PersistentModel*> current = toMany_[r];
    for (PersistentModel* old : current)
        if (std::find(wanted.begin(), wanted.end(), old) == wanted.end())
            unlink(this, relationship, old);
    for (PersistentModel* t : wanted) {
        t->adoptIntoContextOf(this);
        adoptIntoContextOf(t);
        link(this, relationship, t);
    }
    // Adding a link sets the flag through rawAdd(), so it is still false here only if none was
    // added. An empty list given for the first time changes absent to empty, which listeners must
    // hear of although the contents are equal.
    const bool wasSet = toManySet_[r];
    toManySet_[r] = true;
    if (toMany_[r] != wanted) {
        toMany_[r] = wanted;
        noteChanged();
    } else if (!wasSet) {
        noteChanged();
    }
}
