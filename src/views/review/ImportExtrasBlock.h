#pragma once

#include <QWidget>

class BalanceHintRow;
class BriselButton;
class ImportReviewModel;
class KitLabel;
class QDateEdit;
class SwitchToggle;

// The import form's sections atop the save form's left column: the
// compression offer for large files, the cost estimate with the balance hint,
// the meeting date and trimming.
class ImportExtrasBlock : public QWidget {
    Q_OBJECT
public:
    explicit ImportExtrasBlock(ImportReviewModel& model, QWidget* parent = nullptr);

private:
    QWidget* buildCompression();
    QWidget* buildCost();
    QWidget* buildDate();
    QWidget* buildTrim();
    void refresh();

    ImportReviewModel& model_;
    QWidget* compression_ = nullptr;
    KitLabel* largeFileText_ = nullptr;
    SwitchToggle* compress_ = nullptr;
    KitLabel* costLine_ = nullptr;
    BalanceHintRow* balanceHint_ = nullptr;
    QDateEdit* date_ = nullptr;
    QWidget* trimmedRow_ = nullptr;
    KitLabel* trimmedName_ = nullptr;
};
