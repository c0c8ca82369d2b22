/*
 * Converts a package price to whole minutes and puts them before the ready-made price label: 5000
 * cents give 3000, shown as "3.000 Min · " plus the label.
 */
#include "services/pricing/PricingFormatter.h"

#include <QLocale>

#include <cmath>

QString PricingFormatter::formatPackage(qint64 packageCents, const QString& euroPriceLabel)
{
    // std::llround rounds halves away from zero.
    const qint64 minutes = std::llround(double(packageCents) / centsPerMinute);
    QString text = QLocale(QLocale::German, QLocale::Germany).toString(minutes);
    if (text.isEmpty())
        text = QString::number(minutes);
    return text + QStringLiteral(" Min \u00B7 ") + euroPriceLabel;
}
