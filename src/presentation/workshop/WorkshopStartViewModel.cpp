#include "presentation/workshop/WorkshopStartViewModel.h"

#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/PartialFiles.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "core/FutureContinuation.h"
#include "presentation/ImportReviewModel.h"
#include "presentation/PostRecordingReviewModel.h"
#include "presentation/importing/AudioImportIntake.h"
#include "services/audio/AudioImportCheck.h"
#include "services/store/PaidStepGate.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>
#include <cmath>

WorkshopStartViewModel::WorkshopStartViewModel(AppState& appState, ModelContext& context, QObject* parent)
    : QObject(parent)
    , appState_(appState)
    , context_(context)
{
    reload();
    // The queries follow every change of companies and people made elsewhere.
    connect(&context_, &ModelContext::changed, this, [this] {
        reload();
        emit changed();
    });
    connect(&appState_, &AppState::isTranscribingChanged, this, &WorkshopStartViewModel::changed);
}

WorkshopStartViewModel::~WorkshopStartViewModel()
{
    if (checkStop_)
        checkStop_->raise();
    // A copy of ours no start took goes with the screen; one handed on to a
    // start stays for it (PartialFiles::handOn).
    if (pickedURL_)
        PartialFiles::shared().discard(*pickedURL_);
}

const QList<WorkshopStartViewModel::LanguageOption>& WorkshopStartViewModel::languageOptions()
{
    static const QList<LanguageOption> options { { "Deutsch", "de" }, { "Englisch", "en" }, { "Automatisch", "auto" } };
    return options;
}

void WorkshopStartViewModel::reload()
{
    const auto byName = [](const auto& a, const auto& b) { return a.name() < b.name(); };
    customers_ = context_.fetch<Customer>({}, byName);
    allParticipants_ = context_.fetch<StoredParticipant>({}, byName);
}

bool WorkshopStartViewModel::canStart() const
{
    return !starting_ && canStart(pickedURL_.has_value(), appState_.isTranscribing(), mode_, mainSpeakerName_) && !paidStepRefusal();
}

std::optional<QString> WorkshopStartViewModel::paidStepRefusal() { return PaidStepGate::refusalNow(); }

std::optional<QString> WorkshopStartViewModel::startWaitReason() const
{
    return startWaitReason(appState_.isTranscribing(), paidStepRefusal());
}

std::optional<QString> WorkshopStartViewModel::startWaitReason(bool isTranscribing, const std::optional<QString>& paidStepRefusal)
{
    // The refusal outlasts the running job: it is the one worth telling.
    if (paidStepRefusal)
        return paidStepRefusal;
    if (isTranscribing)
        return localized("Eine andere Aufnahme wird gerade transkribiert. Der Workshop kann danach gestartet werden.");
    return std::nullopt;
}

QList<StoredParticipant*> WorkshopStartViewModel::searchMatches() const
{
    QList<StoredParticipant*> people;
    for (const auto& p : allParticipants_)
        people.append(p.get());
    return PostRecordingReviewModel::mainSpeakerSearchMatches(people, mainSpeakerName_, mainSpeakerID_);
}

QList<Customer*> WorkshopStartViewModel::selectedCustomers() const
{
    QList<Customer*> all;
    for (const auto& c : customers_)
        all.append(c.get());
    return PostRecordingReviewModel::selectedCustomers(all, selectedCustomerIDs_);
}

QList<Customer*> WorkshopStartViewModel::customerList() const
{
    QList<Customer*> all;
    for (const auto& c : customers_)
        all.append(c.get());
    return sortedForList(all);
}

void WorkshopStartViewModel::appear()
{
    selectedLanguage_ = UserDefaults::standard().stringOr(SettingsKeys::assemblyAIDefaultLanguage, QStringLiteral("de"));
    emit changed();
}

void WorkshopStartViewModel::setMode(WorkshopMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    emit changed();
}

void WorkshopStartViewModel::setMainSpeakerName(const QString& name)
{
    if (name == mainSpeakerName_)
        return;
    mainSpeakerName_ = name;
    emit changed();
}

void WorkshopStartViewModel::chooseHit(const StoredParticipant& participant)
{
    mainSpeakerID_ = participant.id();
    mainSpeakerName_ = participant.name();
    emit changed();
}

void WorkshopStartViewModel::toggleCustomer(const QUuid& id)
{
    if (!selectedCustomerIDs_.remove(id))
        selectedCustomerIDs_.insert(id);
    emit changed();
}

void WorkshopStartViewModel::removeCustomer(const QUuid& id)
{
    if (selectedCustomerIDs_.remove(id))
        emit changed();
}

void WorkshopStartViewModel::setSelectedLanguage(const QString& code)
{
    if (code == selectedLanguage_)
        return;
    selectedLanguage_ = code;
    emit changed();
}

