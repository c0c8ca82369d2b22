#pragma once

#include "views/shared/BriselSheet.h"

class BriselCloseButton;
class CloudAPIService;
class CloudAuthService;
class KitLabel;
class QStackedWidget;
class QTableView;
class TransactionHistoryModel;

// The account's credit movements in a sheet over the settings: the balance
// in the header, then a sortable table, an empty state, the loading
// indicator or why loading failed. Each opening loads the list once.
class TransactionHistorySheet : public BriselSheet {
    Q_OBJECT
public:
    // The shared holder and client when null.
    explicit TransactionHistorySheet(QWidget* parent = nullptr, CloudAuthService* auth = nullptr,
        CloudAPIService* api = nullptr);

    TransactionHistoryModel& model() { return *model_; }

private:
    void refresh();

    CloudAuthService* auth_;
    TransactionHistoryModel* model_;
    KitLabel* balance_ = nullptr;
    KitLabel* error_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QTableView* table_ = nullptr;
    BriselCloseButton* close_ = nullptr;
};
