/*
 * Describes how a meeting is stored and turns its raw columns into usable values. Utterances,
 * review items and expected participants are kept as JSON bytes and decoded on reading; only the
 * utterances are cached, and a change of their column clears that cache. The readable transcript
 * is derived from the utterances and the speaker mappings, and refreshFormattedTranscript() writes
 * it anew when either has changed. Accessors differ in how they treat bad data: most fall back to
 * an empty list, and an unknown status reads as failed.
 */
#include "models/Transcription.h"

#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "platform/Clock.h"
#include "core/DurationFormatter.h"
#include "models/SpeakerContextFormatter.h"
#include "core/TextRules.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

EntityDescription& Transcription::declaration()
{
    static EntityDescription d = [] {
        EntityDescription e;
        e.name = QStringLiteral("Transcription");
        const QVariant no(false);
        // The position of an entry is its Attr value, as unreadableValues() shows by casting one
        // to the other. A fifth value of true marks an attribute as lazy. New entries belong at
        // the end, with Attr extended to match.
        e.attributes = {
            {QStringLiteral("id"), AttributeType::Uuid},
            {QStringLiteral("title"), AttributeType::String},
            {QStringLiteral("meetingDate"), AttributeType::Date},
            {QStringLiteral("createdAt"), AttributeType::Date},
            {QStringLiteral("audioURL"), AttributeType::Url, true},
            {QStringLiteral("transcriptText"), AttributeType::String, true, {}, true},
            {QStringLiteral("rawTranscriptText"), AttributeType::String, true, {}, true},
            {QStringLiteral("language"), AttributeType::String},
            {QStringLiteral("duration"), AttributeType::Double},
            {QStringLiteral("statusRaw"), AttributeType::String},
            {QStringLiteral("errorMessage"), AttributeType::String, true},
            {QStringLiteral("expectedParticipantsData"), AttributeType::Data, true},
            {QStringLiteral("speakersExpected"), AttributeType::Int, true},
            {QStringLiteral("summary"), AttributeType::String, true, {}, true},
            {QStringLiteral("keyTopics"), AttributeType::StringList, true},
            {QStringLiteral("keywords"), AttributeType::StringList, true},
            {QStringLiteral("boostWordSuggestionsData"), AttributeType::Data, true, {}, true},
            {QStringLiteral("reviewItemsData"), AttributeType::Data, true, {}, true},
            {QStringLiteral("lastExportedURL"), AttributeType::Url, true},
            {QStringLiteral("lastExportedAt"), AttributeType::Date, true},
            {QStringLiteral("assemblyAITranscriptId"), AttributeType::String, true},
            {QStringLiteral("utterancesData"), AttributeType::Data, true, {}, true},
            {QStringLiteral("smartDefaultApplied"), AttributeType::Bool, false, no},
            {QStringLiteral("isSummaryInProgress"), AttributeType::Bool, false, no},
            {QStringLiteral("isWorkshopMode"), AttributeType::Bool, false, no},
            {QStringLiteral("autoDetectSpeakers"), AttributeType::Bool, false, no},
            {QStringLiteral("speakerAttributionUnreliable"), AttributeType::Bool, false, no},
            {QStringLiteral("processedAt"), AttributeType::Date, true},
            // Kept with the large values, though short: a library from before
            // this column gets it appended behind them, and a narrow column
            // there would make the first start rewrite the whole table. It is
            // read only when a job starts or is let go.
            {QStringLiteral("cloudJobId"), AttributeType::String, true, {}, true},
            // Behind the large values for the same reason; read when an upload is prepared.
            {QStringLiteral("compressBeforeUpload"), AttributeType::Bool, false, no, true},
            // Behind the large values for the same reason; read when a new transcription is asked for.
            {QStringLiteral("hasUserEdits"), AttributeType::Bool, false, no, true},
            // Behind the large values for the same reason; read with the kept job.
            {QStringLiteral("cloudJobSetUp"), AttributeType::String, true, {}, true},
            {QStringLiteral("cloudStartUnanswered"), AttributeType::Bool, false, no, true},
            {QStringLiteral("summaryAnsweredEmpty"), AttributeType::Bool, false, no, true},
            // Behind the large values for the same reason; read when an upload is prepared.
            {QStringLiteral("audioIdentity"), AttributeType::String, true, {}, true},
            {QStringLiteral("audioDiffers"), AttributeType::Bool, false, no, true},
            // The people chosen for the meeting, by id, beside their names in
            // expectedParticipantsData; absent in meetings of earlier editions.
            {QStringLiteral("expectedParticipantIDsData"), AttributeType::Data, true, {}, true},
            // Behind the large values for the same reason; read when the analysis tab is shown.
            {QStringLiteral("promptsAnsweredUnusable"), AttributeType::StringList, true, {}, true},
            // Behind the large values for the same reason; read when an analysis starts or its tab is shown.
            {QStringLiteral("analysisCallsData"), AttributeType::Data, true, {}, true},
        };
        // Deleting a meeting deletes its speaker mappings through Cascade, while the customers and
        // attendees carry no such rule here. The schema allows several customers, although
        // customer() and setCustomer() deal with one.
        e.relationships = {
            {QStringLiteral("customers"), QStringLiteral("Customer"), true, QStringLiteral("transcriptions")},
            {QStringLiteral("speakerMappings"), QStringLiteral("SpeakerMapping"), true, QStringLiteral("transcription"), DeleteRule::Cascade},
            {QStringLiteral("attendees"), QStringLiteral("StoredParticipant"), true, QStringLiteral("attendedTranscriptions")},
        };
        // The library search and the welcome page's word count read these
        // instead of every transcript.
        e.searchedAttributes = {QStringLiteral("title"), QStringLiteral("transcriptText")};
        e.countedAttribute = QStringLiteral("transcriptText");
        // The first window shows none of them: a large library reads its
        // meetings once the window is up.
        e.readAfterOpening = true;
        e.materialize = [] {
            // The object and its reference count in one block.
            struct Made : Transcription { };
            return std::shared_ptr<PersistentModel>(std::make_shared<Made>());
        };
        return e;
    }();
    return d;
}

