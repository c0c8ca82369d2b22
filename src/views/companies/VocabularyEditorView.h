#pragma once

#include <QPointer>
#include <QWidget>

class BriselButton;
class Customer;
class KitLabel;
class QLineEdit;

// A company's key terms as removable chips, a field that adds one, and the
// import of many terms from a CSV or text file.
class VocabularyEditorView : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyEditorView(Customer* customer, QWidget* parent = nullptr);

    void addTerm();
    void importCSV();

private:
    void rebuildChips();

    QPointer<Customer> customer_;
    KitLabel* count_;
    QWidget* chips_;
    QLineEdit* newTerm_;
    BriselButton* add_;
};