void WorkshopStartViewModel::setTitleText(const QString& title)
{
    if (title == titleText_)
        return;
    titleText_ = title;
    emit changed();
}

void WorkshopStartViewModel::setMeetingDate(const QDateTime& date)
{
    if (date == meetingDate_)
        return;
    meetingDate_ = date;
    emit changed();
}

void WorkshopStartViewModel::handleImportResult(const QStringList& urls)
{
    if (urls.isEmpty())
        return;
    take(urls.first(), true);
}

void WorkshopStartViewModel::takeTrimmedFile(const QString& url)
{
    take(url, false);
}

void WorkshopStartViewModel::take(const QString& path, bool titleFollows)
{
    // The file goes through the same check as every other import: refused by
    // name or when (almost) nothing plays, and measured by what decodes, so
    // the length and the price shown are what the upload will be billed for.
    // Until the verdict the former file stays picked; the latest pick wins.
    const int generation = ++checkGeneration_;
    // The earlier pick's check ends: a long file's copy would run on for nobody.
    if (checkStop_)
        checkStop_->raise();
    checkStop_ = WorkStop::create();
    checking_ = true;
    checkingName_ = QFileInfo(path).fileName();
    checkProgress_.reset();
    emit changed();
    // A recording a meeting holds already is refused before it is copied.
    const QPointer<WorkshopStartViewModel> self(this);
    AudioImportIntake::startImportOf(
        appState_, this, path, [self, generation] { return self && generation == self->checkGeneration_; },
        [self, path, titleFollows, generation] { self->measure(path, titleFollows, generation); },
        [self] {
            self->checking_ = false;
            self->checkStop_.reset();
            emit self->changed();
        });
}

void WorkshopStartViewModel::measure(const QString& path, bool titleFollows, int generation)
{
    const QFuture<AudioImportCheck::Measurement> check = AudioImportCheck::runMeasured(path, checkStop_);
    AudioImportCheck::watchProgress(check, this, [this, generation](double fraction) {
        if (generation != checkGeneration_ || !checking_)
            return;
        checkProgress_ = fraction;
        emit changed();
    });
    FutureContinuation::onFinished(check, this,
        [this, path, titleFollows, generation](const AudioImportCheck::Measurement& m) {
            if (generation != checkGeneration_) {
                AudioImportCheck::dropCopy(m, path);
                return;
            }
            checking_ = false;
            if (m.rejection) {
                AudioImportIntake::reportRejection(appState_, path, *m.rejection);
                emit changed();
                return;
            }
            // A title the user typed survives; one that only echoed the old file follows the new one.
            const bool replaceTitle = titleFollows
                && (titleText_.isEmpty() || titleText_ == fileTitle(pickedURL_) || titleText_ == fileTitle(pickedSource_));
            // A file of several streams comes as a single-stream copy. A
            // copy replaced by a later pick goes, unless a start made with
            // it is on its way (handed on) or a meeting took it.
            if (pickedURL_ && *pickedURL_ != m.file)
                PartialFiles::shared().discard(*pickedURL_);
            pickedURL_ = m.file;
            pickedSource_ = path;
            pickedBytes_ = m.bytes;
            audioSeconds_ = m.seconds;
            if (replaceTitle)
                titleText_ = fileTitle(pickedSource_);
            likelyMeeting_.reset();
            emit changed();
            askLikely(generation);
        });
}

void WorkshopStartViewModel::askLikely(int generation)
{
    if (!pickedURL_)
        return;
    // A file that only holds what a meeting's file holds may be that
    // recording again: the user is told before a start is paid.
    const QPointer<WorkshopStartViewModel> self(this);
    appState_.pipeline().askLikelyRecording(*pickedURL_, this, [self, generation](const std::shared_ptr<Transcription>& meeting) {
        if (!self || generation != self->checkGeneration_ || !meeting)
            return;
        self->likelyMeeting_ = meeting->title();
        emit self->changed();
    });
}

QString WorkshopStartViewModel::likelyMeetingNotice() const
{
    return likelyMeeting_ ? L10n::audioLikelyOf(*likelyMeeting_) : QString();
}

QString WorkshopStartViewModel::checkingText() const
{
    if (checkingName_.isEmpty())
        return localized("Datei wird geprüft …");
    QString text = localized("„%1“ wird geprüft …").arg(checkingName_);
    if (checkProgress_)
        text = localized("%1 %2 %").arg(text, QString::number(std::lround(*checkProgress_ * 100)));
    return text;
}

void WorkshopStartViewModel::cancelCheck()
{
    if (!checking_)
        return;
    // The check's answer finds a later generation and lets its copy go.
    ++checkGeneration_;
    if (checkStop_)
        std::exchange(checkStop_, nullptr)->raise();
    checking_ = false;
    emit changed();
}

