#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

// The settings' about tab reads whether a manual update check can start and
// when the last one ran. On Linux the distribution's package manager updates
// the application, so no check is ever possible and none has ever run: the
// about tab's button stays disabled and no date is shown.
class UpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QDateTime lastUpdateCheck READ lastUpdateCheckValue NOTIFY lastUpdateCheckChanged)
public:
    static UpdateService& shared();

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    std::optional<QDateTime> lastUpdateCheck() const { return lastUpdateCheck_; }
    // The manual check of the about tab; does nothing while no check can start.
    void checkForUpdates();

signals:
    void canCheckForUpdatesChanged(bool value);
    void lastUpdateCheckChanged();

private:
    UpdateService();
    QDateTime lastUpdateCheckValue() const { return lastUpdateCheck_.value_or(QDateTime()); }
    bool canCheckForUpdates_ = false;
    std::optional<QDateTime> lastUpdateCheck_;
};
