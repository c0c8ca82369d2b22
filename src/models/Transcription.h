#pragma once

#include "models/TranscriptReviewItem.h"
#include "models/TranscriptionStatus.h"
#include "models/Utterance.h"
#include "platform/persistence/PersistentModel.h"

#include <QUrl>

class Customer;
class SpeakerMapping;
class StoredParticipant;

// One recorded, imported or merged meeting: the record the whole pipeline
// moves forward. Utterances, raw and formatted transcript load on first access.
class Transcription : public PersistentModel {
    Q_OBJECT
public:
    enum Attr : int {
        Id,
        Title,
        MeetingDate,
        CreatedAt,
        AudioURL,
        TranscriptText,
        RawTranscriptText,
        Language,
        Duration,
        StatusRaw,
        ErrorMessage,
        ExpectedParticipantsData,
        SpeakersExpected,
        Summary,
        KeyTopics,
        Keywords,
        BoostWordSuggestionsData,
        ReviewItemsData,
        LastExportedURL,
        LastExportedAt,
        AssemblyAITranscriptId,
        UtterancesData,
        SmartDefaultApplied,
        IsSummaryInProgress,
        IsWorkshopMode,
        AutoDetectSpeakers,
        SpeakerAttributionUnreliable,
        ProcessedAt,
        CloudJobId,
        CompressBeforeUpload,
        HasUserEdits,
        CloudJobSetUp,
        CloudStartUnanswered,
        SummaryAnsweredEmpty,
        AudioIdentity,
        AudioDiffers,
        ExpectedParticipantIDsData,
        PromptsAnsweredUnusable,
        AnalysisCallsData,
    };
    Q_ENUM(Attr)
    enum Rel : int { Customers, SpeakerMappings, Attendees };
    Q_ENUM(Rel)

    static EntityDescription& declaration();
    static const EntityDescription& entityDescription();

    static std::shared_ptr<Transcription> create(const QString& title, const QDateTime& meetingDate, const QString& language);

