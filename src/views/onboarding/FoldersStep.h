#pragma once

#include <QWidget>

#include <functional>

class FolderPickerRow;
class OnboardingViewModel;

// The wizard's second step: where recordings go and, optionally, where notes
// are exported. The choices stay in the wizard until the step is left forwards.
class FoldersStep : public QWidget {
    Q_OBJECT
public:
    explicit FoldersStep(OnboardingViewModel& model, QWidget* parent = nullptr);

private:
    // The modal folder panel; a confirmed folder goes to `apply`.
    void chooseFolder(const QString& current, std::function<void(const QString&)> apply);
    void refresh();

    OnboardingViewModel& model_;
    FolderPickerRow* recordings_ = nullptr;
    FolderPickerRow* exports_ = nullptr;
};
