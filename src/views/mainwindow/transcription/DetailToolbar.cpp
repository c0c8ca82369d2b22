/*
 * Builds the row of export, speaker, retry, workshop, cancel and more buttons and keeps it in step
 * with DetailToolbarModel. The buttons are created once; refresh() copies the model's state onto
 * them at construction and after each changed(). Both menus are emptied and filled again whenever
 * they are about to show, so their entries reflect the state at that moment. Most choices go back
 * to the toolbar's model, but trimming goes through DetailScreenHandOffs, and deleting and the
 * hidePublikum switch go to the screen's view model.
 */
#include "views/mainwindow/transcription/DetailToolbar.h"

#include "localization/LocalizationService.h"
#include "platform/PartialFiles.h"
#include "models/Transcription.h"
#include "presentation/DetailToolbarModel.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/store/MeetingActionGate.h"
#include "views/mainwindow/transcription/DetailScreenHandOffs.h"
#include "views/mainwindow/transcription/ActionRowLayout.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitPalette.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {
// Tinted when drawn, with the text colour of the appearance shown then.
QIcon icon(const QString& name, const QWidget*) { return SymbolIcon::icon(name); }
}

// The two models are held by reference and must outlive their use here; the transcription is
// shared, so the toolbar keeps it alive.
DetailToolbar::DetailToolbar(std::shared_ptr<Transcription> transcription, DetailToolbarModel& model,
    TranscriptionDetailViewModel& screen, QWidget* parent)
    : QWidget(parent)
    , transcription_(std::move(transcription))
    , model_(model)
    , screen_(screen)
{
    setObjectName(QStringLiteral("detailToolbar"));
    auto* row = new ActionRowLayout(8, Qt::AlignRight, this);

    export_ = new QToolButton(this);
    export_->setObjectName(QStringLiteral("exportMenuButton"));
    // Controls that stand for a MeetingAction carry its number under this property. The tag does
    // not enable or disable anything in this class: that comes from the model's state, in
    // refresh() or when a menu is filled.
    export_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::exportNote));
    export_->setText(localized("Exportieren"));
    export_->setIcon(icon(QStringLiteral("square.and.arrow.up"), this));
    export_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // This mode splits the button in two: the main part emits clicked and exports at once, while
    // the arrow part opens the menu.
    export_->setPopupMode(QToolButton::MenuButtonPopup);
    export_->setToolTip(localized("Sofort mit den letzten Einstellungen exportieren"));
    auto* exportMenu = new QMenu(export_);
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    connect(exportMenu, &QMenu::aboutToShow, this, [this, exportMenu] { fillExportMenu(*exportMenu); });
    export_->setMenu(exportMenu);
    connect(export_, &QToolButton::clicked, &model_, &DetailToolbarModel::performToolbarExport);
    ReturnKeyClick::install(export_);
    row->addWidget(export_);

    assign_ = new BriselButton(localized("Sprecher zuordnen"), QStringLiteral("person.2"), BriselButton::ButtonStyle::primary,
        false, [this] { model_.openSpeakerAssignment(false); }, this);
    assign_->setObjectName(QStringLiteral("assignSpeakersButton"));
    // Both speaker buttons open the same assignment. They differ in looks, and refresh() decides
    // which is shown and gives this one its title, style and tooltip, hence the empty title here.
    speakerEdit_ = new BriselButton(QString(), QStringLiteral("person.2"), BriselButton::ButtonStyle::secondary, false,
        [this] { model_.openSpeakerAssignment(false); }, this);
    speakerEdit_->setObjectName(QStringLiteral("editSpeakersButton"));
    retry_ = new BriselButton(QString(), QStringLiteral("arrow.clockwise"), BriselButton::ButtonStyle::primary, false,
        [this] { model_.retryButton(); }, this);
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::transcribe));
    workshop_ = new BriselButton(localized("Als Workshop transkribieren"), QStringLiteral("person.wave.2"),
        BriselButton::ButtonStyle::secondary, false, [this] { model_.workshopButton(); }, this);
    workshop_->setObjectName(QStringLiteral("workshopButton"));
    workshop_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::transcribeAsWorkshop));
    cancel_ = new BriselButton(localized("Abbrechen"), QStringLiteral("xmark.circle"), BriselButton::ButtonStyle::destructive,
        false, [this] { model_.cancelTranscription(); }, this);
    cancel_->setObjectName(QStringLiteral("cancelJobButton"));
    cancel_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::cancel));
    // The cancel ends our waiting, not the backend's job: the tooltip says
    // what goes on being charged, and what "Erneut versuchen" can do after:
    // fetch a job the server named, or ask before a new one where its start
    // was never answered.
    cancel_->setToolTip(localized("Transkription abbrechen und als fehlgeschlagen markieren") + QLatin1Char(' ')
        + localized("Ein Auftrag, den der Server schon angenommen hat, läuft dort weiter und wird berechnet; „Erneut versuchen“ "
                    "holt dann sein Ergebnis. Kam auf den Start nie eine Antwort, fragt „Erneut versuchen“ vor einem neuen, "
                    "zusätzlich berechneten Auftrag."));
    for (QWidget* w : {static_cast<QWidget*>(assign_), static_cast<QWidget*>(speakerEdit_), static_cast<QWidget*>(retry_),
             static_cast<QWidget*>(workshop_), static_cast<QWidget*>(cancel_)})
        row->addWidget(w);

    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("moreMenuButton"));
    more_->setIcon(icon(QStringLiteral("ellipsis.circle"), this));
    // A press opens the menu straight away, so this button needs no clicked handler, unlike
    // export_.
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setAccessibleName(localized("Mehr"));
    auto* moreMenu = new QMenu(more_);
    moreMenu->setObjectName(QStringLiteral("moreMenu"));
    connect(moreMenu, &QMenu::aboutToShow, this, [this, moreMenu] { fillMoreMenu(*moreMenu); });
    more_->setMenu(moreMenu);
    ReturnKeyClick::install(more_);
    row->addWidget(more_);

    // The two menu buttons take the height and outline of the kit's buttons beside them.
    export_->setFixedHeight(assign_->sizeHint().height());
    export_->setFont(Theme::font(13));
    // The colours come from the application's palette: the button's own one
    // carries the colours of its style sheet.
    KitPalette::follow(*export_, [this] {
        const QPalette pal = QApplication::palette(this);
        const QString line = Theme::color(Theme::Role::separator, pal).name(QColor::HexArgb);
        // The places are filled in order: %1 outline and divider, %2 background, %3 text, %4 text
        // while disabled. HexArgb keeps the alpha of a translucent colour, which plain name()
        // drops. The right padding of 26 clears the 20 wide menu part and leaves 6 between it and
        // the label.
        export_->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid %1; border-radius: 8px; padding: 0 26px 0 10px; background: %2; color: %3; }"
            "QToolButton:disabled { color: %4; }"
            "QToolButton::menu-button { border-left: 1px solid %1; width: 20px; }")
                                   .arg(line, Theme::color(Theme::Role::controlBackground, pal).name(),
                                       Theme::color(Theme::Role::label, pal).name(QColor::HexArgb),
                                       Theme::color(Theme::Role::secondaryLabel, pal).name(QColor::HexArgb)));
    });
    more_->setFixedSize(assign_->sizeHint().height(), assign_->sizeHint().height());
    more_->setIconSize(QSize(20, 20));
    // The menu indicator is blanked so that the icon alone fills the square.
    more_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                        "QToolButton::menu-indicator { image: none; width: 0; }"));

    connect(&model_, &DetailToolbarModel::changed, this, &DetailToolbar::refresh);
    refresh();
}

