/*
 * Decides whether a typed company name means a company already in the given list or a new one,
 * then carries that decision out. The decision itself works on id and name pairs copied from the
 * customers; the resolver maps its answer back to a customer, or inserts and saves a new one.
 */
#include "services/companies/CompanyQuickCreateResolver.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "services/companies/CompanyQuickCreate.h"
#include "services/store/DatabaseService.h"

CompanyQuickCreate::Ergebnis CompanyQuickCreate::entscheide(const QString& name, const QList<Kandidat>& kandidaten)
{
    // Only blanks and tabs count as surrounding white space: a typed line
    // break stays part of the name.
    const QString trimmed = TextRules::trimWhitespace(name);
    if (trimmed.isEmpty())
        return Ignorieren {};
    // Stored names are trimmed for the comparison as well, so a stored " Acme " matches a typed
    // "acme". The first match wins: the order of the list decides between two companies of the
    // same name.
    for (const Kandidat& k : kandidaten)
        if (TextRules::foldedEqual(TextRules::trimWhitespace(k.name), trimmed))
            return Bestehende {k.id};
    return NeuAnlegen {trimmed};
}

Customer* CompanyQuickCreateResolver::aufloesenOderAnlegen(const QString& name, const QList<Customer*>& customers)
{
    QList<CompanyQuickCreate::Kandidat> kandidaten;
    kandidaten.reserve(customers.size());
    for (Customer* c : customers)
        kandidaten.append({c->id(), c->name()});
    const CompanyQuickCreate::Ergebnis e = CompanyQuickCreate::entscheide(name, kandidaten);
    if (const auto* existing = std::get_if<CompanyQuickCreate::Bestehende>(&e)) {
        for (Customer* c : customers)
            if (c->id() == existing->id)
                return c;
        return nullptr;
    }
    if (const auto* fresh = std::get_if<CompanyQuickCreate::NeuAnlegen>(&e)) {
        // The new company gets the trimmed name from the decision, not the text as typed.
        std::shared_ptr<Customer> created = Customer::create(fresh->name);
        DatabaseService& db = DatabaseService::shared();
        db.modelContext().insert(created);
        db.save();
        return created.get();
    }
    return nullptr;
}
