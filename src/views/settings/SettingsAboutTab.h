#pragma once

#include <QWidget>

class KitLabel;
class QPushButton;

// The "Über" tab: name, version and build, a line about the application, the
// manual update check with the date of the last one, the web site, the whole
// changelog and a word of thanks.
class SettingsAboutTab : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAboutTab(QWidget* parent = nullptr);

    // "Version 1.0.0 (Build 187)".
    static QString versionText(const QString& version, const QString& build);

private:
    void refresh();

    QPushButton* checkForUpdates_ = nullptr;
    KitLabel* lastCheck_ = nullptr;
};