    QUuid id() const { return value(Id).toUuid(); }
    void setId(const QUuid& v) { setValue(Id, v); }
    QString title() const { return stringValue(Title); }
    void setTitle(const QString& v) { setValue(Title, v); }
    QDateTime meetingDate() const { return dateValue(MeetingDate); }
    void setMeetingDate(const QDateTime& v) { setValue(MeetingDate, v.toUTC()); }
    QDateTime createdAt() const { return dateValue(CreatedAt); }
    void setCreatedAt(const QDateTime& v) { setValue(CreatedAt, v.toUTC()); }
    std::optional<QUrl> audioURL() const { return urlValue(AudioURL); }
    void setAudioURL(const std::optional<QUrl>& v) { setUrlValue(AudioURL, v); }
    std::optional<QString> transcriptText() const { return optionalString(TranscriptText); }
    void setTranscriptText(const std::optional<QString>& v) { setOptionalString(TranscriptText, v); }
    std::optional<QString> rawTranscriptText() const { return optionalString(RawTranscriptText); }
    void setRawTranscriptText(const std::optional<QString>& v) { setOptionalString(RawTranscriptText, v); }
    QString language() const { return stringValue(Language); }
    void setLanguage(const QString& v) { setValue(Language, v); }
    double duration() const { return value(Duration).toDouble(); }
    void setDuration(double v) { setValue(Duration, v); }
    QString statusRaw() const { return stringValue(StatusRaw); }
    void setStatusRaw(const QString& v) { setValue(StatusRaw, v); }
    std::optional<QString> errorMessage() const { return optionalString(ErrorMessage); }
    void setErrorMessage(const std::optional<QString>& v) { setOptionalString(ErrorMessage, v); }
    std::optional<QByteArray> expectedParticipantsData() const { return optionalData(ExpectedParticipantsData); }
    void setExpectedParticipantsData(const std::optional<QByteArray>& v) { setOptionalData(ExpectedParticipantsData, v); }
    std::optional<qint64> speakersExpected() const { return optionalInt(SpeakersExpected); }
    void setSpeakersExpected(const std::optional<qint64>& v) { setOptionalInt(SpeakersExpected, v); }
    std::optional<QString> summary() const { return optionalString(Summary); }
    void setSummary(const std::optional<QString>& v) { setOptionalString(Summary, v); }
    std::optional<QStringList> keyTopics() const { return optionalStringList(KeyTopics); }
    void setKeyTopics(const std::optional<QStringList>& v) { setOptionalStringList(KeyTopics, v); }
    std::optional<QStringList> keywords() const { return optionalStringList(Keywords); }
    void setKeywords(const std::optional<QStringList>& v) { setOptionalStringList(Keywords, v); }
    std::optional<QByteArray> boostWordSuggestionsData() const { return optionalData(BoostWordSuggestionsData); }
    std::optional<QByteArray> reviewItemsData() const { return optionalData(ReviewItemsData); }
    void setReviewItemsData(const std::optional<QByteArray>& v) { setOptionalData(ReviewItemsData, v); }
    std::optional<QUrl> lastExportedURL() const { return urlValue(LastExportedURL); }
    void setLastExportedURL(const std::optional<QUrl>& v) { setUrlValue(LastExportedURL, v); }
    std::optional<QDateTime> lastExportedAt() const { return optionalDate(LastExportedAt); }
    void setLastExportedAt(const std::optional<QDateTime>& v) { setOptionalDate(LastExportedAt, v); }
    // Stores of earlier editions may hold a value here that names a job of
    // another service: nothing acts on it and nothing writes it.
    std::optional<QString> assemblyAITranscriptId() const { return optionalString(AssemblyAITranscriptId); }
    std::optional<QByteArray> utterancesData() const { return optionalData(UtterancesData); }
    void setUtterancesData(const std::optional<QByteArray>& v) { setOptionalData(UtterancesData, v); }
    bool smartDefaultApplied() const { return value(SmartDefaultApplied).toBool(); }
    void setSmartDefaultApplied(bool v) { setValue(SmartDefaultApplied, v); }
    bool isSummaryInProgress() const { return value(IsSummaryInProgress).toBool(); }
    void setIsSummaryInProgress(bool v) { setValue(IsSummaryInProgress, v); }
    bool isWorkshopMode() const { return value(IsWorkshopMode).toBool(); }
    void setIsWorkshopMode(bool v) { setValue(IsWorkshopMode, v); }
    bool autoDetectSpeakers() const { return value(AutoDetectSpeakers).toBool(); }
    void setAutoDetectSpeakers(bool v) { setValue(AutoDetectSpeakers, v); }
    bool speakerAttributionUnreliable() const { return value(SpeakerAttributionUnreliable).toBool(); }
    void setSpeakerAttributionUnreliable(bool v) { setValue(SpeakerAttributionUnreliable, v); }
    std::optional<QDateTime> processedAt() const { return optionalDate(ProcessedAt); }
    void setProcessedAt(const std::optional<QDateTime>& v) { setOptionalDate(ProcessedAt, v); }
    // The backend's job for this meeting while that job may still finish and
    // be billed: a retry continues with it instead of paying for a second one.
    std::optional<QString> cloudJobId() const { return optionalString(CloudJobId); }
    void setCloudJobId(const std::optional<QString>& v) { setOptionalString(CloudJobId, v); }
    // The import asked for the audio to be compressed before it is uploaded:
    // every upload of the meeting sends the compressed copy, a retry's too.
    bool compressBeforeUpload() const { return value(CompressBeforeUpload).toBool(); }
    void setCompressBeforeUpload(bool v) { setValue(CompressBeforeUpload, v); }
    // The user changed the transcript (a line, a corrected name) or set the
    // speaker assignment by hand since the last transcript arrived: a new
    // transcription would replace that, and its question says so.
    bool hasUserEdits() const { return value(HasUserEdits).toBool(); }
    void setHasUserEdits(bool v) { setValue(HasUserEdits, v); }
    // What the kept job was started with (language, speakers, workshop
    // flags; see MeetingActionGate::jobSetUp): a job of other settings is
    // only continued when the user says so.
    std::optional<QString> cloudJobSetUp() const { return optionalString(CloudJobSetUp); }
    void setCloudJobSetUp(const std::optional<QString>& v) { setOptionalString(CloudJobSetUp, v); }
    // A job's start went to the backend and its answer never came: the
    // backend may have made the job, and charges it, without our knowing
    // its id. A new job is only started when the user says so.
    bool cloudStartUnanswered() const { return value(CloudStartUnanswered).toBool(); }
    void setCloudStartUnanswered(bool v) { setValue(CloudStartUnanswered, v); }
    // The last summary call was answered (and charged) with nothing to keep:
    // an empty summary or one that could not be read. Nothing asks for it
    // again on its own; the user may.
    bool summaryAnsweredEmpty() const { return value(SummaryAnsweredEmpty).toBool(); }
    void setSummaryAnsweredEmpty(bool v) { setValue(SummaryAnsweredEmpty, v); }
    // The prompts (by id) whose last run on this meeting was answered, and
    // charged, with a body that could not be used: the tab says so until
    // one of them is answered again.
    QStringList promptsAnsweredUnusable() const { return optionalStringList(PromptsAnsweredUnusable).value_or(QStringList()); }
    void setPromptsAnsweredUnusable(const QStringList& ids)
    {
        setOptionalStringList(PromptsAnsweredUnusable, ids.isEmpty() ? std::nullopt : std::optional<QStringList>(ids));
    }
    // The paid analysis calls sent for this meeting whose answer has not
    // reached it (see AnalysisCalls): the JSON list, absent when none.
    std::optional<QByteArray> analysisCallsData() const { return optionalData(AnalysisCallsData); }
    void setAnalysisCallsData(const std::optional<QByteArray>& v) { setOptionalData(AnalysisCallsData, v); }
    // The audio file as it was when its length was written down: the file
    // itself, its size and a mark of its content (see MeetingAudio::noteFile).
    // Nothing for a meeting whose file was never noted.
    std::optional<QString> audioIdentity() const { return optionalString(AudioIdentity); }
    void setAudioIdentity(const std::optional<QString>& v) { setOptionalString(AudioIdentity, v); }
    // The last upload found another file at the meeting's path than its
    // audio: nothing is uploaded until the user says so.
    bool audioDiffers() const { return value(AudioDiffers).toBool(); }
    void setAudioDiffers(bool v) { setValue(AudioDiffers, v); }
    // What a job of this meeting asks the backend for as the number of
    // speakers: none for an open workshop (found there), 2 for a keynote,
    // else the meeting's own count, if any.
    std::optional<qint64> speakersForJob() const
    {
        if (autoDetectSpeakers())
            return std::nullopt;
        if (isWorkshopMode())
            return 2;
        return speakersExpected();
    }

