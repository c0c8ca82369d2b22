#pragma once

#include "core/SpellingCorrectionGuard.h"
#include "models/SpellingCorrection.h"
#include "platform/persistence/PersistentModel.h"

#include <QUrl>
#include <QVariantMap>

class StoredParticipant;
class Transcription;

// A company the user meets with: its key terms, spelling rules, export folder
// and AI context; linked to its people and its meetings.
class Customer : public PersistentModel {
    Q_OBJECT
public:
    enum Attr : int { Id, Name, CreatedAt, CustomVocabulary, SpellingCorrections, DefaultExportFolder, AiContext };
    Q_ENUM(Attr)
    enum Rel : int { Participants, Transcriptions };
    Q_ENUM(Rel)

    static EntityDescription& declaration();
    static const EntityDescription& entityDescription();

    static std::shared_ptr<Customer> create(const QString& name);

    QUuid id() const { return value(Id).toUuid(); }
    void setId(const QUuid& v) { setValue(Id, v); }
    QString name() const { return stringValue(Name); }
    void setName(const QString& v) { setValue(Name, v); }
    QDateTime createdAt() const { return dateValue(CreatedAt); }
    void setCreatedAt(const QDateTime& v) { setValue(CreatedAt, v.toUTC()); }
    QStringList customVocabulary() const { return stringListValue(CustomVocabulary); }
    void setCustomVocabulary(const QStringList& v) { setStringListValue(CustomVocabulary, v); }
    // Empty when the stored rules cannot be read.
    QList<SpellingCorrection> spellingCorrections() const;
    void setSpellingCorrections(const QList<SpellingCorrection>& v);
    std::optional<QUrl> defaultExportFolder() const;
    void setDefaultExportFolder(const std::optional<QUrl>& v);
    std::optional<QString> aiContext() const { return optionalString(AiContext); }
    void setAiContext(const std::optional<QString>& v) { setOptionalString(AiContext, v); }

    QList<StoredParticipant*> participants() const;
    void setParticipants(const QList<StoredParticipant*>& v);
    QList<Transcription*> transcriptions() const;
    void setTranscriptions(const QList<Transcription*>& v);

    // The key terms took the name when the company was made: a new name
    // takes its place there, or the old name would still go out as a term.
    void rename(const QString& name);
    // The name first, unless the key terms already hold it.
    QStringList effectiveVocabulary() const;
    void addToVocabulary(const QStringList& words);
    void removeFromVocabulary(const QString& word);
    // The spelling guard's judgement of a proposed rule against this company's
    // people, key terms and rules.
    SpellingCorrectionGuard::Ergebnis judgeSpellingCorrection(const QStringList& from, const QString& to) const;
    // The company's own name and its people's names that the rule would
    // rewrite (SpellingCorrectionGuard::umgeschriebeneNamen).
    QStringList namesRewrittenBy(const QStringList& from, const QString& to) const;
    // Stores a rule made of the wrong spellings the spelling guard accepts;
    // refusals are logged. A wrong spelling that would rewrite the company's
    // or a person's name is stored only once the user said yes to it
    // (`namesConfirmed`); otherwise it is left out and logged.
    void addSpellingCorrection(const QStringList& from, const QString& to, bool namesConfirmed = false);
    void removeSpellingCorrection(const SpellingCorrection& correction);
    // One map per rule with exactly "from" (QStringList) and "to" (QString).
    QList<QVariantMap> spellingCorrectionsForAPI() const;

private:
    Customer();
};
