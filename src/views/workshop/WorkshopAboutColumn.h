#pragma once

#include <QWidget>

class KitLabel;
class WorkshopModeCard;
class WorkshopStartViewModel;

// What the workshop screen is about: the two modes to choose between, the
// chosen mode's introduction and its hint. Beside the form in a wide window,
// above it in a narrow one.
class WorkshopAboutColumn : public QWidget {
    Q_OBJECT
public:
    explicit WorkshopAboutColumn(WorkshopStartViewModel& model, QWidget* parent = nullptr);

    // Shows the model's mode; the screen calls it on each change of the model.
    void sync();

private:
    QWidget* buildModeSection();
    QWidget* buildIntroSection();
    QWidget* buildHintBox();

    WorkshopStartViewModel* model_;
    WorkshopModeCard* keynoteCard_ = nullptr;
    WorkshopModeCard* openCard_ = nullptr;
    KitLabel* introText_ = nullptr;
    KitLabel* hintTitle_ = nullptr;
    KitLabel* hintBody_ = nullptr;
};
