// The library's store file as another program, an old version or a damaged
// disk may have left it: an empty store of the current layout is changed by
// the input (SQL: rows with values of any type, the schema record, tables and
// columns renamed, added or dropped), then opened the way the app opens it,
// and every value, list and link of every object is read.
#include "FuzzSupport.h"

#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/PromptResult.h"
#include "models/RejectedSuggestion.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "models/StoreSchema.h"
#include "platform/persistence/ModelContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdlib>

namespace {
// The store is written on every input; memory-backed when the machine has it.
QString scratch()
{
    static QTemporaryDir* dir = [] {
        auto* d = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? new QTemporaryDir(QStringLiteral("/dev/shm/halvora-store-fuzz-XXXXXX"))
            : new QTemporaryDir(FuzzSupport::home() + QStringLiteral("/store-XXXXXX"));
        std::atexit([] { delete dir; });
        return d;
    }();
    return dir->path();
}

void clearScratch()
{
    QDir dir(scratch());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

QByteArray emptyStore()
{
    clearScratch();
    const QString path = scratch() + QStringLiteral("/default.store");
    {
        auto container = ModelContainer::open(StoreSchema::shared(), path);
        if (!container)
            abort();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    return f.readAll();
}

// What the input's SQL may do: change rows, tables, columns and indexes.
// Nothing that reaches other files (ATTACH) or leaves code behind in the store
// (triggers, views) for the app's own statements to run.
int authorize(void*, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

void change(const QString& path, const QByteArray& script)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(db, authorize, nullptr);
        int budget = 2000;
        sqlite3_progress_handler(db, 1000, [](void* left) { return --*static_cast<int*>(left) < 0 ? 1 : 0; }, &budget);
        sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

// Every value, list and link through the getters the app reads them with.
template <class T, class... Getters>
void readAll(ModelContext& context, Getters... getters)
{
    for (const auto& object : context.fetch<T>())
        ((void)(object.get()->*getters)(), ...);
}

void readEverything(ModelContainer& container)
{
    ModelContext& context = container.mainContext();
    readAll<Customer>(context,
        &Customer::id, &Customer::name, &Customer::createdAt, &Customer::customVocabulary,
        &Customer::spellingCorrections, &Customer::defaultExportFolder, &Customer::aiContext, &Customer::participants,
        &Customer::transcriptions, &Customer::effectiveVocabulary, &Customer::spellingCorrectionsForAPI);
    readAll<StoredParticipant>(context,
        &StoredParticipant::id, &StoredParticipant::name, &StoredParticipant::firstName, &StoredParticipant::lastName,
        &StoredParticipant::email, &StoredParticipant::role, &StoredParticipant::createdAt,
        &StoredParticipant::usageCount, &StoredParticipant::additionalCustomerIDs, &StoredParticipant::customVocabulary,
        &StoredParticipant::isSuperuser, &StoredParticipant::profileMarkdown, &StoredParticipant::profileLastUpdated,
        &StoredParticipant::birthday, &StoredParticipant::birthYear, &StoredParticipant::family,
        &StoredParticipant::interests, &StoredParticipant::structuredFieldsLastUpdated, &StoredParticipant::customer,
        &StoredParticipant::speakerMappings, &StoredParticipant::rejectedSuggestions,
        &StoredParticipant::attendedTranscriptions, &StoredParticipant::effectiveVocabulary,
        &StoredParticipant::initials);
    readAll<Transcription>(context,
        &Transcription::id, &Transcription::title, &Transcription::meetingDate, &Transcription::createdAt,
        &Transcription::audioURL, &Transcription::transcriptText, &Transcription::rawTranscriptText,
        &Transcription::language, &Transcription::duration, &Transcription::statusRaw, &Transcription::errorMessage,
        &Transcription::expectedParticipantsData, &Transcription::speakersExpected, &Transcription::summary,
        &Transcription::keyTopics, &Transcription::keywords, &Transcription::boostWordSuggestionsData,
        &Transcription::reviewItemsData, &Transcription::lastExportedURL, &Transcription::lastExportedAt,
        &Transcription::assemblyAITranscriptId, &Transcription::utterancesData, &Transcription::smartDefaultApplied,
        &Transcription::isSummaryInProgress, &Transcription::isWorkshopMode, &Transcription::autoDetectSpeakers,
        &Transcription::speakerAttributionUnreliable, &Transcription::processedAt, &Transcription::cloudJobId, &Transcription::customers,
        &Transcription::speakerMappings, &Transcription::attendees, &Transcription::status, &Transcription::customer,
        &Transcription::detectedSpeakers, &Transcription::utterances, &Transcription::reviewItems,
        &Transcription::expectedParticipants, &Transcription::generateFormattedTranscript);
    readAll<SpeakerMapping>(context,
        &SpeakerMapping::id, &SpeakerMapping::speakerLabel, &SpeakerMapping::orderIndex, &SpeakerMapping::userLocked,
        &SpeakerMapping::participant, &SpeakerMapping::transcription);
    readAll<CustomPrompt>(context,
        &CustomPrompt::id, &CustomPrompt::title, &CustomPrompt::promptText, &CustomPrompt::createdAt,
        &CustomPrompt::isBuiltIn);
    readAll<PromptResult>(context,
        &PromptResult::id, &PromptResult::resultText, &PromptResult::createdAt, &PromptResult::transcription,
        &PromptResult::prompt);
    readAll<RejectedSuggestion>(context,
        &RejectedSuggestion::id, &RejectedSuggestion::contentHash, &RejectedSuggestion::rejectedAt,
        &RejectedSuggestion::sourceTranscriptionID, &RejectedSuggestion::participant);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    static const QByteArray empty = emptyStore();
    // VACUUM INTO writes a file wherever its text says.
    const QByteArray script = FuzzSupport::bytes(data, size);
    if (script.toLower().contains("vacuum"))
        return 0;

    clearScratch();
    const QString path = scratch() + QStringLiteral("/default.store");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(empty) != empty.size())
            abort();
    }
    change(path, script);

    QString error;
    ModelContainer::Failure failure = ModelContainer::Failure::none;
    bool opened = false;
    if (auto container = ModelContainer::open(StoreSchema::shared(), path, &error, &failure)) {
        opened = true;
        readEverything(*container);
    }
    // A file the app adapted and opened once opens again, or the next start
    // would lock the user out of the library.
    if (opened && !ModelContainer::open(StoreSchema::shared(), path, &error, &failure))
        abort();
    return 0;
}
