// The opening's scan of a table without its covering index: its rows read on
// a thread of their own, ahead of which other threads fetch the pages, while
// the opening thread makes the objects.
#include "platform/persistence/ModelContext.h"

#include "platform/persistence/BatchHandoff.h"
#include "platform/persistence/PagePrefetch.h"

#include <thread>

void ModelContext::loadRowsAside(const EntityDescription& e, SqliteStatement& st, PagePrefetch& prefetch,
    const std::function<void(std::shared_ptr<PersistentModel>, const std::vector<ForeignKey>&)>& made)
{
    struct Batch {
        std::vector<qint64> keys;
        std::vector<QVariant> values;
        // Each row's foreign keys, behind the index of its first one.
        std::vector<ForeignKey> fks;
        std::vector<size_t> fkStart;
    };
    constexpr size_t kRows = 256;
    const size_t columns = plans_[size_t(e.index)].attributes.size();
    BatchHandoff<Batch> handoff;
    // The statement, its connection and the plan's text pools are used by
    // the reader alone until it ends; this thread only makes objects.
    std::thread reader([&] {
        std::vector<ForeignKey> fks;
        for (bool more = true; more;) {
            Batch b = handoff.empty();
            b.keys.clear();
            b.fks.clear();
            b.fkStart.clear();
            b.values.resize(kRows * columns);
            while (b.keys.size() < kRows && (more = st.step())) {
                const qint64 key = st.columnInt(0);
                fks.clear();
                readRow(e, st, b.values.data() + b.keys.size() * columns, fks);
                b.fkStart.push_back(b.fks.size());
                b.fks.insert(b.fks.end(), fks.begin(), fks.end());
                b.keys.push_back(key);
                prefetch.passed(key);
            }
            handoff.publish(std::move(b));
        }
        handoff.finish();
    });
    std::vector<QVariant>& values = plans_[size_t(e.index)].values;
    values.resize(columns);
    std::vector<ForeignKey> fks;
    while (std::optional<Batch> b = handoff.next()) {
        for (size_t row = 0; row < b->keys.size(); ++row) {
            std::move(b->values.begin() + ptrdiff_t(row * columns), b->values.begin() + ptrdiff_t((row + 1) * columns), values.begin());
            const size_t end = row + 1 < b->fkStart.size() ? b->fkStart[row + 1] : b->fks.size();
            fks.assign(b->fks.begin() + ptrdiff_t(b->fkStart[row]), b->fks.begin() + ptrdiff_t(end));
            made(makeObject(e, b->keys[row], values), fks);
        }
        handoff.giveBack(std::move(*b));
    }
    reader.join();
}
