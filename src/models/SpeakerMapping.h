/*
 * Declares the link between a speaker label and a person within a meeting. The accessors keep no
 * state of their own: they pass an Attr or Rel number to the base class, which holds the values.
 */
#pragma once

#include "platform/persistence/PersistentModel.h"

// Forward declarations suffice because the casts to these types are in the .cpp file.
class StoredParticipant;
class Transcription;

// Assigns one speaker label of one transcription to a person.
class SpeakerMapping : public PersistentModel {
    Q_OBJECT
public:
    // Same order as the attributes in declaration(); change both together.
    enum Attr : int { Id, SpeakerLabel, OrderIndex, UserLocked };
    Q_ENUM(Attr)
    enum Rel : int { Participant, TranscriptionRel };
    Q_ENUM(Rel)

    static EntityDescription& declaration();
    static const EntityDescription& entityDescription();

    static std::shared_ptr<SpeakerMapping> create(const QString& speakerLabel, qint64 orderIndex, StoredParticipant* participant);

    QUuid id() const { return value(Id).toUuid(); }
    void setId(const QUuid& v) { setValue(Id, v); }
    QString speakerLabel() const { return stringValue(SpeakerLabel); }
    void setSpeakerLabel(const QString& v) { setValue(SpeakerLabel, v); }
    qint64 orderIndex() const { return value(OrderIndex).toLongLong(); }
    void setOrderIndex(qint64 v) { setValue(OrderIndex, v); }
    // StoredParticipant::confirmedMeetingCount() counts only mappings with this set.
    bool userLocked() const { return value(UserLocked).toBool(); }
    void setUserLocked(bool v) { setValue(UserLocked, v); }

    StoredParticipant* participant() const;
    void setParticipant(StoredParticipant* p);
    Transcription* transcription() const;
    void setTranscription(Transcription* t);

private:
    SpeakerMapping();
};
