#pragma once

#include <QString>

// Labels a top-up package with the minutes of audio it buys.
namespace PricingFormatter {
// One euro buys 60 minutes.
constexpr double centsPerMinute = 1.6666666666666667;
// "3.000 Min · 45 €": minutes grouped the German way in every language.
QString formatPackage(qint64 packageCents, const QString& euroPriceLabel);
}
