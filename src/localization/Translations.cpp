#include "localization/Translations.h"

const QHash<QString, QString>& Translations::en()
{
    static const QHash<QString, QString> table;
    return table;
}
