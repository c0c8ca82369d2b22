/*
 * Takes one meeting's export from the choice of folder to the written note and what follows it.
 * Setters store a choice in the members or the user settings and emit changed(); the getters work
 * their answers out anew from those, so a view only has to read again. The manual folder and the
 * preferred company go together into each question about the target. An export that gets past its
 * checks ends with a path, an error text or a pending overwrite question, which confirmOverwrite()
 * or cancelOverwrite() settles.
 */
#include "presentation/ExportViewModel.h"

#include "core/SettingsKeys.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/FileRevealer.h"
#include "platform/Paths.h"
#include "platform/SchemeHandlers.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "services/export/ObsidianExportService.h"
#include "services/export/TranscriptExportCoordinator.h"
#include "services/store/DatabaseService.h"
#include "services/store/DemoModeService.h"
#include "services/store/MeetingActionGate.h"

#include <QFileInfo>
#include <QUrl>

namespace {
const QString kLogSource = QStringLiteral("ExportView");
constexpr qint64 kConfirmationMs = 2000;

void save() { DatabaseService::shared().modelContext().save(); }
}

// The shared pointer keeps the meeting, and with it the sender of the connection, alive as long as
// this object. `isDemoMode` may be an empty function.
ExportViewModel::ExportViewModel(std::shared_ptr<Transcription> transcription, std::function<bool()> isDemoMode, QObject* parent)
    : QObject(parent)
    , transcription_(std::move(transcription))
    , isDemoMode_(std::move(isDemoMode))
{
    // What the gate says follows the meeting: a transcription that ends
    // makes the export possible.
    connect(transcription_.get(), &PersistentModel::changed, this, &ExportViewModel::changed);
}

void ExportViewModel::shown()
{
    // The stored address can outlive its file, so the file itself decides whether an earlier
    // export counts.
    if (const auto last = transcription_->lastExportedURL(); last && QFileInfo::exists(last->toLocalFile()))
        exportedPath_ = last->toLocalFile();
    // A company already preferred stays when this runs again. Otherwise the first one with a
    // folder wins: of A without, B with and C with a folder, B is taken. If none has a folder it
    // is the first of the list, and without companies the preference stays empty.
    if (!preferredCustomerID_) {
        const QList<Customer*> companies = transcription_->customers();
        for (Customer* c : companies) {
            if (c->defaultExportFolder()) {
                preferredCustomerID_ = c->id();
                break;
            }
        }
        if (!preferredCustomerID_ && !companies.isEmpty())
            preferredCustomerID_ = companies.front()->id();
    }
    emit changed();
}

QString ExportViewModel::exportFormat() const
{
    return UserDefaults::standard().stringOr(SettingsKeys::exportFormat, QStringLiteral("markdown"));
}

void ExportViewModel::setExportFormat(const QString& format)
{
    UserDefaults::standard().setString(SettingsKeys::exportFormat, format);
    emit changed();
}

bool ExportViewModel::copyAgentPromptOnExport() const
{
    return UserDefaults::standard().boolOr(SettingsKeys::exportCopyAgentPromptOnExport, true);
}

void ExportViewModel::setCopyAgentPromptOnExport(bool on)
{
    UserDefaults::standard().setBool(SettingsKeys::exportCopyAgentPromptOnExport, on);
    emit changed();
}

bool ExportViewModel::useObsidian() const { return UserDefaults::standard().boolOr(SettingsKeys::exportUseObsidian, true); }

bool ExportViewModel::showsCompanyRow() const
{
    const QList<Customer*> companies = transcription_->customers();
    // All companies count towards the two, but the choices hold only those with a folder: two
    // companies and one folder show the row with a single choice, one company with a folder shows
    // no row.
    return companies.size() >= 2 && !companyChoices().isEmpty();
}

QList<ExportViewModel::CompanyChoice> ExportViewModel::companyChoices() const
{
    QList<CompanyChoice> out;
    for (Customer* c : transcription_->customers()) {
        if (c->defaultExportFolder())
            out.append({c->id(), displayCustomerName(c->id(), c->name())});
    }
    return out;
}

