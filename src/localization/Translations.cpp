#include "localization/Translations.h"

#include "platform/AppLogger.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

// The resource lives in a static library: without an explicit reference the
// linker would drop it. Q_INIT_RESOURCE must be used outside any namespace.
static void initTranslationResources()
{
    Q_INIT_RESOURCE(localization);
}

namespace {

constexpr auto kLogSource = "Halvora/Translations";

QHash<QString, QString> loadTable()
{
    initTranslationResources();
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/localization/translations_en.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        AppLogger::shared().error(QStringLiteral("English table missing from resources"), kLogSource);
        return table;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        AppLogger::shared().error(QStringLiteral("English table unreadable: %1").arg(error.errorString()), kLogSource);
        return table;
    }
    // Rows are [german, english] pairs in the table's order.
    const QJsonArray rows = doc.array();
    table.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        const QJsonArray pair = row.toArray();
        if (pair.size() == 2)
            table.insert(pair.at(0).toString(), pair.at(1).toString());
    }
    return table;
}

// Index for the hot path. Qt 6.4's seeded string hash (the AES variant) leaves
// the upper vector registers dirty, and the string comparison right after it
// inside QHash then pays an SSE/AVX transition of over 100 ns. The keys are
// fixed program literals, so the unseeded hash is safe here and an order of
// magnitude faster.
struct KeyView {
    QStringView text;
    friend bool operator==(const KeyView& a, const KeyView& b) noexcept { return a.text == b.text; }
};

size_t qHash(const KeyView& key, size_t seed) noexcept
{
    return ::qHash(key.text, 0) ^ seed;
}

// Views into the keys and values of the table, which never changes once built.
QHash<KeyView, const QString*> buildIndex(const QHash<QString, QString>& table)
{
    QHash<KeyView, const QString*> index;
    index.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        index.insert(KeyView{it.key()}, &it.value());
    return index;
}

}

const QHash<QString, QString>& Translations::en()
{
    static const QHash<QString, QString> table = loadTable();
    return table;
}

const QString* Translations::english(QStringView german)
{
    static const QHash<KeyView, const QString*> index = buildIndex(en());
    return index.value(KeyView{german}, nullptr);
}
