/*
 * Shows the directory model as a list and keeps list, detail column and model in step. A choice in
 * the list goes to the model as the selected company; the model's selectionChanged then swaps the
 * detail panel and sets the list's current row. After rows were filtered or sorted, the selected
 * company's row is looked up again. rowsMoving_ mutes the current-row changes the list makes while
 * rows move, and selectRowOfSelection blocks the selection model's signals, so the two directions
 * do not feed each other. Creating and deleting companies goes through the model as well.
 */
#include "views/companies/CustomerListView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "presentation/companies/CustomerDirectoryModel.h"
#include "views/companies/AddCustomerSheet.h"
#include "views/companies/CustomerDetailPanel.h"
#include "views/companies/CustomerRowDelegate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/BriselIconButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ListSearchField.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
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
    return line;
}

// The stretches above and below keep the group centred in height.
QWidget* detailPlaceholder(QWidget* parent)
{
    auto* box = new TintedBox([](const QPalette& p) { return Theme::color(Theme::Role::windowBackground, p); }, 0, parent);
    box->setObjectName(QStringLiteral("detailPlaceholder"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* symbol = new SymbolView(QStringLiteral("building.2"), 48, box);
    symbol->setColorRole(Theme::Role::secondaryLabel, 0.5);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new KitLabel(localized("Unternehmen auswählen"), box);
    title->setFont(Theme::font(16, QFont::Medium));
    title->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* message = new KitLabel(localized("Wähle ein Unternehmen aus der Liste,\num Details und Transkripte zu sehen."), box);
    message->setFont(Theme::font(13));
    message->setColorRole(Theme::Role::secondaryLabel, 0.7);
    message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(message, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

QWidget* noMatches(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("noMatches"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 28, box);
    glass->setColorRole(Theme::Role::secondaryLabel, 0.5);
    layout->addWidget(glass, 0, Qt::AlignHCenter);
    auto* text = new KitLabel(localized("Keine Treffer"), box);
    text->setFont(Theme::font(13));
    text->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}
}

// The order in here matters: first the handlers that start the muting, then the list with its
// model, then the handlers that end the muting, and last the three updates that show the initial
// state.
CustomerListView::CustomerListView(AppState& state, ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , context_(context)
    , model_(new CustomerDirectoryModel(context, this))
    , confirmation_(new BriselDeleteConfirmation(this))
{
    setObjectName(QStringLiteral("customerListView"));
    // Connected before the list's own handlers, which move its current row.
    auto moving = [this] { rowsMoving_ = true; };
    // Each of these four signals has its finished counterpart connected to follow below, which
    // clears the flag. A signal added here alone would leave rowsMoving_ set, and the list would
    // then ignore the user's choice.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, moving);
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, moving);
    connect(model_, &QAbstractItemModel::layoutAboutToBeChanged, this, moving);
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, moving);
    model_->setDemoMode(state.isDemoMode());
    // updateDetail makes a new panel here even though the company is the same, since a panel keeps
    // the demo flag it was built with.
    connect(&state, &AppState::isDemoModeChanged, this, [this] {
        model_->setDemoMode(state_.isDemoMode());
        updateDetail();
    });

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("customerSplitter"));
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    // List column.
    auto* column = new QWidget(splitter);
    column->setObjectName(QStringLiteral("customerListColumn"));
    column->setMinimumWidth(280);
    column->setMaximumWidth(450);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    auto* header = new TintedBox(TintedBox::controlBackground(), 0, column);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 12, 12, 12);
    headerLayout->setSpacing(8);
    auto* field = new ListSearchField(localized("Unternehmen suchen"), QStringLiteral("customerSearchField"), header);
    headerLayout->addWidget(field, 1);
    connect(field->edit(), &QLineEdit::textChanged, model_, &CustomerDirectoryModel::setSearchText);

    detailButton_ = new SymbolButton(QStringLiteral("sidebar.trailing"), 14, [this](const QPalette& p) {
        return model_->showDetail() ? Color::briselPrimary(p) : Theme::color(Theme::Role::secondaryLabel, p);
    }, header);
    detailButton_->setObjectName(QStringLiteral("detailButton"));
    // Only the model's flag is switched here; updateHeader, which runs on stateChanged, applies it
    // to the icon and the column.
    connect(detailButton_, &SymbolButton::clicked, this, [this] { model_->setShowDetail(!model_->showDetail()); });
    headerLayout->addWidget(detailButton_);
    auto* add = new BriselIconButton(QStringLiteral("plus"), [this] { presentAddSheet(); }, header);
    add->setObjectName(QStringLiteral("addCustomerButton"));
    headerLayout->addWidget(add);
    columnLayout->addWidget(header);
    columnLayout->addWidget(divider(column));

    content_ = new QStackedWidget(column);
    empty_ = new QWidget(content_);
    empty_->setObjectName(QStringLiteral("customersEmptyState"));
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(0, 40, 0, 0);
    emptyLayout->setSpacing(20);
    auto* emptyState = new BriselEmptyState(QStringLiteral("building.2"), localized("Noch keine Unternehmen"),
        localized("Unternehmen verbessern die Transkriptionsqualität durch unternehmensspezifische Schlüsselbegriffe."),
        empty_);
    // Capped so that the button stays close under the text and the remaining height goes to the
    // stretch.
    emptyState->setMaximumHeight(240);
    emptyLayout->addWidget(emptyState);
    auto* emptyAdd = new BriselButton(localized("Unternehmen anlegen"), QString(), BriselButton::ButtonStyle::primary,
        false, [this] { presentAddSheet(); }, empty_);
    emptyAdd->setObjectName(QStringLiteral("emptyAddButton"));
    emptyLayout->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    content_->addWidget(empty_);
    noMatches_ = noMatches(content_);
    content_->addWidget(noMatches_);

    list_ = new QListView(content_);
    list_->setObjectName(QStringLiteral("customerList"));
    list_->setModel(model_);
    list_->setItemDelegate(new CustomerRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    content_->addWidget(list_);
    columnLayout->addWidget(content_, 1);

    // Has to follow setModel, which gives the view a new selection model. Clicks and arrow keys
    // both arrive here, since either moves the current row.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Rows that leave under a search or a deletion move the list's current
        // row; only the user's own choice selects another company.
        if (rowsMoving_)
            return;
        if (Customer* c = model_->customerAt(current.row()))
            model_->setSelectedCustomer(c->id());
    });
    // Active only while the list itself has the keyboard focus, so both keys keep their usual
    // meaning in the search field and in the detail panel's editors.
    for (const QKeySequence& key : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* shortcut = new QShortcut(key, list_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            QList<int> rows;
            for (const QModelIndex& i : list_->selectionModel()->selectedRows())
                rows << i.row();
            // The selection can be empty while a current row remains, for example after a
            // Ctrl+click takes the highlight off; the current row is then used instead.
            if (rows.isEmpty() && list_->currentIndex().isValid())
                rows << list_->currentIndex().row();
            deleteCustomers(rows);
        });
    }

    // Detail column.
    detailColumn_ = new QWidget(splitter);
    detailColumn_->setObjectName(QStringLiteral("customerDetailColumn"));
    auto* detailLayout = new QVBoxLayout(detailColumn_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    // The order fixes the indexes that the stretch factors below rely on: 0 is the list, 1 the
    // detail.
    splitter->addWidget(column);
    splitter->addWidget(detailColumn_);
    // Extra width goes to the detail column, so widening the window by 200 leaves the list's width
    // alone. Dragging the handle moves the list between its limits of 280 and 450.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 600});

    connect(model_, &CustomerDirectoryModel::stateChanged, this, [this] {
        updateHeader();
        updateContent();
    });
    // The proxy re-sorts and filters row by row; the list's selection follows
    // the selected company wherever it moves.
    auto follow = [this] {
        // The list was connected to the model earlier, at setModel, and has handled this signal
        // already, so from here on a change of its current row counts as the user's again.
        rowsMoving_ = false;
        updateContent();
        selectRowOfSelection();
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model_, &QAbstractItemModel::layoutChanged, this, follow);
    connect(model_, &QAbstractItemModel::modelReset, this, follow);
    // Also runs when the list itself made the choice; setting the same row once more changes
    // nothing.
    connect(model_, &CustomerDirectoryModel::selectionChanged, this, [this] {
        updateDetail();
        selectRowOfSelection();
    });
    // The handlers above react only to later signals, so the initial state is applied by hand.
    updateHeader();
    updateContent();
    updateDetail();
}

