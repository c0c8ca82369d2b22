#include "views/mainwindow/transcription/DetailScreenHandOffs.h"

#include "platform/AppLogger.h"
#include "views/trimmer/AudioTrimmerWindow.h"

namespace {
const QString kLogSource = QStringLiteral("TranscriptionDetailView");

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

void openAudioTrimmer(const QString& audioPath, bool replaceOriginal, TrimDone onComplete)
{
    if (trimmer())
        return trimmer()(audioPath, replaceOriginal, std::move(onComplete));
    AudioTrimmerWindow::open(audioPath, replaceOriginal, std::move(onComplete));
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