    QList<Customer*> customers() const;
    void setCustomers(const QList<Customer*>& v);
    QList<SpeakerMapping*> speakerMappings() const;
    void setSpeakerMappings(const QList<SpeakerMapping*>& v);
    QList<StoredParticipant*> attendees() const;
    void setAttendees(const QList<StoredParticipant*>& v);

    // A raw value that names no status reads as failed.
    TranscriptionStatus status() const;
    // The status a stored raw text stands for; an unknown one is a failure.
    static TranscriptionStatus statusOf(const QString& raw);
    void setStatus(TranscriptionStatus s);
    // The first linked company.
    Customer* customer() const;
    // None: no company. A company already linked keeps the others; another one
    // replaces them all.
    void setCustomer(Customer* c);
    // Distinct speaker labels of the utterances, in scalar order.
    QStringList detectedSpeakers() const;

    // The store could not give this meeting's transcript (its utterances or
    // a text of it): it exists, but cannot be read, so it is neither empty
    // nor absent.
    bool transcriptUnreadable() const
    {
        return isUnreadable(UtterancesData) || isUnreadable(TranscriptText) || isUnreadable(RawTranscriptText);
    }
    bool summaryUnreadable() const { return isUnreadable(Summary); }
    bool reviewItemsUnreadable() const { return isUnreadable(ReviewItemsData); }
    // Every value read on demand that the store could not give (each is
    // read now if it was not yet), in attribute order.
    QList<Attr> unreadableValues() const;

    // Decoded once and kept until the stored utterances change, so repeated
    // reads share one list (and the utterances keep their ids).
    QList<Utterance> utterances() const;
    void setUtterances(const QList<Utterance>& list);
    QList<TranscriptReviewItem> reviewItems() const;
    void setReviewItems(const QList<TranscriptReviewItem>& list);
    QStringList expectedParticipants() const;
    void setExpectedParticipants(const QStringList& names);
    // The chosen people by id; none for a meeting that knows them only by
    // their names (one of an earlier edition). An unreadable list is empty.
    std::optional<QList<QUuid>> expectedParticipantIDs() const;
    void setExpectedParticipantIDs(const QList<QUuid>& ids);

    // The Markdown transcript: one block per utterance with its time and,
    // unless attribution is unreliable, the mapped speaker's name.
    QString generateFormattedTranscript() const;
    // Formats the stored transcript text anew from the people mapped now, so
    // a renamed or deleted person reads the same in the transcript and the
    // note. A meeting never formatted, or whose utterances cannot be read,
    // keeps its text. True when the text changed.
    bool refreshFormattedTranscript();

protected:
    void valueDidChange(int attribute) override;

private:
    Transcription();
    std::optional<QUrl> urlValue(int attr) const;
    void setUrlValue(int attr, const std::optional<QUrl>& v);

    mutable std::optional<QList<Utterance>> utterances_;
};
