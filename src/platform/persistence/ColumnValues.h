#pragma once

#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QVariant>

// How attribute values travel between memory and their columns.
namespace ColumnValues {
// An invalid value binds NULL.
void bind(SqliteStatement& statement, int index, AttributeType type, const QVariant& value);
// NULL reads as nothing for optional attributes, else as the declared default or the zero value.
QVariant read(const SqliteStatement& statement, int column, const AttributeDescription& attribute);
}
