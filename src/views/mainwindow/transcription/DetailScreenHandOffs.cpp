/*
 * Hands a recording to the trimmer or the import form through openers that can be installed at run
 * time. trimMeeting checks in a fixed order: audio URL, gate verdict, file refusal, then the
 * gate's question if there is one. The start check it passes along repeats the gate and file
 * checks when the trim begins, since both answers may have changed by then. With no opener
 * installed, trimming falls back to AudioTrimmerWindow, while the import form only logs a warning.
 */
#include "views/mainwindow/transcription/DetailScreenHandOffs.h"

#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "services/audio/MeetingAudio.h"
#include "services/store/MeetingActionGate.h"
#include "views/shared/PlainMessageBox.h"
#include "views/trimmer/AudioTrimmerWindow.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {
const QString kLogSource = QStringLiteral("TranscriptionDetailView");

// The static lives inside the function and is built on first use, so an opener can be installed
// early without depending on the order in which other statics are initialised.
DetailScreenHandOffs::TrimmerOpener& trimmer()
{
    static DetailScreenHandOffs::TrimmerOpener opener;
    return opener;
}

DetailScreenHandOffs::ImportFormOpener& importForm()
{
    static DetailScreenHandOffs::ImportFormOpener opener;
    return opener;
}
}

namespace DetailScreenHandOffs {
void setAudioTrimmer(TrimmerOpener opener) { trimmer() = std::move(opener); }

void openAudioTrimmer(const QString& audioPath, bool replaceOriginal, TrimDone onComplete, TrimStartCheck startCheck)
{
    if (trimmer())
        return trimmer()(audioPath, replaceOriginal, std::move(onComplete), std::move(startCheck));
    AudioTrimmerWindow::open(audioPath, replaceOriginal, std::move(onComplete), std::move(startCheck));
}

QMessageBox* trimRefusal(QWidget* parent, const QString& reason)
{
    auto* box = new PlainMessageBox(QMessageBox::Warning, localized("Audio trimmen"), reason, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("trimRefusal"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void trimMeeting(QWidget* parent, const std::shared_ptr<Transcription>& meeting, TrimDone trimmed)
{
    const auto url = meeting ? meeting->audioURL() : std::nullopt;
    if (!url)
        return;
    const MeetingActionVerdict verdict = MeetingActionGate::now(MeetingAction::trim, *meeting);
    // The entries are disabled with the reason; the trimmer would only refuse.
    if (verdict.refusal)
        return;
    // The file's owner refuses a missing file, and one another meeting names
    // as well: a cut of it would cut that meeting's audio too.
    if (const std::optional<QString> refusal = MeetingAudio::refusalToReplace(*meeting))
        return trimRefusal(parent, *refusal)->open();
    // The closure shares ownership of the meeting, so the later start check can still read it
    // after the screen that asked has gone. It is copied into the question's handler below, or run
    // at once when there is no question.
    auto open = [meeting, path = url->toLocalFile(), trimmed = std::move(trimmed)](bool asked) {
        openAudioTrimmer(path, true, [trimmed](const QString& staged, double seconds) {
            if (trimmed)
                trimmed(staged, seconds);
            else
                PartialFiles::shared().discard(staged);
        }, [meeting, asked]() -> std::optional<QString> {
            // `asked` is true only after the user pressed the trim button in the question box; it
            // is false when the verdict carried no question.
            if (auto refusal = MeetingActionGate::refusalToRun(MeetingAction::trim, *meeting, asked))
                return refusal;
            return MeetingAudio::refusalToReplace(*meeting);
        });
    };
    if (!verdict.question)
        return open(false);
    auto* box = new PlainMessageBox(QMessageBox::NoIcon, localized("Audio trimmen"), localized("Audio trimmen"), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("trimKeptJobQuestion"));
    box->setInformativeText(*verdict.question);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* trim = box->addButton(localized("Audio trimmen"), QMessageBox::AcceptRole);
    // Return keeps the job.
    box->setDefaultButton(box->addButton(localized("Abbrechen"), QMessageBox::RejectRole));
    QObject::connect(box, &QMessageBox::finished, box, [box, trim, open] {
        // Any other way out of the box, including Escape, opens nothing and leaves the recording
        // as it was.
        if (box->clickedButton() == trim)
            open(true);
    });
    box->open();
}

void setImportForm(ImportFormOpener opener) { importForm() = std::move(opener); }

void openImportForm(QWidget* parent, const ImportRequest& request)
{
    if (!importForm()) {
        AppLogger::shared().warning(QStringLiteral("Import form not available"), kLogSource);
        return;
    }
    importForm()(parent, request);
}
}
