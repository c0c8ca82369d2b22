#pragma once

#include <QWidget>

class AppState;
class CardBorder;
class CloudAuthService;
class KitLabel;
class MainWindowViewModel;
class WelcomeStatsStore;

// The start page of the main window: a greeting by the time of day, the
// button for a new recording, the library in figures, the cloud account and
// the newest release notes. It changes no stored data.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    // auth: the account to show; null means the application's one.
    WelcomeView(AppState& state, MainWindowViewModel& window, CloudAuthService* auth = nullptr, QWidget* parent = nullptr);

    static constexpr int newsEntryCount = 2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* heroSection();
    QWidget* statsRow();
    QWidget* statItem(const QString& name, KitLabel*& value, KitLabel*& label);
    QWidget* cloudAccountCard();
    QWidget* accountRow(bool signedIn);
    QWidget* newsCard();
    QWidget* newsEntry(int position);
    void refreshStats();
    void showStats();
    void showAccount();
    void openLoginSheet();
    void openAllNews();

    AppState& state_;
    MainWindowViewModel& window_;
    CloudAuthService* auth_;
    WelcomeStatsStore* stats_;
    KitLabel* subtitle_ = nullptr;
    QWidget* statsRow_ = nullptr;
    QWidget* statsCard_ = nullptr;
    bool shownBefore_ = false;
    KitLabel* transcriptsValue_ = nullptr;
    KitLabel* transcriptsLabel_ = nullptr;
    KitLabel* minutesValue_ = nullptr;
    KitLabel* minutesLabel_ = nullptr;
    KitLabel* customersValue_ = nullptr;
    KitLabel* customersLabel_ = nullptr;
    KitLabel* wordsValue_ = nullptr;
    KitLabel* wordsLabel_ = nullptr;
    QWidget* wordsItem_ = nullptr;
    QWidget* wordsDivider_ = nullptr;
    CardBorder* accountBorder_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    QWidget* signedInRow_ = nullptr;
    QWidget* signedOutRow_ = nullptr;
    KitLabel* email_ = nullptr;
    KitLabel* balance_ = nullptr;
};
