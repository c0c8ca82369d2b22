#pragma once

#include <QList>
#include <QString>

class Customer;

// Turns a typed company name into the company to use: an existing one of the
// same name, or a new one inserted into the main context and saved at once.
// Main thread only.
namespace CompanyQuickCreateResolver {
// Null for a blank name; nothing is created then.
Customer* aufloesenOderAnlegen(const QString& name, const QList<Customer*>& customers);
}
