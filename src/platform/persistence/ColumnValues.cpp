/*
 * Converts attribute values to and from SQLite columns. bind and read are mirror-image switches
 * over AttributeType, so changing how one stores a type means changing the other, and rows already
 * written keep the old form. When read is given a TextPool, text columns pass through it to share
 * repeated strings; the pool's state belongs to one column and lasts as long as the caller keeps
 * it.
 */
#include "platform/persistence/ColumnValues.h"

#include <QDateTime>

#include <sqlite3.h>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace ColumnValues {
constexpr double kReferenceDateOffset = 978307200.0; // 2001-01-01 in Unix seconds

void bind(SqliteStatement& st, int index, AttributeType type, const QVariant& v)
{
    if (!v.isValid()) {
        st.bindNull(index);
        return;
    }
    switch (type) {
    case AttributeType::Uuid:
        st.bindBlob(index, v.toUuid().toRfc4122());
        break;
    case AttributeType::String:
    case AttributeType::Url:
        st.bindText(index, v.toString());
        break;
    case AttributeType::Date:
        // Milliseconds become seconds relative to 2001: 978307201500 ms is 978307201.5 s, stored
        // as 1.5. Earlier dates come out negative.
        st.bindDouble(index, double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset);
        break;
    case AttributeType::Double:
        st.bindDouble(index, v.toDouble());
        break;
    case AttributeType::Int:
        st.bindInt(index, v.toLongLong());
        break;
    case AttributeType::Bool:
        st.bindInt(index, v.toBool() ? 1 : 0);
        break;
    case AttributeType::Data:
    case AttributeType::StringList:
    case AttributeType::UuidList:
    case AttributeType::Json:
        // Lists and JSON are already serialised bytes in memory, so they are stored as they are.
        st.bindBlob(index, v.toByteArray());
        break;
    }
}

QString TextPool::text(QByteArrayView utf8)
{
    // Long texts bypass the pool and do not count towards maxDistinct.
    if (gaveUp_ || utf8.size() > maxBytes)
        return QString::fromUtf8(utf8);
    // A view of the row's bytes serves as the key for the look-up; only a
    // new text is copied.
    const QByteArray key = QByteArray::fromRawData(utf8.data(), utf8.size());
    const auto it = seen_.constFind(key);
    if (it != seen_.constEnd())
        return *it;
    // The 257th distinct text ends pooling for good. Strings handed out earlier stay valid,
    // because QString shares its data by reference count.
    if (seen_.size() >= maxDistinct) {
        gaveUp_ = true;
        seen_.clear();
        return QString::fromUtf8(utf8);
    }
    QString s = QString::fromUtf8(utf8);
    // The stored key must own its bytes: the look-up key only points into SQLite's buffer, which
    // the next step may reuse.
    seen_.insert(QByteArray(utf8.data(), utf8.size()), s);
    return s;
}

QVariant read(const SqliteStatement& st, int column, const AttributeDescription& a, TextPool* pool)
{
    if (st.isNull(column)) {
        if (a.optional)
            return {};
        return a.defaultValue.isValid() ? a.defaultValue : zeroValue(a.type);
    }
    switch (a.type) {
    case AttributeType::Uuid: {
        const QByteArrayView b = st.columnBytes(column);
        // A blob of any other length reads as the null UUID.
        return b.size() == 16 ? QUuid::fromRfc4122(b) : QUuid();
    }
    case AttributeType::String:
    case AttributeType::Url:
        if (pool) {
            // The text must be fetched before its length, since sqlite3_column_text may convert
            // the value and so change the byte count.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), column));
            return pool->text(QByteArrayView(t, t ? sqlite3_column_bytes(st.handle(), column) : 0));
        }
        return st.columnText(column);
    case AttributeType::Date: {
        const double s = st.columnDouble(column);
        // Rounding, not truncating, keeps a sum that lands just below a whole millisecond from
        // losing one.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((s + kReferenceDateOffset) * 1000.0)), Qt::UTC);
    }
    case AttributeType::Double:
        return st.columnDouble(column);
    case AttributeType::Int:
        return st.columnInt(column);
    case AttributeType::Bool:
        return st.columnInt(column) != 0;
    case AttributeType::Data:
    case AttributeType::StringList:
    case AttributeType::UuidList:
    case AttributeType::Json: {
        QByteArray b = st.columnBlob(column);
        if (b.isNull())
            b = QByteArray("");
        return b;
    }
    }
    return {};
}
}
