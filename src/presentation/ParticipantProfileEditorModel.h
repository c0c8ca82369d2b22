#pragma once

#include "models/StoredParticipant.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The Markdown profile editor of one person: a draft loaded from the stored
// profile (or the template), saved as a whole with its update stamp. The
// stored profile changes here only by saving; when it changes elsewhere (the
// profile review merges suggestions), a draft nobody edited follows it, and
// an edited one stays but asks before it overwrites.
class ParticipantProfileEditorModel : public QObject {
    Q_OBJECT
public:
    // `saveStore` writes the store and says whether it worked.
    ParticipantProfileEditorModel(std::function<bool()> saveStore, QObject* parent = nullptr);

    StoredParticipant* participant() const { return participant_; }
    // A different person reloads the draft; an unsaved draft is dropped.
    void setParticipant(StoredParticipant* participant);

    const QString& draft() const { return draft_; }
    void setDraft(const QString& draft);
    bool hasSavedOnce() const { return hasSavedOnce_; }
    bool showSavedIndicator() const { return showSavedIndicator_; }
    bool isEmptyProfile() const;
    bool saveEnabled() const;

    void loadDraft();
    // Whether the user typed something not saved yet.
    bool hasUnsavedEdit() const;
    // Whether the stored profile changed since the draft was loaded, so that
    // saving would overwrite what was stored meanwhile.
    bool storedChangedSinceLoad() const;
    // Returns whether the store took it; only then is "Gespeichert" shown.
    bool saveProfile();
    // The indicator's hide, two seconds after a save.
    void hideSavedIndicator();

signals:
    void changed();
    void saved();

private:
    void followStoredProfile();

    std::function<bool()> saveStore_;
    QPointer<StoredParticipant> participant_;
    QString draft_;
    // What the draft was loaded from and loaded as, to tell an edit and a
    // change of the stored text apart.
    QString loadedStored_;
    QString loadedDraft_;
    bool hasSavedOnce_ = false;
    bool showSavedIndicator_ = false;
};
