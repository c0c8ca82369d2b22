#pragma once

#include "presentation/onboarding/OnboardingViewModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class BriselBadge;
class BriselButton;
class KitLabel;
class QAbstractButton;
class SymbolView;

// One permission of the wizard's first step: what it is for, and by its state
// the request button, the way into the desktop's settings after a refusal, or
// a check mark once granted.
class PermissionCard : public QWidget {
    Q_OBJECT
public:
    using Status = OnboardingViewModel::PermissionStatus;

    // `title` and `description` come localised.
    PermissionCard(const QString& icon, const QString& title, const QString& description, bool isRequired,
        std::optional<QString> settingsPane, std::function<void()> onRequest, QWidget* parent = nullptr);

    Status status() const { return status_; }
    void setStatus(Status status);

    static QColor statusColor(Status status, const QPalette& palette);
    // The address opened after a refusal: the card's own pane, else the privacy pane.
    QString settingsAddress() const;
    void openSystemPreferences();
    // A line under the description that says more about this desktop (where
    // the data comes from, what was found); hidden while empty.
    void setNote(const QString& note);
    // Whether the description shows: a note that says why the permission
    // cannot be had stands in its place, so the card keeps its height.
    void setDescriptionShown(bool shown);
    // After a refusal the link does `action` under `title` instead of opening
    // the desktop's settings: for a permission that no settings page grants.
    void setFixAction(const QString& title, std::function<void()> action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showNote();

    bool isRequired_;
    std::optional<QString> settingsPane_;
    Status status_ = Status::unknown;
    SymbolView* symbol_ = nullptr;
    BriselBadge* badge_ = nullptr;
    BriselButton* request_ = nullptr;
    QAbstractButton* settings_ = nullptr;
    SymbolView* granted_ = nullptr;
    KitLabel* description_ = nullptr;
    KitLabel* note_ = nullptr;
    QString noteText_;
    std::function<void()> fixAction_;
    // Set when the settings link found nothing to open, until the state changes.
    bool settingsMissing_ = false;
};
