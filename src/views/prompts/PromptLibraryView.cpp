/*
 * Joins a list of entries and an editor column around one PromptLibraryViewModel, whose selection
 * decides what both sides show. A click or key in the list goes through selectRow() to the model;
 * its selectionChanged then rebuilds the editor and puts the highlight back on the matching row.
 * The flag changing_ marks highlight moves that come from the code or from rows being removed, so
 * that they are not taken for a choice by the user. Deleting takes a detour through a confirmation
 * that is kept in step with the model's pending prompt in both directions.
 */
#include "views/prompts/PromptLibraryView.h"

#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/prompts/PromptLibraryViewModel.h"
#include "presentation/prompts/PromptListModel.h"
#include "services/cloud/CloudAuthService.h"
#include "views/prompts/HandoverTemplatePane.h"
#include "views/prompts/PromptDetailPane.h"
#include "views/prompts/PromptRowDelegate.h"
#include "views/recorder/RecorderDivider.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
QWidget* divider(QWidget* parent) { return new RecorderDivider(parent); }

// Fills the editor column while nothing is selected. The stretches above and below keep the
// content vertically centred.
QWidget* detailPlaceholder(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("promptPlaceholder"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* symbol = new SymbolView(QStringLiteral("text.quote"), 48, box);
    symbol->setColorRole(Theme::Role::secondaryLabel, 0.5);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new KitLabel(localized("Prompt auswählen"), box);
    title->setFont(Theme::font(16, QFont::Medium));
    title->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* message = new KitLabel(localized("Wähle links einen Prompt oder die Handover-Vorlage."), box);
    message->setFont(Theme::font(13));
    message->setColorRole(Theme::Role::secondaryLabel);
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    layout->addWidget(message);
    layout->addStretch(1);
    return box;
}
}

// Supplies the shared sign-in service and the standard settings; the other constructor does the
// work and accepts different instances of both. The context is kept as a reference and must
// outlive the view.
PromptLibraryView::PromptLibraryView(ModelContext& context, QWidget* parent)
    : PromptLibraryView(context, CloudAuthService::shared(), UserDefaults::standard(), parent)
{
}

