/*
 * Turns the context's waiting work into SQL, in one fixed order that later steps lean on: deleted
 * rows go first, then keys naming deleted rows are cleared, then pending objects are inserted or
 * updated, then link pairs are written, and last the key counters. The lists it walks belong to
 * the context and are left as they are here, so after a failure the same work is still there for
 * another attempt. The first statement that fails ends the run with false, and what ran before it
 * is undone only if the surrounding transaction is rolled back.
 */
#include "platform/persistence/ModelContextChangeWriter.h"

#include "platform/persistence/ColumnValues.h"
#include "platform/persistence/ModelContainer.h"

ModelContext::ChangeWriter::ChangeWriter(ModelContext& context)
    : context_(context)
{
}

bool ModelContext::ChangeWriter::write(QString* error)
{
    const Schema& schema = context_.container_.schema();
    // A statement that could not be prepared has no message of its own to give, so the
    // connection's last error is used instead. It returns false, so a caller can report and leave
    // in one line.
    auto failWith = [&](const SqliteStatement& st, const QString& what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, st.isValid() ? st.errorMessage() : context_.container_.database().lastError());
        return false;
    };

    for (const auto& [entityIndex, pk] : context_.deletedRows_) {
        const EntityDescription& e = *schema.entities()[size_t(entityIndex)];
        SqliteStatement& del = context_.statement(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?1").arg(SqliteDatabase::quoteIdentifier(e.table())));
        if (!del.isValid())
            return failWith(del, QStringLiteral("Deleting from %1 failed").arg(e.table()));
        del.bindInt(1, pk);
        if (!del.execute())
            return failWith(del, QStringLiteral("Deleting from %1 failed").arg(e.table()));
        // A link table that joins an entity to itself names it on both sides; the row's key is
        // then cleared from each column in turn, so no pair is left pointing at the deleted row.
        for (const LinkTableDescription& l : schema.linkTables()) {
            for (int side = 0; side < 2; ++side) {
                if (l.entity[side] != entityIndex)
                    continue;
                SqliteStatement& dl = context_.statement(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                                    .arg(SqliteDatabase::quoteIdentifier(l.table), SqliteDatabase::quoteIdentifier(l.columns[side])));
                if (!dl.isValid())
                    return failWith(dl, QStringLiteral("Deleting from %1 failed").arg(l.table));
                dl.bindInt(1, pk);
                if (!dl.execute())
                    return failWith(dl, QStringLiteral("Deleting from %1 failed").arg(l.table));
            }
        }
    }

    // One UPDATE reaches every row in the file that still names the deleted key, without making
    // objects for them.
    for (const UnreadNaming& n : context_.unreadNaming_) {
        const EntityDescription& e = *schema.entities()[size_t(n.entity)];
        const QString column = SqliteDatabase::quoteIdentifier(e.relationships[size_t(n.relationship)].column());
        SqliteStatement& up = context_.statement(
            QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ?1").arg(SqliteDatabase::quoteIdentifier(e.table()), column));
        if (!up.isValid())
            return failWith(up, QStringLiteral("Updating %1 failed").arg(e.table()));
        up.bindInt(1, n.pk);
        if (!up.execute())
            return failWith(up, QStringLiteral("Updating %1 failed").arg(e.table()));
    }

    // Marks, by entity index, which entities gained a row, so that only their counters are written
    // at the end.
    std::vector<bool> inserted(schema.entities().size(), false);
    for (const auto& o : context_.pending_) {
        const EntityDescription& e = *o->entity_;
        QStringList cols;
        std::vector<int> attrs;
        std::vector<int> rels;
        // A new object writes every attribute. A stored one writes only those marked dirty, so the
        // others are neither asked for nor overwritten.
        for (size_t i = 0; i < e.attributes.size(); ++i) {
            if (o->persisted_ && !o->attributeDirty_[i])
                continue;
            attrs.push_back(int(i));
            cols << SqliteDatabase::quoteIdentifier(e.attributes[i].column());
        }
        // Only foreign keys have a column in this row; inverse lists are written through the other
        // object's key, and link tables through their pairs below.
        for (size_t r = 0; r < e.relationships.size(); ++r) {
            if (e.relationships[r].storage != RelationshipDescription::Storage::ForeignKey)
                continue;
            if (o->persisted_ && !o->relationshipDirty_[r])
                continue;
            rels.push_back(int(r));
            cols << SqliteDatabase::quoteIdentifier(e.relationships[r].column());
        }
        // The changed values, then the keys of the changed to-one
        // relationships, in the order of cols, from the parameter `first` on.
        const auto bindChanged = [&](SqliteStatement& st, int first) {
            int b = first;
            for (int a : attrs)
                ColumnValues::bind(st, b++, e.attributes[size_t(a)].type, o->value(a));
            // Keys are already set on the objects, so a target that comes later in pending_ can be
            // named before its own row is inserted.
            for (int r : rels) {
                if (PersistentModel* t = o->toOne_[size_t(r)])
                    st.bindInt(b++, t->pk_);
                else
                    st.bindNull(b++);
            }
        };
        const QString table = SqliteDatabase::quoteIdentifier(e.table());
        if (!o->persisted_) {
            // The three fixed columns take ?1 to ?3. With two entries in cols the marks run from
            // ?1 to ?5, and bindChanged starts at 4.
            QStringList marks;
            for (int i = 0; i < cols.size() + 3; ++i)
                marks << QStringLiteral("?%1").arg(i + 1);
            SqliteStatement& ins = context_.statement(QStringLiteral("INSERT INTO %1 (Z_PK, Z_ENT, Z_OPT, %2) VALUES (%3)")
                                                 .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            if (!ins.isValid())
                return failWith(ins, QStringLiteral("Inserting into %1 failed").arg(e.table()));
            ins.bindInt(1, o->pk_);
            ins.bindInt(2, e.entityNumber());
            ins.bindInt(3, 1);
            bindChanged(ins, 4);
            if (!ins.execute())
                return failWith(ins, QStringLiteral("Inserting into %1 failed").arg(e.table()));
            inserted[size_t(e.index)] = true;
        } else if (!cols.isEmpty()) {
            // A stored object with no changed column, for instance one whose link pairs alone
            // changed, gets no UPDATE. ?1 is the row's key, so cols[0] is bound at ?2, cols[1] at
            // ?3.
            QStringList sets;
            for (int i = 0; i < cols.size(); ++i)
                sets << QStringLiteral("%1 = ?%2").arg(cols[i]).arg(i + 2);
            // A NULL Z_OPT counts as 0 and becomes 1.
            SqliteStatement& up = context_.statement(QStringLiteral("UPDATE %1 SET Z_OPT = COALESCE(Z_OPT, 0) + 1, %2 WHERE Z_PK = ?1")
                                                .arg(table, sets.join(QStringLiteral(", "))));
            if (!up.isValid())
                return failWith(up, QStringLiteral("Updating %1 failed").arg(e.table()));
            up.bindInt(1, o->pk_);
            bindChanged(up, 2);
            if (!up.execute())
                return failWith(up, QStringLiteral("Updating %1 failed").arg(e.table()));
        }
    }

    // Pair by pair: a list in memory may lack pairs the file holds (never
    // read, or read only in part), and writing the list whole would drop them.
    for (const LinkChange& c : context_.linkChanges_) {
        // Changes are replayed in the order they were made, so a pair added and then removed ends
        // up absent.
        const std::shared_ptr<PersistentModel> owner = c.owner.lock();
        const std::shared_ptr<PersistentModel> other = c.other.lock();
        // An object deleted since took every pair of its row with it above;
        // one that never joined this context has no row.
        if (!owner || !other || owner->deleted_ || other->deleted_ || owner->context_ != &context_ || other->context_ != &context_)
            continue;
        const RelationshipDescription& rel = owner->entity_->relationships[size_t(c.relationship)];
        const LinkTableDescription& l = schema.linkTables()[size_t(rel.linkTable)];
        const QString t = SqliteDatabase::quoteIdentifier(l.table);
        const QString c0 = SqliteDatabase::quoteIdentifier(l.columns[0]);
        const QString c1 = SqliteDatabase::quoteIdentifier(l.columns[1]);
        // Repeating a change does not fail the save: OR IGNORE skips an insert that would break a
        // uniqueness rule, and deleting an absent pair matches no row.
        SqliteStatement& st = context_.statement(c.added ? QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (?1, ?2)").arg(t, c0, c1)
                                                         : QStringLiteral("DELETE FROM %1 WHERE %2 = ?1 AND %3 = ?2").arg(t, c0, c1));
        if (!st.isValid())
            return failWith(st, QStringLiteral("Writing %1 failed").arg(l.table));
        // The parameters follow the table's columns, not who made the change. With linkSide 1, an
        // owner with key 7 and an other with key 3 bind ?1 = 3 and ?2 = 7, the same row as when
        // the link is made from the other end.
        st.bindInt(rel.linkSide == 0 ? 1 : 2, owner->pk_);
        st.bindInt(rel.linkSide == 0 ? 2 : 1, other->pk_);
        if (!st.execute())
            return failWith(st, QStringLiteral("Writing %1 failed").arg(l.table));
    }

    for (size_t i = 0; i < inserted.size(); ++i) {
        if (!inserted[i])
            continue;
        // Opening takes the larger of Z_MAX and the highest row, so the stored counter keeps a key
        // known as used even after its row is deleted.
        SqliteStatement& pk = context_.statement(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = ?1 WHERE Z_ENT = ?2"));
        pk.bindInt(1, context_.maxPk_[i]);
        // Entity indexes count from 0 and Z_ENT from 1, so index 0 updates the row with Z_ENT 1.
        pk.bindInt(2, qint64(i) + 1);
        if (!pk.execute())
            return failWith(pk, QStringLiteral("Updating Z_PRIMARYKEY failed"));
    }
    return true;
}
