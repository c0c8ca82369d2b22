#include "platform/persistence/ColumnValues.h"

#include <QDateTime>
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
        st.bindBlob(index, v.toByteArray());
        break;
    }
}

QVariant read(const SqliteStatement& st, int column, const AttributeDescription& a)
{
    if (st.isNull(column)) {
        if (a.optional)
            return {};
        return a.defaultValue.isValid() ? a.defaultValue : zeroValue(a.type);
    }
    switch (a.type) {
    case AttributeType::Uuid: {
        const QByteArray b = st.columnBlob(column);
        return b.size() == 16 ? QUuid::fromRfc4122(b) : QUuid();
    }
    case AttributeType::String:
    case AttributeType::Url:
        return st.columnText(column);
    case AttributeType::Date: {
        const double s = st.columnDouble(column);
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