QString ExportViewModel::displayCustomerName(const QUuid& id, const QString& name) const
{
    // The function is tested before it is called, since calling an empty std::function throws;
    // without one the real name shows.
    return isDemoMode_ && isDemoMode_() ? DemoModeService::companyName(id) : name;
}

void ExportViewModel::setPreferredCustomerID(const std::optional<QUuid>& id)
{
    preferredCustomerID_ = id;
    emit changed();
}

void ExportViewModel::chooseFolder(const QString& folder)
{
    manualFolder_ = folder;
    emit changed();
}

void ExportViewModel::resetManualFolder()
{
    manualFolder_.reset();
    emit changed();
}

QString ExportViewModel::saveAsDefaultTitle() const
{
    // Branches on the same customer() as saveManualFolderAsDefault(), so the title names the place
    // the folder will be written to. The preferred company plays no part in either.
    if (Customer* c = transcription_->customer())
        return L10n::saveAsDefaultForCompany(c->name());
    return localized("Als App-Standard speichern");
}

void ExportViewModel::saveManualFolderAsDefault()
{
    if (!manualFolder_)
        return;
    // Said as saved only once it is written; otherwise the folder stays
    // chosen for this export and the reason is said.
    bool written = false;
    if (Customer* c = transcription_->customer()) {
        c->setDefaultExportFolder(QUrl::fromLocalFile(*manualFolder_));
        written = DatabaseService::shared().save();
    } else {
        UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, *manualFolder_);
        // Setting the value reports nothing here; the result of sync() tells whether it was
        // written.
        written = UserDefaults::standard().sync();
    }
    if (!written) {
        AppLogger::shared().error(QStringLiteral("Export folder not saved as the default: the write failed"), kLogSource);
        exportError_ = localized("Nicht als Standard gespeichert: Der Ordner ließ sich nicht auf den Datenträger schreiben. "
                                 "Er gilt für diesen Export.");
        emit changed();
        return;
    }
    // Dropped only after the write succeeded: from here on the target comes from the stored
    // defaults. showConfirmation() emits changed() for these resets too.
    manualFolder_.reset();
    exportError_.reset();
    showConfirmation(localized("Als Standard gespeichert"));
}

QString ExportViewModel::targetFolder() const
{
    // Passes the same three values as folderSource(), so the folder shown and the reason given for
    // it rest on the same choices. Keep the two calls alike.
    return TranscriptExportCoordinator::targetFolder(*transcription_, manualFolder_, preferredCustomerID_);
}

QString ExportViewModel::folderSource() const
{
    return TranscriptExportCoordinator::folderSource(*transcription_, manualFolder_, preferredCustomerID_);
}

ExportViewModel::SourceSymbol ExportViewModel::sourceSymbol() const
{
    // The order is the precedence: a folder chosen by hand hides the company, and the application
    // is what remains.
    if (manualFolder_)
        return SourceSymbol::manual;
    if (TranscriptExportCoordinator::exportCustomer(*transcription_, preferredCustomerID_))
        return SourceSymbol::company;
    return SourceSymbol::application;
}

QString ExportViewModel::previewFileName() const
{
    // The very name the export writes.
    return ObsidianExportService::generateFilename(*transcription_, exportFormat() == QLatin1String("plaintext"));
}

QString ExportViewModel::shownPath(const QString& path)
{
    const QString home = Paths::homeDir();
    QString shown = path;
    // The check for an empty home matters: replacing an empty string would put "~" around every
    // character. With the home /home/u, /home/u/Notes becomes ~/Notes.
    return home.isEmpty() ? shown : shown.replace(home, QStringLiteral("~"));
}

QString ExportViewModel::lastExportedText() const
{
    const auto at = transcription_->lastExportedAt();
    if (!at)
        return QString();
    return L10n::abbreviatedDateTime(*at);
}

QString ExportViewModel::exportButtonTitle() const
{
    if (isExporting_)
        return localized("Exportiere…");
    return exportedPath_ ? localized("Erneut exportieren") : localized("Exportieren");
}

