/*
 * Describes how a speaker assignment is stored and builds new ones. declaration() holds the
 * description itself, while entityDescription() first makes sure the whole schema has been built
 * and then hands out the same object; the constructor uses the latter. The two links, to a person
 * and to a meeting, are kept by the base class and only cast to their types here.
 */
#include "models/SpeakerMapping.h"

#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"

// Must not call StoreSchema::shared(): that function calls this one while it initialises its own
// static, so it would re-enter itself.
EntityDescription& SpeakerMapping::declaration()
{
    static EntityDescription d = [] {
        EntityDescription e;
        e.name = QStringLiteral("SpeakerMapping");
        // Positions count: they match Attr in the header, whose values are passed to value() and
        // setValue(). The relationships below follow Rel in the same way.
        e.attributes = {
            {QStringLiteral("id"), AttributeType::Uuid},
            {QStringLiteral("speakerLabel"), AttributeType::String},
            {QStringLiteral("orderIndex"), AttributeType::Int},
            {QStringLiteral("userLocked"), AttributeType::Bool, false, false},
        };
        e.relationships = {
            {QStringLiteral("participant"), QStringLiteral("StoredParticipant"), false, QStringLiteral("speakerMappings")},
            {QStringLiteral("transcription"), QStringLiteral("Transcription"), false, QStringLiteral("speakerMappings")},
        };
        // A library holds a few per meeting, and only the speaker window and a
        // meeting's own views read them.
        e.loadedOnDemand = true;
        // Made is local to a member function, so it can reach the private constructor, which
        // std::make_shared could not call itself.
        e.materialize = [] {
            // The object and its reference count in one block.
            struct Made : SpeakerMapping { };
            return std::shared_ptr<PersistentModel>(std::make_shared<Made>());
        };
        return e;
    }();
    return d;
}

const EntityDescription& SpeakerMapping::entityDescription()
{
    StoreSchema::shared();
    return declaration();
}

SpeakerMapping::SpeakerMapping()
    : PersistentModel(entityDescription())
{
}

// The meeting is not set here; the caller links it with setTranscription().
std::shared_ptr<SpeakerMapping> SpeakerMapping::create(const QString& speakerLabel, qint64 orderIndex, StoredParticipant* participant)
{
    std::shared_ptr<SpeakerMapping> m(new SpeakerMapping());
    m->setId(QUuid::createUuid());
    m->setSpeakerLabel(speakerLabel);
    m->setOrderIndex(orderIndex);
    m->setParticipant(participant);
    return m;
}

StoredParticipant* SpeakerMapping::participant() const { return static_cast<StoredParticipant*>(toOne(Participant)); }
void SpeakerMapping::setParticipant(StoredParticipant* p) { setToOne(Participant, p); }
Transcription* SpeakerMapping::transcription() const { return static_cast<Transcription*>(toOne(TranscriptionRel)); }
void SpeakerMapping::setTranscription(Transcription* t) { setToOne(TranscriptionRel, t); }
