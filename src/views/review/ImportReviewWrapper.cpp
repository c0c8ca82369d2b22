/*
 * Builds the save form in import mode around one audio file and ties it to the import's own model.
 * The public constructor creates that model first; the private one derives the form's inputs and
 * its two extra blocks from it and takes ownership. A confirmation travels from the form's inputs
 * through the onConfirm callback into startImport, and the model's dismiss request closes the
 * sheet. Trimming is handed to the model as a callback, which opens the trimmer window.
 */
#include "views/review/ImportReviewWrapper.h"

#include "presentation/ImportReviewModel.h"
#include "presentation/workshop/WorkshopStartViewModel.h"
#include "views/review/ImportExtrasBlock.h"
#include "views/review/ImportFileInfoBlock.h"
#include "views/trimmer/AudioTrimmerWindow.h"

namespace {
using Model = PostRecordingReviewModel;

// Returns a model without a Qt parent; the private constructor below gives it one. Until then
// nothing would delete it.
ImportReviewModel* newModel(AppState& appState, const QString& fileURL, CloudAuthService* auth)
{
    return new ImportReviewModel(appState, fileURL,
        [](const QString& audioURL, bool replaceOriginal, ImportReviewModel::TrimDone done) {
            AudioTrimmerWindow::open(audioURL, replaceOriginal, std::move(done));
        },
        auth);
}

Model::Inputs importInputs(ImportReviewModel* model, Model::Companies customers, Model::People people,
    std::optional<QString> defaultTitle, std::optional<QString> defaultLanguage)
{
    Model::Inputs in;
    // This flag gives the base form its import heading and keeps it from closing along with the
    // review request in AppState.
    in.isImportMode = true;
    in.allParticipants = std::move(people);
    in.customers = std::move(customers);
    // The file's name is the meeting's first title, as the Workshop takes it:
    // the form never starts with a title to be typed before it can be sent.
    in.defaultTitle = defaultTitle ? std::move(defaultTitle) : std::optional<QString>(WorkshopStartViewModel::fileTitle(model->fileURL()));
    in.defaultLanguagePrefill = std::move(defaultLanguage);
    // The callback keeps a bare pointer. That holds because the model becomes a child of the sheet
    // whose form calls it.
    in.onConfirm = [model](const QString& title, const QString& language, bool transcribe, const RecordingSetUp& setUp) {
        model->startImport(title, language, transcribe, setUp);
    };
    return in;
}
}

// The model has to exist before the base class is built, since the inputs and both blocks need it.
// Delegating passes it in as an argument, which a member could not do.
ImportReviewWrapper::ImportReviewWrapper(AppState& appState, const QString& fileURL, Model::Companies customers,
    Model::People allParticipants, std::optional<QString> defaultTitle, std::optional<QString> defaultLanguage,
    QWidget* parent, CloudAuthService* auth)
    : ImportReviewWrapper(newModel(appState, fileURL, auth), appState, std::move(customers), std::move(allParticipants),
          std::move(defaultTitle), std::move(defaultLanguage), parent, auth)
{
}

ImportReviewWrapper::ImportReviewWrapper(ImportReviewModel* model, AppState& appState, Model::Companies customers,
    Model::People allParticipants, std::optional<QString> defaultTitle, std::optional<QString> defaultLanguage,
    QWidget* parent, CloudAuthService* auth)
    : PostRecordingReviewSheet(appState,
          importInputs(model, std::move(customers), std::move(allParticipants), std::move(defaultTitle),
              std::move(defaultLanguage)),
          new ImportFileInfoBlock(*model), new ImportExtrasBlock(*model), parent, auth)
    , model_(model)
{
    setObjectName(QStringLiteral("ImportReviewWrapper"));
    // From here the sheet owns the import model. This model_ is distinct from the base form's
    // private member of the same name.
    model_->setParent(this);
    connect(model_, &ImportReviewModel::dismissRequested, this, [this] {
        if (isVisible())
            dismiss();
    });
}

void ImportReviewWrapper::showSourceFile(const QString& path, qint64 bytes) { model_->setSourceFile(path, bytes); }

void ImportReviewWrapper::applyCompactFrame(QWidget* sheet)
{
    // Replaces the base form's limits. The lower minimum width has to come first: under the base's
    // 700 a width of 640 would be refused.
    sheet->setMinimumSize(560, 520);
    sheet->setMaximumSize(900, 860);
    sheet->resize(640, 620);
}

ImportReviewWrapper* ImportReviewWrapper::present(AppState& appState, const QString& fileURL, QWidget* parent,
    std::optional<QString> defaultTitle, std::optional<QString> defaultLanguage)
{
    auto* sheet = new ImportReviewWrapper(appState, fileURL, Model::storeCompaniesByName(), Model::storePeopleByName(),
        std::move(defaultTitle), std::move(defaultLanguage), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    applyCompactFrame(sheet);
    sheet->open();
    return sheet;
}

void ImportReviewWrapper::showEvent(QShowEvent* event)
{
    // The base form prepares itself only at its first showing, whereas the import model below is
    // told of each one.
    PostRecordingReviewSheet::showEvent(event);
    // Again at every appearance: the file may have been replaced meanwhile.
    model_->appear();
}