PromptLibraryView::PromptLibraryView(ModelContext& context, CloudAuthService& auth, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , model_(new PromptLibraryViewModel(context, defaults, this))
    , confirmation_(new BriselDeleteConfirmation(this))
{
    setObjectName(QStringLiteral("promptLibraryView"));
    // The signal below reports changes only, so the current sign-in state has to be read once
    // here.
    model_->setSignedIn(auth.isLoggedIn());
    // With the model as receiver, Qt drops the connection when the view and its model are deleted,
    // even though the service lives on.
    connect(&auth, &CloudAuthService::isLoggedInChanged, model_, &PromptLibraryViewModel::setSignedIn);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("promptSplitter"));
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    auto* column = new QWidget(splitter);
    column->setObjectName(QStringLiteral("promptListColumn"));
    column->setMinimumWidth(280);
    column->setMaximumWidth(450);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto* header = new QWidget(column);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 12, 14);
    headerRow->setSpacing(10);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(2);
    auto* title = new KitLabel(localized("Prompts"), header);
    title->setFont(Theme::font(17, QFont::DemiBold));
    title->setColorRole(Theme::Role::label);
    headerText->addWidget(title);
    auto* subtitle = new KitLabel(localized("Eigene Prompts für die Transkript-Analyse"), header);
    subtitle->setFont(Theme::font(11));
    subtitle->setColorRole(Theme::Role::secondaryLabel);
    subtitle->setWordWrap(true);
    headerText->addWidget(subtitle);
    headerRow->addLayout(headerText, 1);
    auto* add = new BriselButton(localized("Neuer Prompt"), QStringLiteral("plus"), BriselButton::ButtonStyle::primary,
        false, [this] { createPrompt(); }, header);
    add->setObjectName(QStringLiteral("newPromptButton"));
    headerRow->addWidget(add, 0, Qt::AlignVCenter);
    columnLayout->addWidget(header);
    columnLayout->addWidget(divider(column));

    auto* hint = new TintedBox(TintedBox::tinted(Color::briselWarning(), 0.1), 0, column);
    hint->setObjectName(QStringLiteral("signInHint"));
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(16, 10, 16, 10);
    hintRow->setSpacing(10);
    auto* warning = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, hint);
    warning->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    hintRow->addWidget(warning, 0, Qt::AlignTop);
    auto* hintText = new QVBoxLayout;
    hintText->setSpacing(2);
    auto* hintTitle = new KitLabel(localized("Nicht angemeldet"), hint);
    hintTitle->setFont(Theme::font(12, QFont::Medium));
    hintTitle->setColorRole(Theme::Role::label);
    hintText->addWidget(hintTitle);
    auto* hintMessage = new KitLabel(localized("Für die Prompt-Ausführung ist eine Anmeldung erforderlich. Melde dich "
                                               "in den Einstellungen an."),
        hint);
    hintMessage->setFont(Theme::font(11));
    hintMessage->setColorRole(Theme::Role::secondaryLabel);
    hintMessage->setWordWrap(true);
    hintText->addWidget(hintMessage);
    hintRow->addLayout(hintText, 1);
    signInHint_ = hint;
    columnLayout->addWidget(hint);

    list_ = new QListView(column);
    list_->setObjectName(QStringLiteral("promptList"));
    // Must come before the connections below: setModel() gives the list a new selection model, and
    // a connection to an earlier one would hear nothing.
    list_->setModel(&model_->list());
    // A view does not take ownership of its delegate, so the list is passed as the parent to have
    // it deleted.
    list_->setItemDelegate(new PromptRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // Without this policy the list does not emit customContextMenuRequested, and showContextMenu()
    // is not called.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setSpacing(0);
    columnLayout->addWidget(list_, 1);
    // currentChanged covers the keyboard as well as the mouse, so arrow keys switch the editor
    // too.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Skips moves made under changing_, and the invalid index that comes when the current row
        // is cleared; neither is a choice by the user.
        if (changing_ || !current.isValid())
            return;
        selectRow(current.row());
    });
    connect(list_, &QListView::customContextMenuRequested, this, &PromptLibraryView::showContextMenu);
    // Rows move when a prompt is retitled or removed; the highlight follows the selection.
    connect(&model_->list(), &QAbstractItemModel::rowsRemoved, this, &PromptLibraryView::selectRowOfSelection);
    connect(&model_->list(), &QAbstractItemModel::rowsMoved, this, &PromptLibraryView::selectRowOfSelection);

    auto* empty = new QWidget(column);
    empty->setObjectName(QStringLiteral("promptsEmptyState"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(16, 8, 16, 24);
    emptyLayout->setSpacing(12);
    auto* emptyState = new BriselEmptyState(QStringLiteral("text.quote"), localized("Noch keine Prompts"),
        localized("Erstelle eigene Prompts, um Transkripte mit individuellen KI-Analysen auszuwerten."), empty);
    emptyState->setMaximumHeight(200);
    emptyLayout->addWidget(emptyState);
    auto* create = new BriselButton(localized("Prompt erstellen"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { createPrompt(); }, empty);
    create->setObjectName(QStringLiteral("createPromptButton"));
    emptyLayout->addWidget(create, 0, Qt::AlignHCenter);
    emptyState_ = empty;
    columnLayout->addWidget(empty);

    detailColumn_ = new QWidget(splitter);
    detailColumn_->setObjectName(QStringLiteral("promptDetailColumn"));
    auto* detailLayout = new QVBoxLayout(detailColumn_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    // Both columns already have the splitter as parent. Adding them in this order fixes the list
    // at index 0 and the editor at index 1, which the stretch factors and sizes below rely on.
    splitter->addWidget(column);
    splitter->addWidget(detailColumn_);
    // Factor 0 against 1 gives extra window width to the editor. The list starts at 320, inside
    // its limits of 280 and 450, and can still be dragged between them.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 600});

    connect(model_, &PromptLibraryViewModel::stateChanged, this, &PromptLibraryView::updateState);
    // The old pane is replaced first, then the row is highlighted. The highlight is set even when
    // the list itself started the change, which does no harm because selectRowOfSelection() is
    // guarded.
    connect(model_, &PromptLibraryViewModel::selectionChanged, this, [this] {
        updateDetail();
        selectRowOfSelection();
    });
    // Model and confirmation mirror each other, and each side checks the other before acting. A
    // pending prompt opens a request only if none is open; a withdrawn one closes only an open
    // request. When the user cancels, the request is already empty as the model clears its prompt,
    // so the exchange stops there.
    connect(model_, &PromptLibraryViewModel::promptToDeleteChanged, this, [this] {
        if (model_->promptToDelete() && !confirmation_->request())
            confirmation_->setRequest(DeleteConfirmationRequest(localized("Prompt wirklich löschen?"),
                localized("Dieser Prompt wird unwiderruflich gelöscht."),
                [this] { changeModel([this] { model_->confirmDelete(); }); }));
        else if (!model_->promptToDelete() && confirmation_->request())
            confirmation_->setRequest(std::nullopt);
    });
    // Runs whenever the request changes, but only an emptied one counts as the end of the
    // question. Opening a request must not cancel the deletion it asks about.
    connect(confirmation_, &BriselDeleteConfirmation::requestChanged, this, [this] {
        if (!confirmation_->request())
            model_->cancelDelete();
    });
    // The signals report later changes only; these two calls show the state the model starts with.
    updateState();
    updateDetail();
}

void PromptLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Only a show made by the application, such as switching to this section, counts as
    // appearing, and it does so each time.
    if (!event->spontaneous())
        model_->appear();
}

// Wraps calls that may add, remove or move rows. While fn runs, currentChanged is ignored;
// afterwards the highlight is set again from the model's selection.
template <class Fn>
void PromptLibraryView::changeModel(Fn&& fn)
{
    // Rows removed on the way (an empty prompt left behind) must not move the
    // selection to a neighbour.
    {
        // The rollback restores the former value instead of setting false. fn can lead to
        // selectionChanged and so to selectRowOfSelection(), which has a guard of its own; when
        // that one ends, changing_ is still true for the rest of fn.
        QScopedValueRollback<bool> guard(changing_, true);
        fn();
    }
    // Needed even if fn did not change the selection, because the list may have moved its current
    // row when rows went away.
    selectRowOfSelection();
}

void PromptLibraryView::createPrompt()
{
    // By the time this returns, a new selection has gone through updateDetail(), so detail_ below
    // is the pane built for it. The search by object name finds nothing in the placeholder or the
    // hand-over pane, and the focus then stays where it was.
    changeModel([this] { model_->createPrompt(); });
    // The button pressed may be gone with the empty state: the keyboard goes
    // to the new prompt's title, which is what comes next.
    if (auto* title = detail_ ? detail_->findChild<QLineEdit*>(QStringLiteral("promptTitleField")) : nullptr) {
        title->setFocus(Qt::TabFocusReason);
        // With the whole title selected, the first key typed replaces it.
        title->selectAll();
    }
}

// Turns a row into a selection. The hand-over row is tested first because it has no stored prompt;
// a row that yields neither leaves next empty, which clears the selection and brings up the
// placeholder.
void PromptLibraryView::selectRow(int row)
{
    std::optional<PromptSelection> next;
    if (row == PromptListModel::handoverRow)
        next = PromptSelection::handover();
    else if (auto prompt = model_->list().promptAt(row))
        next = PromptSelection::of(prompt);
    changeModel([&] { model_->setSelection(next); });
}

void PromptLibraryView::updateState()
{
    // The hint only informs: the list and the editors stay usable without a sign-in.
    signInHint_->setVisible(!model_->isSignedIn());
    // The list is not hidden along with this, so the hand-over entry can still be chosen when
    // there are no prompts.
    emptyState_->setVisible(model_->showsEmptyState());
}

void PromptLibraryView::updateDetail()
{
    // Selection changes never start inside the pane, so it can go at once.
    delete detail_;
    // Deleting the widget also took it out of the layout, so the column holds just the one pane
    // added at the end. Each branch below assigns a new one.
    detail_ = nullptr;
    const auto& selection = model_->selection();
    if (!selection)
        detail_ = detailPlaceholder(detailColumn_);
    else if (selection->isHandover())
        detail_ = new HandoverTemplatePane(*model_, detailColumn_);
    else
        detail_ = new PromptDetailPane(selection->prompt, [this] { return context_.save(); }, detailColumn_);
    detailColumn_->layout()->addWidget(detail_);
}

void PromptLibraryView::selectRowOfSelection()
{
    const auto& selection = model_->selection();
    // Stands for no row: nothing is selected, or rowOf() gives a negative result for the selected
    // prompt.
    int row = -1;
    if (selection)
        row = selection->isHandover() ? PromptListModel::handoverRow : model_->list().rowOf(selection->prompt.get());
    // Both calls below emit currentChanged. Unguarded, it would reach selectRow() and set the
    // selection again from inside this update.
    QScopedValueRollback<bool> guard(changing_, true);
    if (row < 0) {
        // clear() drops the current index as well as the highlight. If the current index stayed, a
        // later click on that same row would be no change and would not open its editor.
        list_->selectionModel()->clear();
        return;
    }
    // Moves the current index together with the highlight, so that arrow keys go on from the
    // selected row.
    list_->selectionModel()->setCurrentIndex(model_->list().index(row), QItemSelectionModel::ClearAndSelect);
}

void PromptLibraryView::showContextMenu(const QPoint& pos)
{
    const QModelIndex index = list_->indexAt(pos);
    // The position is in viewport coordinates, as indexAt() expects. Off the rows the index is
    // invalid and its row is -1; without a prompt there is no menu.
    const auto prompt = model_->list().promptAt(index.row());
    if (!prompt)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("promptContextMenu"));
    // popup() returns at once, so the menu cannot be deleted at the end of this method. It deletes
    // itself on closing; otherwise each right click would leave one more child on the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(SymbolIcon::icon(QStringLiteral("pencil")), localized("Bearbeiten"));
    edit->setObjectName(QStringLiteral("editPromptAction"));
    // The action holds the prompt, not its row, so it still applies to the clicked entry if rows
    // move while the menu is open.
    connect(edit, &QAction::triggered, this, [this, prompt] {
        changeModel([&] { model_->setSelection(PromptSelection::of(prompt)); });
    });
    // Built-in prompts get no delete entry. For the others the action only files a request, and
    // the deletion waits for the confirmation set up in the constructor.
    if (!prompt->isBuiltIn()) {
        menu->addSeparator();
        QAction* remove = menu->addAction(SymbolIcon::icon(QStringLiteral("trash"), Color::briselError()), localized("Löschen"));
        remove->setObjectName(QStringLiteral("deletePromptAction"));
        connect(remove, &QAction::triggered, this, [this, prompt] { model_->requestDelete(prompt); });
    }
    menu->popup(list_->viewport()->mapToGlobal(pos));
}