// The schema must exist before the first object does; declaration() alone would not build it.
const EntityDescription& Transcription::entityDescription()
{
    StoreSchema::shared();
    return declaration();
}

Transcription::Transcription()
    : PersistentModel(entityDescription())
{
}

// A new meeting starts in the status "recording" with length 0. No customer is set here, so that
// relationship stays unset until the caller assigns one.
std::shared_ptr<Transcription> Transcription::create(const QString& title, const QDateTime& meetingDate, const QString& language)
{
    std::shared_ptr<Transcription> t(new Transcription());
    t->setId(QUuid::createUuid());
    t->setTitle(title);
    t->setMeetingDate(meetingDate);
    t->setCreatedAt(Clock::shared().now());
    t->setLanguage(language);
    t->setDuration(0);
    t->setStatusRaw(QStringLiteral("recording"));
    t->setSpeakerMappings({});
    t->setAttendees({});
    return t;
}

// An absent value stays distinct from an empty address: nullopt means nothing was stored.
std::optional<QUrl> Transcription::urlValue(int attr) const
{
    const auto s = optionalString(attr);
    return s ? std::optional<QUrl>(QUrl(*s)) : std::nullopt;
}

void Transcription::setUrlValue(int attr, const std::optional<QUrl>& v)
{
    // Fully encoded text is plain ASCII and parses back to the same address; a blank in a file
    // name, for instance, is stored as %20.
    setOptionalString(attr, v ? std::optional<QString>(v->toString(QUrl::FullyEncoded)) : std::nullopt);
}

