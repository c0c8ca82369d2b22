#pragma once

#include "platform/persistence/PersistentModel.h"

class CustomPrompt;
class Transcription;

// The stored answer of one prompt run on one meeting. Both links are one-way
// and become absent when the meeting or the prompt is deleted; the result stays.
class PromptResult : public PersistentModel {
    Q_OBJECT
public:
    enum Attr : int { Id, ResultText, CreatedAt };
    Q_ENUM(Attr)
    enum Rel : int { TranscriptionRel, Prompt };
    Q_ENUM(Rel)

    static EntityDescription& declaration();
    static const EntityDescription& entityDescription();

    static std::shared_ptr<PromptResult> create(const QString& resultText, Transcription* transcription, CustomPrompt* prompt);

    QUuid id() const { return value(Id).toUuid(); }
    QString resultText() const { return stringValue(ResultText); }
    QDateTime createdAt() const { return dateValue(CreatedAt); }
    Transcription* transcription() const;
    void setTranscription(Transcription* t);
    CustomPrompt* prompt() const;
    void setPrompt(CustomPrompt* p);

private:
    PromptResult();
};