QString WorkshopStartViewModel::pickedFileName() const
{
    return pickedURL_ ? QFileInfo(pickedSource_.isEmpty() ? *pickedURL_ : pickedSource_).fileName() : QString();
}

QString WorkshopStartViewModel::fileDetailLine() const
{
    if (!pickedURL_)
        return {};
    // The user's file as its check found it.
    return ImportReviewModel::fileDetailLine(pickedBytes_ >= 0 ? pickedBytes_ : QFileInfo(*pickedURL_).size(), audioSeconds_);
}

QString WorkshopStartViewModel::costLine() const
{
    return pickedURL_ ? ImportReviewModel::costLine(audioSeconds_) : QString();
}

void WorkshopStartViewModel::startWorkshopTranscription()
{
    if (!canStart())
        return;
    const QString title = startTitle(titleText_, *pickedURL_);
    // A name typed in full, in any way names are written ("Roth, Jan"), is
    // the person of that name when only one carries it; of two, neither is
    // guessed and the speaker window asks.
    StoredParticipant* picked = nullptr;
    QList<StoredParticipant*> carriers;
    const QString typed = TextRules::personNameKey(TextRules::trimWhitespace(mainSpeakerName_));
    for (const auto& p : allParticipants_) {
        if (mainSpeakerID_ && p->id() == *mainSpeakerID_)
            picked = p.get();
        if (TextRules::personNameKey(p->name()) == typed)
            carriers.append(p.get());
    }
    if ((!picked || TextRules::personNameKey(picked->name()) != typed) && carriers.size() == 1)
        picked = carriers.first();
    const SetUp s = setUp(mode_, mainSpeakerName_, picked);
    // The choices go with this start only, never into the next recording's form.
    RecordingSetUp chosen;
    chosen.participantNames = s.selectedParticipants;
    chosen.customers = selectedCustomers();
    chosen.isWorkshopMode = true;
    chosen.autoDetectSpeakers = s.autoDetectSpeakers;
    // The keynote's main speaker goes as the meeting's first attendee: the
    // person picked, never another found by a part of the name.
    if (s.mainSpeakerID) {
        chosen.mainSpeaker = s.selectedParticipants.isEmpty() ? QString() : *s.selectedParticipants.cbegin();
        chosen.mainSpeakerID = s.mainSpeakerID;
    }
    // A copy of ours goes to the start: a meeting made of it keeps it, a
    // refused start lets it go at once, as the import form's does.
    const QString url = *pickedURL_;
    PartialFiles::shared().handOn(url);
    starting_ = true;
    emit changed();
    const QPointer<WorkshopStartViewModel> self(this);
    // The job starts once this click has been handled, as a task would.
    QMetaObject::invokeMethod(
        &appState_,
        [state = QPointer<AppState>(&appState_), self, url, title, language = selectedLanguage_, date = meetingDate_, chosen] {
            if (!state)
                return;
            state->startTranscription(url, title, language, date, false, chosen, [self, url](const std::shared_ptr<Transcription>&) {
                if (!self)
                    return;
                self->starting_ = false;
                // The refused start's copy is gone: nothing is picked any more.
                if (self->pickedURL_ == url && !QFileInfo::exists(url)) {
                    self->pickedURL_.reset();
                    self->pickedSource_.clear();
                    self->audioSeconds_ = 0;
                }
                emit self->changed();
            });
        },
        Qt::QueuedConnection);
}

bool WorkshopStartViewModel::canStart(bool hasFile, bool isTranscribing, WorkshopMode mode, const QString& mainSpeakerName)
{
    return hasFile && !isTranscribing && (mode == WorkshopMode::open || !TextRules::trimWhitespace(mainSpeakerName).isEmpty());
}

QString WorkshopStartViewModel::fileTitle(const std::optional<QString>& url)
{
    return url ? QFileInfo(*url).completeBaseName() : QString();
}

QString WorkshopStartViewModel::startTitle(const QString& titleText, const QString& pickedURL)
{
    return TextRules::trimWhitespace(titleText).isEmpty() ? fileTitle(pickedURL) : titleText;
}

WorkshopStartViewModel::SetUp WorkshopStartViewModel::setUp(WorkshopMode mode, const QString& mainSpeakerName,
    const StoredParticipant* chosen)
{
    if (mode == WorkshopMode::open)
        return { {}, true, std::nullopt };
    const QString name = TextRules::trimWhitespace(mainSpeakerName);
    const bool picked = chosen && TextRules::personNameKey(chosen->name()) == TextRules::personNameKey(name);
    // The person taken is named as she is stored, not as she was typed.
    return { { picked ? TextRules::trimWhitespace(chosen->name()) : name }, false,
        picked ? std::optional<QUuid>(chosen->id()) : std::nullopt };
}