// Checks the lazy attributes only, since those are read apart from the row and can fail on their
// own. The index serves both as position in the description and as Attr.
QList<Transcription::Attr> Transcription::unreadableValues() const
{
    QList<Attr> out;
    const auto& attributes = entity().attributes;
    for (size_t a = 0; a < attributes.size(); ++a)
        if (attributes[a].lazy && isUnreadable(int(a)))
            out << Attr(a);
    return out;
}

QList<Customer*> Transcription::customers() const { return toManyAs<Customer>(Customers); }
void Transcription::setCustomers(const QList<Customer*>& v) { setToManyFrom(Customers, v); }
QList<SpeakerMapping*> Transcription::speakerMappings() const { return toManyAs<SpeakerMapping>(SpeakerMappings); }
void Transcription::setSpeakerMappings(const QList<SpeakerMapping*>& v) { setToManyFrom(SpeakerMappings, v); }
QList<StoredParticipant*> Transcription::attendees() const { return toManyAs<StoredParticipant>(Attendees); }
void Transcription::setAttendees(const QList<StoredParticipant*>& v) { setToManyFrom(Attendees, v); }

TranscriptionStatus Transcription::status() const { return statusOf(statusRaw()); }

// A word that is not known, perhaps from a damaged row, reads as failed, so callers always get a
// valid status.
TranscriptionStatus Transcription::statusOf(const QString& raw)
{
    return TranscriptionStatuses::fromRawValue(raw).value_or(TranscriptionStatus::failed);
}

void Transcription::setStatus(TranscriptionStatus s) { setStatusRaw(TranscriptionStatuses::rawValue(s)); }

// The first in the list stands for the meeting's company; null when there is none.
Customer* Transcription::customer() const
{
    const auto& list = toMany(Customers);
    return list.empty() ? nullptr : static_cast<Customer*>(list.front());
}

// Null clears the list. A company already in it, compared by id, leaves the list untouched, so no
// change is recorded. Any other company replaces the whole list: A and B followed by
// setCustomer(C) leaves just C.
void Transcription::setCustomer(Customer* c)
{
    if (!c) {
        setCustomers({});
        return;
    }
    if (isRelationshipSet(Customers)) {
        for (Customer* existing : customers())
            if (existing->id() == c->id())
                return;
    }
    setCustomers({c});
}

// Labels are brought to composed form (NFC) first, so an "é" written as one code point or as two
// counts as one speaker. The result is sorted, not in order of appearance.
QStringList Transcription::detectedSpeakers() const
{
    QStringList labels;
    QSet<QString> seen;
    for (const Utterance& u : utterances()) {
        const QString n = u.speaker.normalized(QString::NormalizationForm_C);
        if (!seen.contains(n)) {
            seen.insert(n);
            labels << n;
        }
    }
    std::sort(labels.begin(), labels.end(), TextRules::scalarLess);
    return labels;
}

// Decoded on the first call and kept, because formatting and refreshing ask for the list
// repeatedly. A meeting without data caches an empty list, so it is not looked up again either.
QList<Utterance> Transcription::utterances() const
{
    if (!utterances_) {
        const auto d = utterancesData();
        utterances_ = d ? Utterance::decodeList(*d) : QList<Utterance>{};
    }
    return *utterances_;
}

// Without this, utterances() would go on returning the list decoded from the former data.
void Transcription::valueDidChange(int attribute)
{
    if (attribute == UtterancesData)
        utterances_.reset();
}

// Goes through the stored column and does not fill the cache; the next utterances() call decodes
// what was written.
void Transcription::setUtterances(const QList<Utterance>& list) { setUtterancesData(Utterance::encodeList(list)); }

// Not cached, so every call decodes anew and the items get different ids each time. Keep one
// result if items are to be told apart by id.
QList<TranscriptReviewItem> Transcription::reviewItems() const
{
    const auto d = reviewItemsData();
    return d ? TranscriptReviewItem::decodeList(*d) : QList<TranscriptReviewItem>{};
}

