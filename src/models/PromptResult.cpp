/*
 * Defines how a prompt's answer is stored and creates it with links to its meeting and its prompt.
 * Constructing a result goes through entityDescription(), so StoreSchema::shared() has run before
 * the base class receives the description. Text and time are written in create() and have no
 * setters in this class, while both links can be changed later.
 */
#include "models/PromptResult.h"

#include "models/CustomPrompt.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/Clock.h"

EntityDescription& PromptResult::declaration()
{
    static EntityDescription d = [] {
        EntityDescription e;
        e.name = QStringLiteral("PromptResult");
        e.attributes = {
            {QStringLiteral("id"), AttributeType::Uuid},
            {QStringLiteral("resultText"), AttributeType::String},
            {QStringLiteral("createdAt"), AttributeType::Date},
        };
        // In the order of Rel. The inverse name is empty for both, so neither side is declared to
        // keep a list of its results.
        e.relationships = {
            {QStringLiteral("transcription"), QStringLiteral("Transcription"), false, {}},
            {QStringLiteral("prompt"), QStringLiteral("CustomPrompt"), false, {}},
        };
        e.materialize = [] {
            // The object and its reference count in one block.
            struct Made : PromptResult { };
            return std::shared_ptr<PersistentModel>(std::make_shared<Made>());
        };
        return e;
    }();
    return d;
}

const EntityDescription& PromptResult::entityDescription()
{
    StoreSchema::shared();
    return declaration();
}

PromptResult::PromptResult()
    : PersistentModel(entityDescription())
{
}

std::shared_ptr<PromptResult> PromptResult::create(const QString& resultText, Transcription* transcription, CustomPrompt* prompt)
{
    std::shared_ptr<PromptResult> r(new PromptResult());
    r->setValue(Id, QUuid::createUuid());
    r->setValue(ResultText, resultText);
    r->setValue(CreatedAt, Clock::shared().now().toUTC());
    r->setTranscription(transcription);
    r->setPrompt(prompt);
    return r;
}

// The cast is unchecked and relies on the target entity named in declaration(). It needs the full
// class, which the header only forward-declares.
Transcription* PromptResult::transcription() const { return static_cast<Transcription*>(toOne(TranscriptionRel)); }
void PromptResult::setTranscription(Transcription* t) { setToOne(TranscriptionRel, t); }
CustomPrompt* PromptResult::prompt() const { return static_cast<CustomPrompt*>(toOne(Prompt)); }
void PromptResult::setPrompt(CustomPrompt* p) { setToOne(Prompt, p); }
