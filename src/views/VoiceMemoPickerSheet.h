#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

// The content of the window "voice-memos". Minimal form: it offers no
// recordings yet; onSelect receives the chosen recording paths.
class VoiceMemoPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit VoiceMemoPickerSheet(std::function<void(const QStringList&)> onSelect, QWidget* parent = nullptr);

    void select(const QStringList& paths) { if (onSelect_) onSelect_(paths); }

private:
    std::function<void(const QStringList&)> onSelect_;
};
