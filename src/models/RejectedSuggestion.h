/*
 * Gives typed access to a stored rejection, whose values are set on creation and read through
 * getters; only the link to the person has a setter here.
 */
#pragma once

#include "platform/persistence/PersistentModel.h"

class StoredParticipant;

// A profile suggestion the user turned down for one person, by content hash.
class RejectedSuggestion : public PersistentModel {
    Q_OBJECT
public:
    // These values index the stored attributes, so their order has to follow the list in
    // declaration().
    enum Attr : int { Id, ContentHash, RejectedAt, SourceTranscriptionID };
    Q_ENUM(Attr)
    enum Rel : int { Participant };
    Q_ENUM(Rel)

    static EntityDescription& declaration();
    static const EntityDescription& entityDescription();

    static std::shared_ptr<RejectedSuggestion> create(const QString& contentHash, const QUuid& transcriptionID, StoredParticipant* participant);

    QUuid id() const { return value(Id).toUuid(); }
    QString contentHash() const { return stringValue(ContentHash); }
    QDateTime rejectedAt() const { return dateValue(RejectedAt); }
    QUuid sourceTranscriptionID() const { return value(SourceTranscriptionID).toUuid(); }
    StoredParticipant* participant() const;
    void setParticipant(StoredParticipant* p);

private:
    // Private, so that outside code obtains new rejections from create(), with their ID and time
    // already set.
    RejectedSuggestion();
};