QList<Customer*> WorkshopStartViewModel::sortedForList(const QList<Customer*>& customers)
{
    QList<Customer*> out = customers;
    std::stable_sort(out.begin(), out.end(), [](const Customer* a, const Customer* b) {
        return TextRules::localizedCaseInsensitiveCompare(a->name(), b->name()) < 0;
    });
    return out;
}

QString WorkshopStartViewModel::introText(WorkshopMode mode, const QString& language)
{
    const bool de = language == QLatin1String("de");
    if (mode == WorkshopMode::keynote) {
        return de ? QStringLiteral(
                   "Der Workshop-Modus ist für Aufnahmen mit einer Hauptperson und Publikum gedacht — etwa eine Keynote, "
                   "einen Vortrag oder ein Training. Du benennst die Person am Hauptmikrofon; alle übrigen Stimmen fasst "
                   "Halvora automatisch als \"Publikum\" zusammen. So entsteht ein sauberes, gut lesbares Transkript, in dem "
                   "die Hauptperson im Mittelpunkt steht.\n\n"
                   "Hinweis: Das ist ein pragmatischer Workaround. Die automatische Trennung in Hauptsprecher und Publikum "
                   "klappt mit einem Hauptmikrofon gut, aber nicht zu 100 % — je nach Aufnahme können einzelne Stellen "
                   "abweichen. Du kannst die Sprecher-Zuordnung nach der Transkription jederzeit anpassen.")
                  : QStringLiteral(
                   "Workshop mode is made for recordings with one main speaker and an audience — a keynote, a talk, or a "
                   "training. You name the person on the main microphone, and Halvora automatically groups every other "
                   "voice as “Audience.” The result is a clean, readable transcript focused on the main speaker.\n\n"
                   "Note: this is a pragmatic workaround. Automatically separating the main speaker from the audience works "
                   "well with one main microphone, but not 100 % — depending on the recording, some parts may differ. You "
                   "can adjust the speaker assignment anytime after transcription.");
    }
    return de ? QStringLiteral(
               "Der Offene Workshop ist für Aufnahmen mit vielen Sprechern gedacht — etwa ein langer Workshop in einem "
               "grossen Raum, eine Diskussionsrunde oder ein Gruppen-Termin. Halvora gibt die Sprecheranzahl nicht vor, "
               "sondern lässt alle Stimmen automatisch erkennen. Danach ordnest du die erkannten Sprecher selbst den "
               "Personen zu — ein Hauptsprecher ist hier optional.")
              : QStringLiteral(
               "The open workshop is made for recordings with many speakers — a long workshop in a large room, a panel "
               "discussion, or a group session. Halvora doesn’t pin down the number of speakers; instead it detects every "
               "voice automatically. Afterwards you assign the detected speakers to people yourself — a main speaker is "
               "optional here.");
}

QString WorkshopStartViewModel::hintTitle(WorkshopMode mode, const QString& language)
{
    const bool de = language == QLatin1String("de");
    if (mode == WorkshopMode::keynote)
        return de ? QStringLiteral("Einzelne Publikums-Personen mit Namen?") : QStringLiteral("Need individual audience members by name?");
    return de ? QStringLiteral("Erkennung ist nicht perfekt") : QStringLiteral("Detection isn’t perfect");
}

QString WorkshopStartViewModel::hintBody(WorkshopMode mode, const QString& language)
{
    const bool de = language == QLatin1String("de");
    if (mode == WorkshopMode::keynote) {
        return de ? QStringLiteral(
                   "Dann ist der Workshop-Modus nicht das Richtige. Nimm die Aufnahme stattdessen als normales Meeting auf — "
                   "dort lässt sich jeder Sprecher einzeln benennen und zuordnen. Der Workshop-Modus fasst das Publikum "
                   "bewusst zu einer Gruppe zusammen.")
                  : QStringLiteral(
                   "Then workshop mode isn’t the right fit. Record it as a normal meeting instead — there you can name and "
                   "assign every speaker individually. Workshop mode intentionally groups the audience into one.");
    }
    return de ? QStringLiteral(
               "In grossen Räumen ist die automatische Sprecher-Erkennung nicht perfekt. Es kann passieren, dass dieselbe "
               "Person als zwei Labels erkannt wird (zum Beispiel B und C). Das ist kein Problem: In der Sprecher-Zuordnung "
               "kannst du solche Labels einfach derselben Person zuordnen und so zusammenführen.")
              : QStringLiteral(
               "In large rooms, automatic speaker detection isn’t perfect. The same person may be detected as two labels "
               "(for example B and C). That’s fine: in the speaker assignment you can simply map such labels to the same "
               "person and merge them.");
}
