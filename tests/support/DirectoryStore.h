#pragma once

#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"

#include <QDateTime>
#include <QString>

#include <utility>

// The library's people, companies and meetings as a directory test sets
// them up.
namespace DirectoryStore {
inline ModelContext& ctx() { return DatabaseService::shared().modelContext(); }

// No person, company or meeting left: the directory a test seeds is all there is.
inline void clear()
{
    for (const auto& p : ctx().fetch<StoredParticipant>())
        ctx().remove(p.get());
    for (const auto& c : ctx().fetch<Customer>())
        ctx().remove(c.get());
    for (const auto& t : ctx().fetch<Transcription>())
        ctx().remove(t.get());
}

// A stored person named `name`, of `company` where one is given.
inline StoredParticipant* person(const char* name, Customer* company = nullptr, int usage = 0)
{
    auto p = StoredParticipant::create(QString::fromUtf8(name), std::nullopt, std::nullopt, company);
    p->setUsageCount(usage);
    ctx().insert(p);
    return p.get();
}

// A small directory and nothing else: two companies, Acme and Beta, a person
// of both with two meetings (Anna Berg, returned), Tom Roth of Beta and
// Müller of none.
inline StoredParticipant* seedSmallDirectory()
{
    clear();
    auto acme = Customer::create(QStringLiteral("Acme GmbH"));
    ctx().insert(acme);
    auto beta = Customer::create(QStringLiteral("Beta AG"));
    ctx().insert(beta);
    auto* anna = person("Anna Berg", acme.get(), 12);
    anna->setRole(QStringLiteral("Geschäftsführerin"));
    anna->setEmail(QStringLiteral("anna@acme.de"));
    anna->addToCustomer(beta.get());
    anna->addToVocabulary({QStringLiteral("Budget"), QStringLiteral("Roadmap")});
    person("Tom Roth", beta.get(), 3);
    person("Müller");
    for (auto [title, day] : {std::pair {"Kick-off", 2}, std::pair {"Review", 20}}) {
        auto t = Transcription::create(QString::fromUtf8(title), QDateTime(QDate(2025, 5, day), QTime(10, 0), Qt::UTC),
            QStringLiteral("de"));
        t->setDuration(3725);
        ctx().insert(t);
        auto m = SpeakerMapping::create(QStringLiteral("A"), 0, anna);
        ctx().insert(m);
        m->setTranscription(t.get());
    }
    return anna;
}
}