void CustomerListView::updateHeader()
{
    const bool shown = model_->showDetail();
    detailButton_->setName(shown ? QStringLiteral("sidebar.trailing") : QStringLiteral("sidebar.leading"));
    detailButton_->setToolTip(shown ? localized("Detail ausblenden") : localized("Detail einblenden"));
    // The tint callback reads showDetail, so a repaint is requested along with the new icon.
    detailButton_->update();
    // The column is hidden, not destroyed, so the panel and any half-typed text in it outlast the
    // toggle.
    detailColumn_->setVisible(shown);
}

// The total is tested first, because an empty directory and a search without matches both give no
// rows. With 12 companies, 0 matching rows show the no-matches page and 3 matching rows show the
// list.
void CustomerListView::updateContent()
{
    if (model_->totalCount() == 0)
        content_->setCurrentWidget(empty_);
    else if (model_->rowCount() == 0)
        content_->setCurrentWidget(noMatches_);
    else
        content_->setCurrentWidget(list_);
}

void CustomerListView::updateDetail()
{
    Customer* company = model_->selectedCustomer();
    if (detail_) {
        auto* panel = qobject_cast<CustomerDetailPanel*>(detail_);
        // Same company and same demo flag: the panel stays, with its scroll position and
        // half-typed text. The placeholder is not a CustomerDetailPanel, so the cast gives null
        // and it is replaced.
        if (panel && company && panel->customer() == company && panel->isDemoMode() == state_.isDemoMode())
            return;
        // Deleting the panel lets its editors store what the user typed.
        detail_->hide();
        // Deferred deletion lets a handler of the old panel that is still running finish; hiding
        // the panel first keeps it from sharing the column with its successor until then.
        detail_->deleteLater();
        detail_ = nullptr;
    }
    if (company)
        detail_ = new CustomerDetailPanel(company, state_, context_, detailColumn_);
    else
        detail_ = detailPlaceholder(detailColumn_);
    detailColumn_->layout()->addWidget(detail_);
}

