#pragma once

#include <QWidget>

class AnalysisReviewModel;
class QLineEdit;

// One open review item: what is asked, the passage, the heard spelling and
// the suspected name (or the correction field), and the four answers.
class ReviewItemRow : public QWidget {
    Q_OBJECT
public:
    // `row` is the item's row in the model of open items.
    ReviewItemRow(AnalysisReviewModel& model, int row, QWidget* parent = nullptr);

    // The correction field, when it is open on this row.
    QLineEdit* correctionField() const { return field_; }
    // The item's position in the model's working copy.
    int index() const { return index_; }
    // Where the keyboard goes on this row: "Trotzdem hinzufügen" while the
    // row asks, else its first answer (or the note's close button).
    QWidget* firstControl() const { return first_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* field_ = nullptr;
    int index_ = -1;
    QWidget* first_ = nullptr;
};