void Transcription::setReviewItems(const QList<TranscriptReviewItem>& list) { setReviewItemsData(TranscriptReviewItem::encodeList(list)); }

QStringList Transcription::expectedParticipants() const
{
    const auto d = expectedParticipantsData();
    if (!d)
        return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*d, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QStringList out;
    for (const QJsonValue& v : doc.array()) {
        // One element that is not a string empties the whole list, so a partly readable list is
        // not taken for the complete one.
        if (!v.isString())
            return {};
        out << v.toString();
    }
    return out;
}

void Transcription::setExpectedParticipants(const QStringList& names)
{
    setExpectedParticipantsData(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}

// nullopt means that no ids were ever stored, and StoredParticipant::rename() leaves such
// meetings' names alone. An empty list means nobody was chosen or the data could not be read.
std::optional<QList<QUuid>> Transcription::expectedParticipantIDs() const
{
    const auto d = optionalData(ExpectedParticipantIDsData);
    if (!d)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*d, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return QList<QUuid>{};
    QList<QUuid> out;
    for (const QJsonValue& v : doc.array()) {
        // An element that is not a string becomes an empty string here and so a null id, which the
        // next check rejects like malformed text.
        const QUuid id(v.toString());
        if (id.isNull())
            return QList<QUuid>{};
        out << id;
    }
    return out;
}

// An empty list is stored as "[]", so it reads back as an empty list and not as nullopt.
void Transcription::setExpectedParticipantIDs(const QList<QUuid>& ids)
{
    QJsonArray array;
    for (const QUuid& id : ids)
        array.append(TextRules::uuidString(id));
    setOptionalData(ExpectedParticipantIDsData, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Takes one of three ways: without utterances the raw text, with unreliable attribution lines
// without speakers, otherwise one block per utterance. An utterance by label "A", mapped to Ann
// Lee, becomes its start time in brackets, then "**Ann Lee:**" and the text, with an empty line
// between blocks.
QString Transcription::generateFormattedTranscript() const
{
    const QList<Utterance> list = utterances();
    if (list.isEmpty())
        return rawTranscriptText().value_or(QString(QLatin1String("")));
    // Without trustworthy attribution the lines keep time and text only.
    if (speakerAttributionUnreliable())
        return SpeakerContextFormatter::render(SpeakerContextFormatter::lines(list));
    QHash<QString, QString> names;
    // The first mapping of a label wins when a label is mapped twice.
    for (SpeakerMapping* m : speakerMappings()) {
        if (names.contains(m->speakerLabel()))
            continue;
        StoredParticipant* p = m->participant();
        // A mapping without a person enters the label itself, which also keeps a later mapping of
        // the same label from taking its place.
        names.insert(m->speakerLabel(), p ? p->name() : m->speakerLabel());
    }
    QStringList blocks;
    blocks.reserve(list.size());
    for (const Utterance& u : list) {
        const QString time = QLatin1Char('[') + DurationFormatter::hms(u.start) + QLatin1Char(']');
        // A label without a mapping is shown as it is. The lookup uses the utterance's label
        // unchanged, not the composed form that detectedSpeakers() returns.
        blocks << time + QStringLiteral(" **") + names.value(u.speaker, u.speaker) + QStringLiteral(":** ") + u.text;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

// Returns true only when the stored text was replaced. Called after a name behind the transcript
// has changed, as in StoredParticipant::rename().
bool Transcription::refreshFormattedTranscript()
{
    const auto stored = transcriptText();
    // Three cases are left alone: no text stored yet, text that could not be read and must not be
    // overwritten, and no utterances, where the formatter would return the raw text in place of
    // the stored one.
    if (!stored || transcriptUnreadable() || utterances().isEmpty())
        return false;
    const QString fresh = generateFormattedTranscript();
    // An equal text is not written, so calling this for many meetings changes only those that
    // really differ.
    if (fresh == *stored)
        return false;
    setTranscriptText(fresh);
    return true;
}
