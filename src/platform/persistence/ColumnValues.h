#pragma once

#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QHash>
#include <QVariant>

// How attribute values travel between memory and their columns.
namespace ColumnValues {
// Repeated short texts of one column (a status, a language, a speaker label)
// are kept once and shared by every row instead of once per row. A column
// whose texts turn out to differ row by row (titles, names) stops looking.
class TextPool {
public:
    QString text(QByteArrayView utf8);

    static constexpr qsizetype maxBytes = 48;
    static constexpr qsizetype maxDistinct = 256;

private:
    QHash<QByteArray, QString> seen_;
    bool gaveUp_ = false;
};

// An invalid value binds NULL.
void bind(SqliteStatement& statement, int index, AttributeType type, const QVariant& value);
// NULL reads as nothing for optional attributes, else as the declared default or the zero value.
// pool: shares repeated texts of this column across the rows read.
QVariant read(const SqliteStatement& statement, int column, const AttributeDescription& attribute, TextPool* pool = nullptr);
}
