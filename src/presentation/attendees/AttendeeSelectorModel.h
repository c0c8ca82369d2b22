#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class ModelContext;
class StoredParticipant;
class Transcription;

// Who attended a meeting, edited in place: every change is written straight
// into the transcription's attendees and saved at once; there is no pending
// copy. People are offered with the members of the meeting's companies first.
class AttendeeSelectorModel : public QObject {
    Q_OBJECT
public:
    // All people, most used first, then by name.
    static QList<StoredParticipant*> queryOrder(QList<StoredParticipant*> all);
    // The people offered before any search: without companies everyone in
    // query order; else members of the companies (by primary or further
    // company), then superusers of other companies, each group by name.
    static QList<StoredParticipant*> kandidaten(const QList<StoredParticipant*>& all, const QSet<QUuid>& firmenIDs);
    // The name a typed entry creates: blanks and tabs trimmed at both ends
    // (line breaks kept); none when nothing is left.
    static std::optional<QString> trimmedName(const QString& typed);

    AttendeeSelectorModel(Transcription& transcription, ModelContext& context, QObject* parent = nullptr);

    QList<StoredParticipant*> attendees() const;
    QSet<QUuid> attendeeIDs() const;
    QList<StoredParticipant*> allParticipants() const;
    QList<StoredParticipant*> kandidaten() const;
    // The company names joined with " / "; none without a company.
    std::optional<QString> firmenName() const;

    // Makes the attendees equal to the set: kept ones stay in place, new
    // ones follow in query order; unknown ids are ignored.
    void schreibeAttendees(const QSet<QUuid>& ids);
    void removeAttendee(const QUuid& id);
    // Creates a new person (always: no look-up by name) and appends it.
    void legePersonAn(const QString& typed);

signals:
    void changed();

private:
    void write(const QList<StoredParticipant*>& list);

    Transcription& transcription_;
    ModelContext& context_;
};
