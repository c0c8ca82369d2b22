#pragma once

#include <QWidget>

class KitLabel;
class WorkshopStartViewModel;

// The workshop form's pick area: a button to choose a recording, or the
// chosen one's name with trimming it first and choosing another; what its
// upload will be billed for; and the check that still runs on it.
class WorkshopFileSection : public QWidget {
    Q_OBJECT
public:
    explicit WorkshopFileSection(WorkshopStartViewModel& model, QWidget* parent = nullptr);

    // Shows the model's file; the screen calls it on each change of the model.
    void sync();

private:
    void showImporter();
    void openTrimmer();

    WorkshopStartViewModel* model_;
    QWidget* chooseFileRow_ = nullptr;
    QWidget* pickedFileRow_ = nullptr;
    KitLabel* fileName_ = nullptr;
    KitLabel* fileDetails_ = nullptr;
    KitLabel* fileCost_ = nullptr;
    QWidget* checkRow_ = nullptr;
    KitLabel* checking_ = nullptr;
    KitLabel* likely_ = nullptr;
};
