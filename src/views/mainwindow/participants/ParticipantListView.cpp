/*
 * Shows the stored participants as a list beside a column for the selected one.
 * ParticipantDirectoryModel holds the state that matters here: search text, grouping, visibility
 * of the detail column and the selected person. Clicks and keys change the model, and its signals
 * then run the update methods, which bring the widgets in line with it. A change of person first
 * passes a check for an unsaved profile draft in the panel on screen. Deletions from the list and
 * from the panel both end in the one confirmation object.
 */
#include "views/mainwindow/participants/ParticipantListView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "presentation/ParticipantProfileEditorModel.h"
#include "views/mainwindow/participants/AddParticipantSheet.h"
#include "views/mainwindow/participants/ParticipantDetailPanel.h"
#include "views/mainwindow/participants/ParticipantRowDelegate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/BriselIconButton.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ListSearchField.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QString());
    return line;
}

QWidget* detailPlaceholder(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("detailPlaceholder"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(16);
    // Together with the stretch after the message, this centres the block vertically.
    layout->addStretch(1);
    auto* symbol = new SymbolView(QStringLiteral("person.crop.circle"), 48, box);
    symbol->setColorRole(Theme::Role::secondaryLabel, 0.5);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new KitLabel(localized("Teilnehmer auswählen"), box);
    title->setFont(Theme::font(16, QFont::Medium));
    title->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* message = new KitLabel(localized("Wähle einen Teilnehmer aus der Liste,\num Details und Transkripte zu sehen."), box);
    message->setFont(Theme::font(13));
    message->setColorRole(Theme::Role::secondaryLabel, 0.7);
    message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(message, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}
}

ParticipantListView::ParticipantListView(AppState& state, ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , context_(context)
    , model_(new ParticipantDirectoryModel(context, this))
    , confirmation_(new BriselDeleteConfirmation(this))
{
    setObjectName(QStringLiteral("participantListView"));
    // The signal below reports only later changes, so the current mode is copied first.
    model_->setDemoMode(state.isDemoMode());
    // updateDetail compares the panel's mode with the new one, so a panel built for the other mode
    // is replaced even though the person stays the same.
    connect(&state, &AppState::isDemoModeChanged, this, [this] {
        model_->setDemoMode(state_.isDemoMode());
        updateDetail();
    });

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("participantSplitter"));
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    // List column.
    auto* column = new QWidget(splitter);
    column->setObjectName(QStringLiteral("participantListColumn"));
    column->setMinimumWidth(280);
    // The list column stays between 280 and 450 pixels wide. The starting width of 320 set further
    // down lies within these bounds.
    column->setMaximumWidth(450);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto* header = new TintedBox(TintedBox::controlBackground(), 0, column);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 12, 12, 12);
    headerLayout->setSpacing(8);

    auto* field = new ListSearchField(localized("Teilnehmer suchen"), QStringLiteral("participantSearchField"), header);
    headerLayout->addWidget(field, 1);
    connect(field->edit(), &QLineEdit::textChanged, model_, &ParticipantDirectoryModel::setSearchText);

    groupButton_ = new SymbolButton(QStringLiteral("folder"), 14, [this](const QPalette& p) {
        return model_->groupByCustomer() ? Color::briselPrimary(p) : Theme::color(Theme::Role::secondaryLabel, p);
    }, header);
    groupButton_->setObjectName(QStringLiteral("groupButton"));
    // Only the model is switched here. The icon and tooltip follow through stateChanged and
    // updateHeader, so they cannot drift from the model.
    connect(groupButton_, &SymbolButton::clicked, this, [this] { model_->setGroupByCustomer(!model_->groupByCustomer()); });
    headerLayout->addWidget(groupButton_);

    detailButton_ = new SymbolButton(QStringLiteral("sidebar.trailing"), 14, [this](const QPalette& p) {
        return model_->showDetail() ? Color::briselPrimary(p) : Theme::color(Theme::Role::secondaryLabel, p);
    }, header);
    detailButton_->setObjectName(QStringLiteral("detailButton"));
    connect(detailButton_, &SymbolButton::clicked, this, [this] { model_->setShowDetail(!model_->showDetail()); });
    headerLayout->addWidget(detailButton_);

    auto* add = new BriselIconButton(QStringLiteral("plus"), [this] { presentAddSheet(); }, header);
    add->setObjectName(QStringLiteral("addParticipantButton"));
    headerLayout->addWidget(add);
    columnLayout->addWidget(header);
    columnLayout->addWidget(divider(column));

    content_ = new QStackedWidget(column);
    auto* empty = new QWidget(content_);
    empty->setObjectName(QStringLiteral("participantsEmptyState"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 40, 0, 0);
    emptyLayout->setSpacing(20);
    auto* emptyState = new BriselEmptyState(QStringLiteral("person.2"), localized("Noch keine Teilnehmer"),
        localized("Teilnehmer ermöglichen schnelle Sprecher-Zuordnung und KI-Vorschläge in Transkripten."), empty);
    emptyState->setMaximumHeight(240);
    emptyLayout->addWidget(emptyState);
    auto* emptyAdd = new BriselButton(localized("Teilnehmer hinzufügen"), QString(), BriselButton::ButtonStyle::primary,
        false, [this] { presentAddSheet(); }, empty);
    emptyAdd->setObjectName(QStringLiteral("emptyAddButton"));
    emptyLayout->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    // The empty state must be added first, because updateContent finds it as page 0.
    content_->addWidget(empty);

    list_ = new QListView(content_);
    list_->setObjectName(QStringLiteral("participantList"));
    list_->setModel(model_);
    list_->setItemDelegate(new ParticipantRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    // Rows may differ in height, so the view has to ask for the size of each one instead of
    // reusing the first.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    content_->addWidget(list_);
    columnLayout->addWidget(content_, 1);

    // Reacts to the user moving to another row by mouse or keyboard. Moves made by
    // selectRowOfSelection do not arrive here, since it blocks the selection model's signals.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        StoredParticipant* p = model_->participantAt(current.row());
        if (!p)
            return;
        // The unsaved draft belongs to the panel on screen, so that panel is asked. Going back to
        // the same person needs no question, hence the comparison of ids. The row is put back by a
        // queued call because a mouse press in a Qt view may still set its selection after the
        // current index has changed, which would undo an immediate correction.
        auto* panel = qobject_cast<ParticipantDetailPanel*>(detail_);
        if (panel && panel->participant() && panel->participant()->id() != p->id() && panel->profile().hasUnsavedEdit()) {
            // The row of the person whose draft it is stays chosen until the answer.
            QMetaObject::invokeMethod(this, &ParticipantListView::selectRowOfSelection, Qt::QueuedConnection);
            askAboutProfileDraft(p->id());
            return;
        }
        // The model answers with selectionChanged, which replaces the panel and marks the row.
        model_->setSelectedParticipant(p->id());
    });
    // The widget context limits both keys to the moments when the list itself has the focus. With
    // a wider context, deleting a character in the search field or the profile editor could ask to
    // delete a person.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &ParticipantListView::requestDeleteOfCurrentRow);
    auto* backspace = new QShortcut(QKeySequence(Qt::Key_Backspace), list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(backspace, &QShortcut::activated, this, &ParticipantListView::requestDeleteOfCurrentRow);

    // Detail column.
    detailColumn_ = new QWidget(splitter);
    detailColumn_->setObjectName(QStringLiteral("participantDetailColumn"));
    auto* detailLayout = new QVBoxLayout(detailColumn_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(column);
    splitter->addWidget(detailColumn_);
    // With stretch 0 against 1, extra window width goes to the detail column.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 600});

    connect(model_, &ParticipantDirectoryModel::stateChanged, this, [this] {
        updateHeader();
        updateContent();
    });
    // A model reset makes the view drop its current row and selection, so the row is found again
    // from the person the model has selected.
    connect(model_, &QAbstractItemModel::modelReset, this, &ParticipantListView::selectRowOfSelection);
    connect(model_, &ParticipantDirectoryModel::selectionChanged, this, [this] {
        updateDetail();
        selectRowOfSelection();
    });
    // The signals connected above report only changes, so the first state is drawn by direct
    // calls.
    updateHeader();
    updateContent();
    updateDetail();
}

// Brings both toggle buttons and the detail column in line with the model. The colour callbacks of
// the buttons read the model too, so the buttons are repainted at the end.
void ParticipantListView::updateHeader()
{
    const bool grouped = model_->groupByCustomer();
    groupButton_->setName(grouped ? QStringLiteral("folder.fill") : QStringLiteral("folder"));
    groupButton_->setToolTip(grouped ? localized("Gruppierung aufheben") : localized("Nach Unternehmen gruppieren"));
    const bool shown = model_->showDetail();
    detailButton_->setName(shown ? QStringLiteral("sidebar.trailing") : QStringLiteral("sidebar.leading"));
    detailButton_->setToolTip(shown ? localized("Detail ausblenden") : localized("Detail einblenden"));
    groupButton_->update();
    detailButton_->update();
    // Only the column is hidden. The panel inside it is kept, along with a draft that is not yet
    // saved.
    detailColumn_->setVisible(shown);
}

// The choice depends on all participants, not on the filtered ones. With five people stored and a
// search that matches none, the list page stays and is merely blank; the invitation to add someone
// appears only when nobody is stored.
void ParticipantListView::updateContent()
{
    content_->setCurrentWidget(model_->participants().isEmpty() ? content_->widget(0) : list_);
}

// Replaces the content of the detail column with a panel for the selected person, or with the
// placeholder if there is none.
void ParticipantListView::updateDetail()
{
    StoredParticipant* person = model_->selectedParticipant();
    if (detail_) {
        auto* panel = qobject_cast<ParticipantDetailPanel*>(detail_);
        // A panel that already fits is kept. Building it again for the same person would lose the
        // profile draft it holds.
        if (panel && person && panel->participant() == person && panel->isDemoMode() == state_.isDemoMode())
            return;
        // The call may come from a signal raised inside the old panel, so its deletion waits for
        // the event loop. Until then it is hidden, so that it does not show beside its successor.
        detail_->deleteLater();
        detail_->hide();
        detail_ = nullptr;
    }
    if (person) {
        // The callback keeps the id and not the pointer, because the person may be gone by the
        // time it runs. The first function looks the person up again and gives an empty optional
        // if there is nobody to delete; the second hands the request to the confirmation, which
        // receives the deletion itself as pending.perform.
        detail_ = new ParticipantDetailPanel(person, state_, context_, [this, id = person->id()] {
            model_->whenMeetingsRead(this, [this, id]() -> std::optional<ParticipantDirectoryModel::PendingDelete> {
                    const auto found = context_.find<StoredParticipant>(id);
                    return found ? std::optional(model_->deleteRequest(found.get())) : std::nullopt;
                }, [this](const ParticipantDirectoryModel::PendingDelete& pending) {
                    confirmation_->setRequest(DeleteConfirmationRequest(pending.title, pending.message, pending.perform));
                });
        }, detailColumn_);
    } else {
        detail_ = detailPlaceholder(detailColumn_);
    }
    detailColumn_->layout()->addWidget(detail_);
}

// Marks the row of the person the model has selected. The model leads and the list follows, so
// nothing is written back to the model here.
void ParticipantListView::selectRowOfSelection()
{
    StoredParticipant* person = model_->selectedParticipant();
    const int row = person ? model_->rowOf(person->id()) : -1;
    // Without the block, setting the row would run the currentChanged handler, which could ask
    // about the draft or select a person again.
    QSignalBlocker block(list_->selectionModel());
    // The selected person may have no row, or nobody is selected and row is -1. Only the mark in
    // the list is cleared; the model keeps its selection, and the panel stays.
    if (row < 0) {
        list_->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// Asks whether to save or discard the draft and moves on to the person with this id only once that
// is settled. Cancelling, or closing without a choice, leaves the person and the draft in place.
void ParticipantListView::askAboutProfileDraft(const QUuid& id)
{
    auto* panel = qobject_cast<ParticipantDetailPanel*>(detail_);
    // While a question is open, a further request is dropped, so the answer applies to the person
    // chosen first.
    if (!panel || findChild<QMessageBox*>(QStringLiteral("profileDraftAlert")))
        return;
    auto* box = new PlainMessageBox(this);
    box->setObjectName(QStringLiteral("profileDraftAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(localized("Profil nicht gespeichert"));
    box->setText(localized("Profil nicht gespeichert"));
    box->setInformativeText(localized("Dieses Profil wurde geändert und nicht gespeichert. Möchtest du es speichern oder verwerfen?"));
    auto* save = box->addButton(ButtonTitle::plain(localized("Speichern")), QMessageBox::AcceptRole);
    save->setObjectName(QStringLiteral("alertSaveButton"));
    auto* discard = box->addButton(ButtonTitle::plain(localized("Verwerfen")), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("alertDiscardButton"));
    auto* cancel = box->addButton(ButtonTitle::plain(localized("Abbrechen")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("alertCancelButton"));
    box->setEscapeButton(cancel);
    // Return and Escape both cancel, so neither key can save or lose the draft by accident.
    box->setDefaultButton(cancel);
    // open() does not block, so the panel can be replaced while the question is up. The QPointer
    // is then null, and the answer is ignored.
    const QPointer<ParticipantDetailPanel> shown(panel);
    connect(box, &QDialog::finished, this, [this, box, save, discard, shown, id] {
        QAbstractButton* clicked = box->clickedButton();
        if (!shown || (clicked != save && clicked != discard))
            return;
        ParticipantProfileEditorModel& profile = shown->profile();
        // A save the store refused keeps the person and the draft on screen.
        if (clicked == save && !profile.saveProfile())
            return;
        if (clicked == discard)
            profile.loadDraft();
        // The draft is saved or reloaded by now, so the model is told directly. Its
        // selectionChanged signal then moves the marked row, which had been put back to the old
        // person.
        model_->setSelectedParticipant(id);
    });
    box->open();
}

void ParticipantListView::requestDeleteOfCurrentRow()
{
    // The grouped list offers no deletion; the detail panel's delete still works.
    if (model_->groupByCustomer())
        return;
    const int row = list_->currentIndex().row();
    if (row < 0)
        return;
    // Without grouping, a list row and an index into filteredParticipants mean the same person.
    // value() gives null for a row past the end.
    const StoredParticipant* person = model_->filteredParticipants().value(row);
    if (!person)
        return;
    // The row is looked up again from the id when the request is built, because the list may have
    // changed in the meantime. If the person in row 3 has moved up to row 2, the request is made
    // for 2; if the person has left the filtered list, indexOf gives -1 and there is no request.
    model_->whenMeetingsRead(this, [this, id = person->id()]() -> std::optional<ParticipantDirectoryModel::PendingDelete> {
            const int at = int(model_->filteredParticipants().indexOf(context_.find<StoredParticipant>(id).get()));
            return at < 0 ? std::nullopt : model_->deleteRequest({at});
        }, [this](const ParticipantDirectoryModel::PendingDelete& pending) {
            confirmation_->setRequest(DeleteConfirmationRequest(pending.title, pending.message, pending.perform));
        });
}

// Serves both the plus button and the button of the empty state. Each call builds a new sheet,
// which deletes itself on closing, and open() returns at once without waiting for the result.
void ParticipantListView::presentAddSheet()
{
    auto* sheet = new AddParticipantSheet(context_, state_.isDemoMode(), nullptr, this);
    sheet->setObjectName(QStringLiteral("addParticipantSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}