QString ExportViewModel::exportButtonSymbol() const
{
    return exportedPath_ ? QStringLiteral("arrow.clockwise") : QStringLiteral("square.and.arrow.up");
}

std::optional<QString> ExportViewModel::exportRefusal() const
{
    return MeetingActionGate::now(MeetingAction::exportNote, *transcription_).refusal;
}

std::optional<QString> ExportViewModel::copyRefusal() const
{
    return MeetingActionGate::now(MeetingAction::copyAgentPrompt, *transcription_).refusal;
}

void ExportViewModel::performExport(bool overwrite)
{
    const QString folder = targetFolder();
    if (folder.isEmpty())
        return;
    // Asked again here although exportEnabled() asks it too, because confirmOverwrite() also comes
    // this way and the meeting may have changed while the question was open.
    if (const auto refusal = exportRefusal()) {
        AppLogger::shared().warning(QStringLiteral("Export refused: ") + *refusal, kLogSource);
        exportError_ = refusal;
        exportedPath_.reset();
        emit changed();
        return;
    }
    // The export below runs synchronously, so the flag and the cleared results have to be
    // announced before it for listeners to see them.
    isExporting_ = true;
    exportError_.reset();
    exportedPath_.reset();
    emit changed();
    const auto result = ObsidianExportService::exportTranscription(*transcription_, folder, overwrite);
    if (result) {
        exportedPath_ = result.value();
        transcription_->setLastExportedURL(QUrl::fromLocalFile(result.value()));
        transcription_->setLastExportedAt(Clock::shared().now());
        // Comes after both setters, so one save covers the path and the time.
        save();
        if (TranscriptExportCoordinator::maybeCopyAgentPrompt(result.value(), *transcription_, copyAgentPromptOnExport()))
            showConfirmation(localized("In Zwischenablage kopiert"));
    } else if (result.error().kind == ExportError::Kind::fileExists) {
        // An existing file is a question and no error: exportError_ stays empty and only the path
        // is kept for the view to ask about.
        pendingOverwritePath_ = result.error().path;
    } else {
        const QString message = result.error().description();
        AppLogger::shared().error(QStringLiteral("Obsidian export failed: ") + message, kLogSource);
        exportError_ = message;
    }
    isExporting_ = false;
    emit changed();
}

void ExportViewModel::confirmOverwrite()
{
    // Cleared first because performExport() never resets it; otherwise the question would still
    // stand after the export.
    pendingOverwritePath_.reset();
    performExport(true);
}

void ExportViewModel::cancelOverwrite()
{
    pendingOverwritePath_.reset();
    // The attempt that raised the question had cleared exportedPath_. The meeting's stored address
    // changes only on success, so it still names the previous export.
    if (const auto last = transcription_->lastExportedURL(); last && QFileInfo::exists(last->toLocalFile()))
        exportedPath_ = last->toLocalFile();
    emit changed();
}

void ExportViewModel::copyAgentPrompt()
{
    // Passes true in place of the setting: this copy was asked for directly, whatever is set for
    // copying on export.
    if (exportedPath_ && !copyRefusal() && TranscriptExportCoordinator::maybeCopyAgentPrompt(*exportedPath_, *transcription_, true))
        showConfirmation(localized("In Zwischenablage kopiert"));
}

void ExportViewModel::openInObsidian() const
{
    if (exportedPath_)
        ObsidianExportService::openInObsidian(*exportedPath_);
}

bool ExportViewModel::canOpenInObsidian()
{
    return SchemeHandlers::isRegistered(QStringLiteral("obsidian"));
}

void ExportViewModel::revealInFileManager() const
{
    if (exportedPath_)
        FileRevealer::reveal(*exportedPath_);
}

void ExportViewModel::clearConfirmation()
{
    copyConfirmation_.reset();
    emit changed();
}

void ExportViewModel::showConfirmation(const QString& text)
{
    copyConfirmation_ = text;
    emit changed();
    // Each confirmation clears whatever shows when its time is up.
    Clock::shared().singleShot(kConfirmationMs, this, [this] { clearConfirmation(); });
}
