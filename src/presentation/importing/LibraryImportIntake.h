#pragma once

#include "platform/WorkStop.h"

#include <QObject>
#include <QString>

#include <optional>

class AppState;

// The library's own import: the file chosen in its picker goes to the import
// form as it is, neither copied nor converted, once ffprobe found audio in
// it; only a file of several streams or chains comes as a single-stream copy. Closing that form lets the file go and nothing else: the main window's
// Voice Memos queue is not this form's business.
class LibraryImportIntake : public QObject {
    Q_OBJECT
public:
    explicit LibraryImportIntake(AppState& state, QObject* parent = nullptr);
    ~LibraryImportIntake() override;

    const std::optional<QString>& selectedFileURL() const { return selectedFileURL_; }
    // The file the user chose, which the selected one is a copy of where
    // it holds several streams: the form names it.
    const QString& chosenFileURL() const { return chosenFileURL_; }
    // Its size as the check found it (renamed since, its name tells none).
    qint64 chosenFileBytes() const { return chosenFileBytes_; }
    bool showImportSheet() const { return showImportSheet_; }
    bool isImportSheetPresented() const { return showImportSheet_ && selectedFileURL_.has_value(); }
    // Writing false is the form closing, however: the file is let go.
    void setShowImportSheet(bool value);

    // The file the picker confirmed.
    void choose(const QString& path);
    // While the chosen file is checked: a file of several streams is copied
    // into one first, which takes a while for a long one.
    bool isChecking() const { return checkStop_ != nullptr; }
    // The name of the file being checked, and how far its copy has come (0
    // to 1) once one is being made.
    QString checkingName() const { return isChecking() ? checkingName_ : QString(); }
    std::optional<double> checkProgress() const { return checkProgress_; }
    // Ends the running check at once; its file is not offered.
    void cancelCheck();

signals:
    void importSheetChanged();
    void checkingChanged();

private:
    void letGo();
    // Checks the chosen file no meeting holds, for the choice of that number.
    void check(const QString& path, int generation);

    AppState& state_;
    std::optional<QString> selectedFileURL_;
    QString chosenFileURL_;
    qint64 chosenFileBytes_ = -1;
    bool showImportSheet_ = false;
    int generation_ = 0;
    WorkStopPtr checkStop_;
    QString checkingName_;
    std::optional<double> checkProgress_;
};
