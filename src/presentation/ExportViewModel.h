#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Transcription;

// The state and rules of a meeting's export tab: where the note goes and why,
// the preview, the export with its overwrite question, and what follows it.
// Built afresh each time the tab is shown, so a folder chosen by hand lasts
// only while the tab is on screen.
class ExportViewModel : public QObject {
    Q_OBJECT
public:
    struct CompanyChoice {
        QUuid id;
        QString displayName;
    };
    enum class SourceSymbol { manual, company, application };

    // `isDemoMode` tells whether company names show as pseudonyms.
    ExportViewModel(std::shared_ptr<Transcription> transcription, std::function<bool()> isDemoMode, QObject* parent = nullptr);

    // The steps when the tab comes on screen: the last export's success box
    // (when its file still exists) and the preferred company.
    void shown();

    QString exportFormat() const;
    void setExportFormat(const QString& format);
    bool copyAgentPromptOnExport() const;
    void setCopyAgentPromptOnExport(bool on);
    bool useObsidian() const;

    // The company row appears with two or more companies of which one has a folder.
    bool showsCompanyRow() const;
    QList<CompanyChoice> companyChoices() const;
    std::optional<QUuid> preferredCustomerID() const { return preferredCustomerID_; }
    void setPreferredCustomerID(const std::optional<QUuid>& id);

    std::optional<QString> manualFolder() const { return manualFolder_; }
    void chooseFolder(const QString& folder);
    void resetManualFolder();
    // "Als Standard für <name> speichern" or "Als App-Standard speichern".
    QString saveAsDefaultTitle() const;
    void saveManualFolderAsDefault();

    // Empty when there is none.
    QString targetFolder() const;
    QString folderSource() const;
    SourceSymbol sourceSymbol() const;
    QString previewFileName() const;
    // A path as shown: the home folder as "~".
    static QString shownPath(const QString& path);

    bool isExporting() const { return isExporting_; }
    std::optional<QString> exportedPath() const { return exportedPath_; }
    std::optional<QString> exportError() const { return exportError_; }
    std::optional<QString> pendingOverwritePath() const { return pendingOverwritePath_; }
    std::optional<QString> copyConfirmation() const { return copyConfirmation_; }
    QString lastExportedText() const;

    QString exportButtonTitle() const;
    QString exportButtonSymbol() const;
    bool exportButtonIsPrimary() const { return !exportedPath_; }
    // Why no note of this meeting may be written now (see MeetingActionGate):
    // values the store cannot give, a transcription still running, no
    // transcript yet. The export is refused and says this.
    std::optional<QString> exportRefusal() const;
    // Why the agent prompt may not be copied.
    std::optional<QString> copyRefusal() const;
    bool exportEnabled() const { return !targetFolder().isEmpty() && !isExporting_ && !exportRefusal(); }

    void performExport(bool overwrite);
    void confirmOverwrite();
    void cancelOverwrite();
    void copyAgentPrompt();
    void openInObsidian() const;
    // False when no installed program takes "obsidian:" addresses: the
    // button would do nothing at all.
    static bool canOpenInObsidian();
    void revealInFileManager() const;
    void clearConfirmation();

signals:
    void changed();

private:
    void showConfirmation(const QString& text);
    QString displayCustomerName(const QUuid& id, const QString& name) const;

    std::shared_ptr<Transcription> transcription_;
    std::function<bool()> isDemoMode_;
    std::optional<QString> manualFolder_;
    bool isExporting_ = false;
    std::optional<QString> exportedPath_;
    std::optional<QString> exportError_;
    std::optional<QString> pendingOverwritePath_;
    std::optional<QString> copyConfirmation_;
    std::optional<QUuid> preferredCustomerID_;
};
