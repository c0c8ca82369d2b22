#pragma once

#include "platform/persistence/PersistentModel.h"

class Customer;
class SpeakerMapping;
class RejectedSuggestion;
class Transcription;

// A stored person: identity, contact data, key terms, Markdown profile,
// usage count; the target of speaker assignments and attendee lists.
class StoredParticipant : public PersistentModel {
    Q_OBJECT
public:
    enum Attr : int {
        Id,
        Name,
        FirstName,
        LastName,
        Email,
        Role,
        CreatedAt,
        UsageCount,
        AdditionalCustomerIDs,
        CustomVocabulary,
        IsSuperuser,
        ProfileMarkdown,
        ProfileLastUpdated,
        Birthday,
        BirthYear,
        Family,
        Interests,
        StructuredFieldsLastUpdated,
    };
    Q_ENUM(Attr)
    enum Rel : int { CustomerRel, SpeakerMappings, RejectedSuggestions, AttendedTranscriptions };
    Q_ENUM(Rel)

    static EntityDescription& declaration();
    static const EntityDescription& entityDescription();

    // From a full name, split into first and last name at the first blank.
    static std::shared_ptr<StoredParticipant> create(
        const QString& name, const std::optional<QString>& email, const std::optional<QString>& role, Customer* customer);
    // From separate names; the full name joins the non-empty ones.
    static std::shared_ptr<StoredParticipant> create(const QString& firstName, const QString& lastName,
        const std::optional<QString>& email, const std::optional<QString>& role, Customer* customer);

    // Splits at the first blank (U+0020) after leading blanks: (first, rest).
    static std::pair<QString, QString> splitName(const QString& name);

    QUuid id() const { return value(Id).toUuid(); }
    void setId(const QUuid& v) { setValue(Id, v); }
    QString name() const { return stringValue(Name); }
    void setName(const QString& v) { setValue(Name, v); }
    QString firstName() const { return stringValue(FirstName); }
    void setFirstName(const QString& v) { setValue(FirstName, v); }
    QString lastName() const { return stringValue(LastName); }
    void setLastName(const QString& v) { setValue(LastName, v); }
    std::optional<QString> email() const { return optionalString(Email); }
    void setEmail(const std::optional<QString>& v) { setOptionalString(Email, v); }
    std::optional<QString> role() const { return optionalString(Role); }
    void setRole(const std::optional<QString>& v) { setOptionalString(Role, v); }
    QDateTime createdAt() const { return dateValue(CreatedAt); }
    void setCreatedAt(const QDateTime& v) { setValue(CreatedAt, v.toUTC()); }
    qint64 usageCount() const { return value(UsageCount).toLongLong(); }
    void setUsageCount(qint64 v) { setValue(UsageCount, v); }
    QList<QUuid> additionalCustomerIDs() const { return uuidListValue(AdditionalCustomerIDs); }
    void setAdditionalCustomerIDs(const QList<QUuid>& v) { setUuidListValue(AdditionalCustomerIDs, v); }
    QStringList customVocabulary() const { return stringListValue(CustomVocabulary); }
    void setCustomVocabulary(const QStringList& v) { setStringListValue(CustomVocabulary, v); }
    bool isSuperuser() const { return value(IsSuperuser).toBool(); }
    void setIsSuperuser(bool v) { setValue(IsSuperuser, v); }
    QString profileMarkdown() const { return stringValue(ProfileMarkdown); }
    void setProfileMarkdown(const QString& v) { setValue(ProfileMarkdown, v); }
    std::optional<QDateTime> profileLastUpdated() const { return optionalDate(ProfileLastUpdated); }
    void setProfileLastUpdated(const std::optional<QDateTime>& v) { setOptionalDate(ProfileLastUpdated, v); }
    std::optional<QDateTime> birthday() const { return optionalDate(Birthday); }
    void setBirthday(const std::optional<QDateTime>& v) { setOptionalDate(Birthday, v); }
    std::optional<qint64> birthYear() const { return optionalInt(BirthYear); }
    void setBirthYear(const std::optional<qint64>& v) { setOptionalInt(BirthYear, v); }
    QString family() const { return stringValue(Family); }
    void setFamily(const QString& v) { setValue(Family, v); }
    QString interests() const { return stringValue(Interests); }
    void setInterests(const QString& v) { setValue(Interests, v); }
    std::optional<QDateTime> structuredFieldsLastUpdated() const { return optionalDate(StructuredFieldsLastUpdated); }
    void setStructuredFieldsLastUpdated(const std::optional<QDateTime>& v) { setOptionalDate(StructuredFieldsLastUpdated, v); }

    Customer* customer() const;
    void setCustomer(Customer* v);
    QList<SpeakerMapping*> speakerMappings() const;
    void setSpeakerMappings(const QList<SpeakerMapping*>& v);
    QList<RejectedSuggestion*> rejectedSuggestions() const;
    void setRejectedSuggestions(const QList<RejectedSuggestion*>& v);
    QList<Transcription*> attendedTranscriptions() const;
    void setAttendedTranscriptions(const QList<Transcription*>& v);

    void migrateNameIfNeeded();
    // A new full name, split into first and last name; every meeting that
    // maps the person formats its transcript anew with it, and the company's
    // key term of the old name becomes the new one.
    void rename(const QString& name);
    // Before the person is deleted: the company's key term of the name goes,
    // unless another person of the company carries that name.
    void leaveCompanyKeyTerms();
    // The meetings whose speaker mappings name the person, each once.
    QList<Transcription*> namedInTranscriptions() const;
    // Meetings with a confirmed assignment that names the person.
    qint64 confirmedMeetingCount() const;
    bool isAssociatedWith(const QUuid& customerID) const;
    void addToCustomer(Customer* customer);
    void removeFromCustomer(const QUuid& customerID);
    void addToVocabulary(const QStringList& words);
    void removeFromVocabulary(const QString& word);
    QStringList effectiveVocabulary() const;
    QString initials() const;

private:
    StoredParticipant();
    static std::shared_ptr<StoredParticipant> makeNew(const QString& name, const QString& firstName, const QString& lastName,
        const std::optional<QString>& email, const std::optional<QString>& role, Customer* customer);
};
