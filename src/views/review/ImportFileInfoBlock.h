#pragma once

#include <QWidget>

class ImportReviewModel;
class KitLabel;

// The block above the import form's columns: the file's name, size and
// length, always of the untrimmed original, and the meeting whose recording
// it seems to be, where one's file holds the same.
class ImportFileInfoBlock : public QWidget {
    Q_OBJECT
public:
    explicit ImportFileInfoBlock(ImportReviewModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ImportReviewModel& model_;
    KitLabel* name_ = nullptr;
    KitLabel* detail_ = nullptr;
    KitLabel* likely_ = nullptr;
};
