#include "presentation/importing/LibraryImportIntake.h"

#include "core/FutureContinuation.h"
#include "presentation/importing/AudioImportIntake.h"
#include "platform/PartialFiles.h"
#include "services/audio/AudioImportCheck.h"

#include <QFileInfo>
#include <QPointer>

#include <utility>

LibraryImportIntake::LibraryImportIntake(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
{
}

LibraryImportIntake::~LibraryImportIntake()
{
    // Nobody waits for the verdict any more.
    if (checkStop_)
        checkStop_->raise();
}

void LibraryImportIntake::setShowImportSheet(bool value)
{
    showImportSheet_ = value;
    if (!value)
        letGo();
    emit importSheetChanged();
}

void LibraryImportIntake::letGo()
{
    // A single-stream copy the form did not import goes; the user's own file
    // is not named by PartialFiles and stays.
    if (const std::optional<QString> file = std::exchange(selectedFileURL_, std::nullopt))
        PartialFiles::shared().discard(*file);
}

void LibraryImportIntake::cancelCheck()
{
    if (!checkStop_)
        return;
    ++generation_;
    std::exchange(checkStop_, nullptr)->raise();
    checkProgress_.reset();
    emit checkingChanged();
}

void LibraryImportIntake::choose(const QString& path)
{
    // A second choice while the first is still being checked wins, and the
    // first check ends: a long file's copy would run on for nobody.
    const int generation = ++generation_;
    if (checkStop_)
        checkStop_->raise();
    // Asked about first, under the check's words: nothing is copied of a
    // recording a meeting holds already.
    checkStop_ = WorkStop::create();
    checkingName_ = QFileInfo(path).fileName();
    checkProgress_.reset();
    emit checkingChanged();
    const QPointer<LibraryImportIntake> self(this);
    AudioImportIntake::startImportOf(
        state_, this, path, [self, generation] { return self && generation == self->generation_; },
        [self, path, generation] { self->check(path, generation); },
        [self] {
            self->checkStop_.reset();
            emit self->checkingChanged();
        });
}

void LibraryImportIntake::check(const QString& path, int generation)
{
    const QFuture<AudioImportCheck::Measurement> check = AudioImportCheck::runMeasured(path, checkStop_);
    AudioImportCheck::watchProgress(check, this, [this, generation](double fraction) {
        if (generation != generation_ || !checkStop_)
            return;
        checkProgress_ = fraction;
        emit checkingChanged();
    });
    FutureContinuation::onFinished(check, this,
        [this, path, generation](const AudioImportCheck::Measurement& measured) {
            if (generation != generation_) {
                AudioImportCheck::dropCopy(measured, path);
                return;
            }
            checkStop_.reset();
            checkProgress_.reset();
            emit checkingChanged();
            if (measured.rejection) {
                AudioImportIntake::reportRejection(state_, path, *measured.rejection);
                return;
            }
            letGo();
            selectedFileURL_ = measured.file;
            chosenFileURL_ = path;
            chosenFileBytes_ = measured.bytes;
            emit importSheetChanged();
            // The form follows in a turn of its own, as the picker has closed by then.
            QMetaObject::invokeMethod(this, [this, generation] {
                if (generation == generation_ && selectedFileURL_)
                    setShowImportSheet(true);
            }, Qt::QueuedConnection);
        });
}
