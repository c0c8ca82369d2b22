#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppState;
class DetailToolbarModel;
class Transcription;
class TranscriptionDetailViewModel;

// The header of a meeting's detail screen: what its title, meta and pill rows
// show, and the edits made in place (title, date, language, expected
// speakers). Every edit is written into the record and saved at once.
class DetailHeaderModel : public QObject {
    Q_OBJECT
public:
    // The pill that edits the speakers: the speaker menu once labels were
    // detected, the expected count before.
    struct SpeakerPill {
        bool opensSpeakerMenu = false;
        QString text;
        QString icon;
        QString help;
    };

    DetailHeaderModel(std::shared_ptr<Transcription> transcription, AppState& appState,
        TranscriptionDetailViewModel& screen, DetailToolbarModel& actions, QObject* parent = nullptr);

    // ---- rules ---------------------------------------------------------------
    static QString displayTitle(const Transcription& transcription, bool isDemoMode);
    static QString languageDisplayName(const QString& code);
    static QString companyPillText(const Transcription& transcription, bool isDemoMode);
    static bool wasAutoConfirmed(const Transcription& transcription);
    // The mark shows for an automatically confirmed meeting while it is complete or analysing.
    static bool showsAutoConfirmedMark(const Transcription& transcription);
    // "failed" or a status that names none, with an error text.
    static bool showsErrorLine(const Transcription& transcription);
    static SpeakerPill speakerPill(const Transcription& transcription);
    static int speakerMenuStartCount(const Transcription& transcription);
    static int expectedCountStartCount(const Transcription& transcription);

    // ---- state ---------------------------------------------------------------
    QString displayTitle() const;
    QString companyPillText() const;
    SpeakerPill speakerPill() const;
    bool isDemoMode() const;
    // The length the header shows: the meeting's own, or the length of the
    // file that stands at its path once that was found to be another
    // recording (the one the player plays).
    double shownDuration() const;

    QString editedTitle() const { return editedTitle_; }
    void setEditedTitle(const QString& title) { editedTitle_ = title; }
    // Ignored in demo mode.
    void startEditTitle();
    // Trimmed of blanks and tabs; an empty result keeps the stored title.
    void saveTitle();
    void cancelEditTitle();
    // A title still being edited when the field is left (a click elsewhere,
    // another meeting, the quit) is kept as Return keeps it; only the
    // cancel button and Esc drop it.
    void keepEditedTitle();

    QDateTime editedDate() const { return editedDate_; }
    void setEditedDate(const QDateTime& date) { editedDate_ = date; }
    void beginDateEdit();
    void saveDate();

    int editedSpeakerCount() const { return editedSpeakerCount_; }
    void setEditedSpeakerCount(int count);
    void beginSpeakerMenu();
    void beginExpectedCountEdit();
    void saveExpectedCount();

    void setLanguage(const QString& code);

    // The speaker menu.
    void assignOrMerge();
    void openContextMode();
    bool reTranscribeEnabled() const;
    // Why the meeting's values cannot be edited now (see MeetingActionGate):
    // the date and language entries are disabled with it.
    std::optional<QString> editRefusal() const;
    void reTranscribeWithCount();

signals:
    void changed();

private:
    // Asks the gate before a value of the meeting changes; a refusal is told.
    bool mayEdit();
    // Holds the file at the meeting's path against the one noted for it,
    // beside the screen, whenever the meeting's audio or its note changes.
    void checkFile();
    std::shared_ptr<Transcription> transcription_;
    AppState& appState_;
    TranscriptionDetailViewModel& screen_;
    DetailToolbarModel& actions_;
    QString editedTitle_;
    QDateTime editedDate_;
    int editedSpeakerCount_ = 2;
    // What the last check was made for, and the length of another file found.
    QString checkedFor_;
    std::optional<double> otherFileSeconds_;
};
