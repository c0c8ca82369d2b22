#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;
class Transcription;

// The windows the detail screen hands a recording to but does not own: the
// audio trimmer (its own floating window unless another opener is installed)
// and the import form, which installs its opener here when it exists.
namespace DetailScreenHandOffs {

// The trimmed (or cut-out) file and its length in seconds.
using TrimDone = std::function<void(const QString& file, double seconds)>;
// replaceOriginal: the trimmed audio takes the recording's place; otherwise a
// new file is written and the recording stays as it was. A cancelled trim
// calls nothing back.
// Why the trim must not start, asked where it starts; nothing when it may.
using TrimStartCheck = std::function<std::optional<QString>()>;
using TrimmerOpener
    = std::function<void(const QString& audioPath, bool replaceOriginal, TrimDone onComplete, TrimStartCheck startCheck)>;

struct ImportRequest {
    QString fileURL;
    QString defaultTitle;
    QString defaultLanguage;
};
// Shows the import form for one file over `parent`.
using ImportFormOpener = std::function<void(QWidget* parent, const ImportRequest& request)>;

void setAudioTrimmer(TrimmerOpener opener);
void openAudioTrimmer(const QString& audioPath, bool replaceOriginal, TrimDone onComplete, TrimStartCheck startCheck = {});
// The trim of a meeting's recording in place, an action of MeetingActionGate:
// its question is asked over `parent` first (Return keeps the recording),
// and the trimmer asks the gate again where the trim starts. A recording
// that is missing or that another meeting names as well is refused in words
// (trimRefusal), and the trimmer asks its owner again (MeetingAudio).
// `trimmed` hears the new length.
void trimMeeting(QWidget* parent, const std::shared_ptr<Transcription>& meeting, TrimDone trimmed);

// The box that says why the recording is not trimmed, not opened yet.
QMessageBox* trimRefusal(QWidget* parent, const QString& reason);

void setImportForm(ImportFormOpener opener);
void openImportForm(QWidget* parent, const ImportRequest& request);
}
