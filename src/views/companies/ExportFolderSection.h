#pragma once

#include <QPointer>
#include <QWidget>

class Customer;
class KitLabel;
class SymbolButton;

// A company's default export folder: the stored path, a chooser and a remove
// button. The folder is stored as its plain file URL and not checked.
class ExportFolderSection : public QWidget {
    Q_OBJECT
public:
    explicit ExportFolderSection(Customer* customer, QWidget* parent = nullptr);

private:
    void chooseFolder();
    void updateFolder();

    QPointer<Customer> customer_;
    KitLabel* path_;
    SymbolButton* remove_;
};
