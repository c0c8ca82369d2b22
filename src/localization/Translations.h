#pragma once

#include <QHash>
#include <QString>

// The English table, keyed by the German text. Built once, then only read.
namespace Translations {
const QHash<QString, QString>& en();
}