void DetailToolbar::refresh()
{
    // One copy of the state serves the whole method, so the buttons cannot show a mix of two
    // states.
    const DetailToolbarState s = model_.state();
    // Where the window's keyboard rests before the buttons swap: a button
    // hidden while it holds it would hand it to the start of the window, the
    // sidebar, when the user comes back from the speaker window.
    QWidget* const keyboard = window()->focusWidget();
    export_->setEnabled(s.exportEnabled);
    // An empty help text brings back the standing tooltip from the constructor; without this, an
    // earlier help text would stay on the button.
    export_->setToolTip(
        s.exportHelp.isEmpty() ? localized("Sofort mit den letzten Einstellungen exportieren") : s.exportHelp);
    assign_->setVisible(s.showsAssignSpeakers);
    speakerEdit_->setVisible(s.showsSpeakerEdit);
    speakerEdit_->setTitle(s.speakerEditTitle);
    speakerEdit_->setButtonStyle(s.speakerEditPrimary ? BriselButton::ButtonStyle::primary : BriselButton::ButtonStyle::secondary);
    speakerEdit_->setToolTip(s.speakerEditHelp);
    retry_->setVisible(s.showsRetry);
    retry_->setTitle(s.retryTitle);
    retry_->setEnabled(s.retryEnabled);
    retry_->setToolTip(s.paidStepHelp.isEmpty() ? QString() : s.paidStepHelp);
    workshop_->setVisible(s.showsWorkshop);
    workshop_->setEnabled(s.workshopEnabled);
    workshop_->setToolTip(s.workshopHelp.isEmpty() ? QString() : s.workshopHelp);
    cancel_->setVisible(s.showsCancel);
    // isVisibleTo(this) ignores whether the toolbar itself is on screen, so the test also works
    // while the whole window is hidden. Only a direct child of the toolbar that is now hidden
    // passes its focus on; a button that is still shown, or a widget elsewhere in the window, is
    // left alone.
    if (keyboard && keyboard->parentWidget() == this && !keyboard->isVisibleTo(this)) {
        // The first button that is both shown and enabled takes the focus. If retry_ was just
        // hidden, speakerEdit_ is hidden and assign_ is shown and enabled, assign_ gets it.
        // export_ comes last as the fallback, since refresh() never hides it. When none qualifies,
        // the focus is not moved here. The casts give the list a single element type, as export_
        // is a QToolButton and the others are not.
        for (QWidget* next : {static_cast<QWidget*>(speakerEdit_), static_cast<QWidget*>(assign_),
                 static_cast<QWidget*>(retry_), static_cast<QWidget*>(export_)})
            if (next->isVisibleTo(this) && next->isEnabled()) {
                next->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
}

void DetailToolbar::fillExportMenu(QMenu& menu)
{
    menu.clear();
    QMenu* format = menu.addMenu(localized("Format"));
    format->setObjectName(QStringLiteral("exportFormatMenu"));
    // Only the exact value "plaintext" puts the check mark on Text; any other value, an empty one
    // included, marks Markdown.
    const QString current = model_.exportFormat();
    QAction* markdown = format->addAction(QStringLiteral("Markdown"), &model_, [this] { model_.setExportFormat(QStringLiteral("markdown")); });
    markdown->setObjectName(QStringLiteral("formatMarkdown"));
    QAction* text = format->addAction(localized("Text"), &model_, [this] { model_.setExportFormat(QStringLiteral("plaintext")); });
    text->setObjectName(QStringLiteral("formatText"));
    (current == QLatin1String("plaintext") ? text : markdown)->setIcon(icon(QStringLiteral("checkmark"), this));
    QAction* reveal = menu.addAction(icon(QStringLiteral("folder"), this), localized("Im Dateimanager zeigen"), &model_,
        [this] { model_.revealExportFolder(); });
    reveal->setObjectName(QStringLiteral("revealExportFolder"));
    menu.addSeparator();
    QAction* copy = menu.addAction(localized("Agent-Prompt beim Export kopieren"));
    copy->setObjectName(QStringLiteral("copyAgentPromptSwitch"));
    copy->setCheckable(true);
    // The mark is set before toggled is connected, so filling the menu does not write the setting
    // back to the model.
    copy->setChecked(model_.copyAgentPrompt());
    connect(copy, &QAction::toggled, &model_, &DetailToolbarModel::setCopyAgentPrompt);
    menu.addSeparator();
    QAction* settings = menu.addAction(icon(QStringLiteral("slider.horizontal.3"), this), localized("Export-Einstellungen…"),
        &model_, [this] { model_.openExportSettings(); });
    settings->setObjectName(QStringLiteral("exportSettings"));
}

void DetailToolbar::fillMoreMenu(QMenu& menu)
{
    menu.clear();
    // QMenu hides the tooltips of its actions by default; without this the help texts set on the
    // entries below would never appear.
    menu.setToolTipsVisible(true);
    // The state is read as the menu opens and is not followed while it stays open; a later change
    // shows the next time it is opened.
    const DetailToolbarState s = model_.state();
    if (s.showsRecordingEntries) {
        QAction* reveal = menu.addAction(icon(QStringLiteral("folder"), this), localized("Im Dateimanager zeigen"), &model_,
            [this] { model_.revealRecording(); });
        reveal->setObjectName(QStringLiteral("revealRecording"));
        // Trimming and transcribing again need showsRecordingEntries as well as their own flag,
        // because both sit inside its block.
        if (s.showsTrim) {
            QAction* trim = menu.addAction(icon(QStringLiteral("scissors"), this), localized("Audio trimmen"));
            trim->setObjectName(QStringLiteral("trimAudio"));
            trim->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::trim));
            trim->setEnabled(s.trimEnabled);
            trim->setToolTip(s.trimHelp);
            // The trimmer may finish long after this menu, the toolbar or the model has gone. The
            // guarded pointer then reads null, and the staged file is discarded instead of being
            // handed to a dead model. The completion callback captures only this pointer, not
            // `this`, for the same reason.
            QPointer<DetailToolbarModel> model(&model_);
            connect(trim, &QAction::triggered, this, [this, model] {
                DetailScreenHandOffs::trimMeeting(window(), transcription_, [model](const QString& staged, double seconds) {
                    if (model)
                        model->trimFinished(staged, seconds);
                    else
                        PartialFiles::shared().discard(staged);
                });
            });
        }
        // Separators are added without checking what follows. QMenu by default merges neighbouring
        // ones and hides those at either end, so with no entry for transcribing again, this one
        // and the next show as a single line.
        menu.addSeparator();
        if (s.showsReTranscribe) {
            QAction* again = menu.addAction(icon(QStringLiteral("arrow.clockwise"), this), localized("Neu transkribieren"),
                &model_, [this] { model_.reTranscribeEntry(); });
            again->setObjectName(QStringLiteral("reTranscribe"));
            again->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::reTranscribe));
            again->setEnabled(s.reTranscribeEnabled);
            again->setToolTip(s.reTranscribeHelp);
        }
    }
    // The two branches exclude each other: converting is offered only when the workshop group is
    // not shown, even if showsConvert is set as well.
    if (s.showsWorkshopGroup) {
        menu.addSeparator();
        QAction* revert = menu.addAction(icon(QStringLiteral("arrow.uturn.backward"), this), localized("Workshop-Modus aufheben"),
            &model_, [this] { model_.revertEntry(); });
        revert->setObjectName(QStringLiteral("revertWorkshop"));
        // Undoing the workshop mode counts as an edit for the gate, as converting does below, so
        // both share editEnabled and editHelp.
        revert->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
        revert->setEnabled(s.editEnabled);
        revert->setToolTip(s.editHelp);
        QAction* hide = menu.addAction(icon(QStringLiteral("eye.slash"), this), localized("Publikum ausblenden"));
        hide->setObjectName(QStringLiteral("hidePublikum"));
        hide->setCheckable(true);
        // As with the prompt switch, the current value is set before the signal is connected, so
        // opening the menu changes nothing in the view model.
        hide->setChecked(screen_.hidePublikum());
        connect(hide, &QAction::toggled, &screen_, &TranscriptionDetailViewModel::setHidePublikum);
    } else if (s.showsConvert) {
        menu.addSeparator();
        QAction* convert = menu.addAction(icon(QStringLiteral("person.wave.2"), this), localized("Als Workshop behandeln"),
            &model_, [this] { model_.convertEntry(); });
        convert->setObjectName(QStringLiteral("convertToWorkshop"));
        convert->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
        convert->setEnabled(s.editEnabled);
        // An enabled entry repeats its own title as the tooltip; a disabled one shows editHelp
        // instead.
        convert->setToolTip(s.editEnabled ? localized("Als Workshop behandeln") : s.editHelp);
    }
    menu.addSeparator();
    // One entry serves both directions: its title comes from the state and the handler toggles the
    // mark.
    QAction* processed = menu.addAction(icon(QStringLiteral("checkmark.seal"), this), s.processedTitle, &model_,
        [this] { model_.toggleProcessed(); });
    processed->setObjectName(QStringLiteral("toggleProcessed"));
    processed->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::markProcessed));
    processed->setEnabled(s.processedEnabled);
    processed->setToolTip(s.processedHelp);
    menu.addSeparator();
    // This icon gets a fixed label colour from the current palette, while the other entries' icons
    // are tinted when drawn. The colour still follows a change of appearance, because the entry is
    // made anew each time the menu opens.
    QAction* remove = menu.addAction(SymbolIcon::icon(QStringLiteral("trash"), Theme::color(Theme::Role::label, palette())),
        localized("Löschen"), &screen_, [this] { screen_.requestDelete(); });
    // The entry only passes a request to the screen's view model; nothing is deleted in the
    // toolbar.
    remove->setObjectName(QStringLiteral("deleteTranscription"));
    remove->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::remove));
    remove->setEnabled(s.deleteEnabled);
    remove->setToolTip(s.deleteHelp);
}
