#pragma once

#include <QHash>
#include <QString>

// The English table, keyed by the German text. Built once from the bundled
// resource on first use (thread-safe), then only read.
namespace Translations {
const QHash<QString, QString>& en();
// The English row of a German text, or nullptr when the table has none.
// The lookup behind `localized`.
const QString* english(QStringView german);
}
