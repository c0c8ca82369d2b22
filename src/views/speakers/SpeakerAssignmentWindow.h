#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class QStackedLayout;
#include "views/speakers/SpeakerAssignmentView.h"

// The "speaker-assignment" window: the assignment of the meeting that the
// application state names, or a note while it names none. The content is
// built afresh for another meeting and for another interface language.
// Closing the window from the title bar asks about unsaved changes as the
// window's own close button does.
class SpeakerAssignmentWindow : public QWidget {
    Q_OBJECT
public:
    explicit SpeakerAssignmentWindow(AppState& appState, QWidget* parent = nullptr);

    SpeakerAssignmentView* assignmentView() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();

    AppState& appState_;
    QStackedLayout* stack_;
    QWidget* content_ = nullptr;
    QPointer<SpeakerAssignmentView> view_;
    bool finishing_ = false;
};
