/*
 * Records that a suggestion was turned down for a person, identified by a hash the caller
 * supplies. declaration() describes the record once, entityDescription() calls
 * StoreSchema::shared() before returning it, and create() fills in a new object and links it to
 * the person.
 */
#include "models/RejectedSuggestion.h"

#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "platform/Clock.h"

EntityDescription& RejectedSuggestion::declaration()
{
    static EntityDescription d = [] {
        EntityDescription e;
        e.name = QStringLiteral("RejectedSuggestion");
        e.attributes = {
            {QStringLiteral("id"), AttributeType::Uuid},
            {QStringLiteral("contentHash"), AttributeType::String},
            {QStringLiteral("rejectedAt"), AttributeType::Date},
            {QStringLiteral("sourceTranscriptionID"), AttributeType::Uuid},
        };
        // The inverse name must match the relationship declared on StoredParticipant, which lists
        // that person's rejections.
        e.relationships = {
            {QStringLiteral("participant"), QStringLiteral("StoredParticipant"), false, QStringLiteral("rejectedSuggestions")},
        };
        e.materialize = [] {
            // The object and its reference count in one block.
            struct Made : RejectedSuggestion { };
            return std::shared_ptr<PersistentModel>(std::make_shared<Made>());
        };
        return e;
    }();
    return d;
}

const EntityDescription& RejectedSuggestion::entityDescription()
{
    StoreSchema::shared();
    return declaration();
}

RejectedSuggestion::RejectedSuggestion()
    : PersistentModel(entityDescription())
{
}

std::shared_ptr<RejectedSuggestion> RejectedSuggestion::create(const QString& contentHash, const QUuid& transcriptionID, StoredParticipant* participant)
{
    std::shared_ptr<RejectedSuggestion> r(new RejectedSuggestion());
    r->setValue(Id, QUuid::createUuid());
    r->setValue(ContentHash, contentHash);
    r->setValue(RejectedAt, Clock::shared().now().toUTC());
    // The meeting is kept as a bare ID, not as a relationship, so this record offers no pointer to
    // it.
    r->setValue(SourceTranscriptionID, transcriptionID);
    r->setParticipant(participant);
    return r;
}

// Unchecked cast; it holds as long as the relationship's target stays StoredParticipant.
StoredParticipant* RejectedSuggestion::participant() const { return static_cast<StoredParticipant*>(toOne(Participant)); }
void RejectedSuggestion::setParticipant(StoredParticipant* p) { setToOne(Participant, p); }