// Moves the highlight to the selected company without choosing it anew. Without a selection the
// row is -1, and a negative row from rowOf is treated alike: the highlight goes, while the model's
// selection and the open detail panel are left alone.
void CustomerListView::selectRowOfSelection()
{
    Customer* company = model_->selectedCustomer();
    const int row = company ? model_->rowOf(company->id()) : -1;
    // Setting the current index would otherwise emit currentChanged, and the handler in the
    // constructor would send the choice back to the model.
    QSignalBlocker block(list_->selectionModel());
    if (row < 0) {
        list_->selectionModel()->clearSelection();
        return;
    }
    list_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect);
    // The view repaints on the signals that are blocked here, so the repaint is requested by hand.
    list_->viewport()->update();
}

// Nothing is deleted in here: the model turns the rows into a title, a message and an action, and
// the action is handed to the confirmation. Without a request no confirmation appears.
void CustomerListView::deleteCustomers(const QList<int>& rows)
{
    if (const auto pending = model_->deleteRequest(rows))
        confirmation_->setRequest(DeleteConfirmationRequest(pending->title, pending->message, pending->perform));
}

void CustomerListView::presentAddSheet()
{
    // The sheet gets creation as a function and receives what createCustomer returns. It is a
    // child of this view, so the captured pointer stays valid as long as the sheet exists.
    auto* sheet = new AddCustomerSheet([this](const QString& name) { return model_->createCustomer(name); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}
