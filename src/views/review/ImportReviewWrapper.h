#pragma once

#include "presentation/PostRecordingReviewModel.h"
#include "views/review/PostRecordingReviewSheet.h"

#include <optional>

class AppState;
class CloudAuthService;
class ImportReviewModel;

// The import form for one audio file that was not recorded here: the save
// form in import mode, with the file block above its columns and the
// compression, cost, date and trimming sections atop its left column.
// Confirming closes the sheet and then hands the file to the pipeline. Its
// own state lives in ImportReviewModel.
class ImportReviewWrapper : public PostRecordingReviewSheet {
    Q_OBJECT
public:
    ImportReviewWrapper(AppState& appState, const QString& fileURL, PostRecordingReviewModel::Companies customers,
        PostRecordingReviewModel::People allParticipants, std::optional<QString> defaultTitle = std::nullopt,
        std::optional<QString> defaultLanguage = std::nullopt, QWidget* parent = nullptr, CloudAuthService* auth = nullptr);

    // The user's file the form's file is a copy of (see ImportReviewModel::setSourceFile).
    void showSourceFile(const QString& path, qint64 bytes = -1);

    // The smaller frame the library, the detail screen and the merge tool present it in.
    static void applyCompactFrame(QWidget* sheet);
    // Shows the form window-modal over `parent`; it deletes itself when it closes.
    static ImportReviewWrapper* present(AppState& appState, const QString& fileURL, QWidget* parent,
        std::optional<QString> defaultTitle = std::nullopt, std::optional<QString> defaultLanguage = std::nullopt);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ImportReviewWrapper(ImportReviewModel* model, AppState& appState, PostRecordingReviewModel::Companies customers,
        PostRecordingReviewModel::People allParticipants, std::optional<QString> defaultTitle,
        std::optional<QString> defaultLanguage, QWidget* parent, CloudAuthService* auth);

    ImportReviewModel* model_;
};
