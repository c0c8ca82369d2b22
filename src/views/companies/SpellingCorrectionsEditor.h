#pragma once

#include "presentation/companies/CompanyEditorRules.h"

#include <QPointer>
#include <QWidget>

class BriselButton;
class Customer;
class KitLabel;
class QLineEdit;
class QVBoxLayout;

// A company's spelling rules: wrong spellings struck through, an arrow and the
// right spelling; a row removes its rule, two fields add one through the
// company's guard.
class SpellingCorrectionsEditor : public QWidget {
    Q_OBJECT
public:
    explicit SpellingCorrectionsEditor(Customer* customer, QWidget* parent = nullptr);

    // namesConfirmed: the user said yes to the names the question shows.
    void addCorrection(bool namesConfirmed = false);

private:
    void rebuildRows();

    QPointer<Customer> customer_;
    KitLabel* count_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QLineEdit* from_;
    QLineEdit* to_;
    BriselButton* add_;
    KitLabel* refusal_;
    QWidget* question_;
    KitLabel* questionText_;
    QList<CompanyEditorRules::CorrectionOutcome::Name> asked_;
};
