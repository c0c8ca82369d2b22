#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AudioMergeDropZone;
class AudioMergeViewModel;
class BriselButton;
class KitLabel;
class MergeErrorRow;
class QDialog;
class QLineEdit;
class QProgressBar;
class SwitchToggle;

// The "Audio zusammenführen" section: drop zone, the ordered file list, the
// output name and hand-off switch, status rows, progress and the merge button.
// The state lives in the window's one AudioMergeViewModel, so a new screen
// over the same model shows a running merge and its result.
class AudioMergeView : public QWidget {
    Q_OBJECT
public:
    // The import form for a merged file, not yet shown; null when there is none.
    using ImportSheetFactory = std::function<QDialog*(const QString& fileURL, QWidget* parent)>;

    AudioMergeView(AudioMergeViewModel& model, ImportSheetFactory makeImportSheet, QWidget* parent = nullptr);

    void openFilePicker();

private:
    QWidget* buildFileList();
    QWidget* buildOutput();
    QWidget* buildStatus();
    QWidget* buildProgress();
    void sync();
    void presentImportSheet();

    AudioMergeViewModel& model_;
    ImportSheetFactory makeImportSheet_;
    AudioMergeDropZone* dropZone_ = nullptr;
    QWidget* fileListSection_ = nullptr;
    KitLabel* fileCount_ = nullptr;
    KitLabel* totalDuration_ = nullptr;
    QWidget* outputSection_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    SwitchToggle* handOff_ = nullptr;
    MergeErrorRow* errorRow_ = nullptr;
    QWidget* successRow_ = nullptr;
    KitLabel* successFile_ = nullptr;
    QWidget* progressCard_ = nullptr;
    QWidget* conversionRow_ = nullptr;
    KitLabel* percent_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    KitLabel* timeText_ = nullptr;
    KitLabel* speedText_ = nullptr;
    KitLabel* etaText_ = nullptr;
    BriselButton* mergeButton_ = nullptr;
    QPointer<QDialog> importSheet_;
};
