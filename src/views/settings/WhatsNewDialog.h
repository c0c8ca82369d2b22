#pragma once

#include "presentation/settings/Changelog.h"

#include <QDialog>
#include <QList>

#include <optional>

// The release notes the user has not seen yet, as a sheet. However it closes
// (its button, Escape, or by itself when it has nothing to list) it records
// the running version as seen.
class WhatsNewDialog : public QDialog {
    Q_OBJECT
public:
    WhatsNewDialog(const QString& currentVersion, const std::optional<QString>& lastSeenVersion, QWidget* parent = nullptr);

    const QList<ChangelogEntry>& entriesToShow() const { return entries_; }
    void dismiss();

    void reject() override { dismiss(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString currentVersion_;
    QList<ChangelogEntry> entries_;
    bool dismissed_ = false;
};
