#include "presentation/importing/LibraryImportIntake.h"

#include "core/FutureContinuation.h"
#include "presentation/importing/AudioImportIntake.h"
#include "services/audio/AudioImportCheck.h"

LibraryImportIntake::LibraryImportIntake(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
{
}

void LibraryImportIntake::setShowImportSheet(bool value)
{
    showImportSheet_ = value;
    if (!value)
        selectedFileURL_.reset();
    emit importSheetChanged();
}

void LibraryImportIntake::choose(const QString& path)
{
    // A second choice while the first is still being checked wins.
    const int generation = ++generation_;
    FutureContinuation::onFinished(AudioImportCheck::run(path), this,
        [this, path, generation](const std::optional<AudioImportCheck::Rejection>& rejection) {
            if (generation != generation_)
                return;
            if (rejection) {
                AudioImportIntake::reportRejection(state_, path, *rejection);
                return;
            }
            selectedFileURL_ = path;
            emit importSheetChanged();
            // The form follows in a turn of its own, as the picker has closed by then.
            QMetaObject::invokeMethod(this, [this, generation] {
                if (generation == generation_ && selectedFileURL_)
                    setShowImportSheet(true);
            }, Qt::QueuedConnection);
        });
}
