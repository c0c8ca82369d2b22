/*
 * Builds a popover that assigns customers to a transcription: a title bar, the list or its empty
 * state, and below it either the button for a new customer or the name field. The state lives in
 * CustomerPickerModel. Widgets pass clicks and typing to the model, its fieldChanged signal runs
 * refresh, and refresh alone sets page, heights, visibility and enabled state from it. The
 * constructor has to create these widgets before its closing refresh, which uses them without null
 * checks.
 */
#include "views/mainwindow/transcription/CustomerPickerPopover.h"

#include "localization/LocalizationService.h"
#include "presentation/CustomerPickerModel.h"
#include "services/store/DatabaseService.h"
#include "views/mainwindow/transcription/CustomerToggleRowDelegate.h"
#include "views/shared/KitPalette.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 260;
// A longer list keeps this height and scrolls.
constexpr int kMaxListHeight = 300;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line is drawn in the frame's foreground colour, so the role makes it follow the
    // palette.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QPushButton* plainButton(const QString& title, bool primary, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::font(13));
    // The colour is given as a function of the palette, not as a fixed value. `primary` is
    // captured by copy because the function can outlive this call.
    KitPalette::tint(*b, QPalette::ButtonText, [primary](const QPalette& p) {
        return primary ? Color::briselPrimary(p) : Theme::color(Theme::Role::secondaryLabel, p);
    });
    return b;
}
}

// The shared pointer is moved on into the model, so the parameter is empty in the body below. The
// model is a child of the popover and is deleted with it.
CustomerPickerPopover::CustomerPickerPopover(std::shared_ptr<Transcription> transcription, QWidget* anchor)
    : DetailPopover(anchor, kWidth)
    , model_(new CustomerPickerModel(std::move(transcription), DatabaseService::shared().modelContext(), this))
{
    setObjectName(QStringLiteral("CustomerPickerPopover"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new TintedBox(TintedBox::controlBackground(), 0, this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 12);
    auto* title = new KitLabel(localized("Unternehmen zuordnen"), header);
    title->setFont(Theme::font(13, QFont::DemiBold));
    title->setColorRole(Theme::Role::label);
    headerRow->addWidget(title, 1);
    auto* done = plainButton(localized("Fertig"), true, header);
    done->setObjectName(QStringLiteral("customerPickerDone"));
    // Closing has nothing to hand over, as toggles reach the model at the moment of the click.
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    headerRow->addWidget(done);
    column->addWidget(header);
    column->addWidget(divider(this));

    listArea_ = new QStackedWidget(this);
    list_ = new QListView(listArea_);
    list_->setObjectName(QStringLiteral("customerPickerList"));
    list_->setModel(model_);
    // A view does not take ownership of its delegate; the parent passed here is what deletes it.
    list_->setItemDelegate(new CustomerToggleRowDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // Assignment is a toggle kept by the model, not a selection of the view. The clicked signal
    // still arrives without selection.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->viewport()->setAutoFillBackground(false);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { model_->toggleCustomer(index.row()); });

    emptyState_ = new QWidget(listArea_);
    emptyState_->setObjectName(QStringLiteral("customerPickerEmpty"));
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(20, 20, 20, 20);
    empty->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("building.2"), 24, emptyState_);
    symbol->setColorProvider([](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); });
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* none = new KitLabel(localized("Keine Unternehmen vorhanden"), emptyState_);
    none->setFont(Theme::font(13));
    none->setColorRole(Theme::Role::secondaryLabel);
    none->setAlignment(Qt::AlignCenter);
    empty->addWidget(none);
    listArea_->addWidget(list_);
    listArea_->addWidget(emptyState_);
    column->addWidget(listArea_);
    column->addWidget(divider(this));

    newButtonRow_ = new QWidget(this);
    auto* newRow = new QHBoxLayout(newButtonRow_);
    newRow->setContentsMargins(12, 12, 12, 12);
    auto* add = plainButton(localized("Neues Unternehmen"), true, newButtonRow_);
    add->setObjectName(QStringLiteral("newCustomerButton"));
    // The icon's colour is fixed when it is made, so the making is passed to follow as a function
    // instead of being done once.
    KitPalette::follow(*add, [add] { add->setIcon(SymbolIcon::icon(QStringLiteral("plus"), Color::briselPrimary(add->palette()))); });
    connect(add, &QPushButton::clicked, this, [this] { model_->setShowNewField(true); });
    newRow->addWidget(add);
    newRow->addStretch(1);
    column->addWidget(newButtonRow_);

    newField_ = new QWidget(this);
    auto* field = new QVBoxLayout(newField_);
    field->setContentsMargins(12, 12, 12, 12);
    field->setSpacing(8);
    nameField_ = new QLineEdit(newField_);
    nameField_->setObjectName(QStringLiteral("newCustomerName"));
    nameField_->setPlaceholderText(localized("Unternehmensname"));
    nameField_->setFont(Theme::font(13));
    // textEdited reports typing but not setText, so the text that refresh writes into the field
    // does not come back to the model as input.
    connect(nameField_, &QLineEdit::textEdited, model_, &CustomerPickerModel::setNewName);
    field->addWidget(nameField_);
    auto* buttons = new QHBoxLayout();
    create_ = new BriselButton(localized("Erstellen"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { model_->createAndSelect(); }, newField_);
    create_->setObjectName(QStringLiteral("createCustomerButton"));
    buttons->addWidget(create_);
    auto* cancel = plainButton(localized("Abbrechen"), false, newField_);
    cancel->setObjectName(QStringLiteral("cancelNewCustomer"));
    connect(cancel, &QPushButton::clicked, model_, &CustomerPickerModel::cancelNewField);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    field->addLayout(buttons);
    column->addWidget(newField_);

    connect(model_, &CustomerPickerModel::fieldChanged, this, &CustomerPickerPopover::refresh);
    // Brings the widgets to the model's starting state, for which no signal has arrived here.
    refresh();
}

void CustomerPickerPopover::refresh()
{
    listArea_->setCurrentWidget(model_->showsEmptyState() ? emptyState_ : list_);
    int rowsHeight = 0;
    // Adds up real row heights and stops once the limit is reached, so a long list is not measured
    // to its end. Rows of 40 stop after the eighth at 320, which is cut to 300; three rows give
    // 120.
    for (int row = 0; row < model_->rowCount() && rowsHeight < kMaxListHeight; ++row)
        rowsHeight += list_->sizeHintForRow(row);
    list_->setFixedHeight(std::min(rowsHeight, kMaxListHeight));
    // A stacked widget sizes itself for its largest page, so its height is pinned to the page on
    // show. The list's height has to be set first, since it is read here.
    listArea_->setFixedHeight(model_->showsEmptyState() ? emptyState_->sizeHint().height() : list_->height());
    newButtonRow_->setVisible(!model_->showNewField());
    newField_->setVisible(model_->showNewField());
    // The comparison matters while typing: setText moves the cursor to the end, which would
    // disturb an edit in the middle of the name.
    if (nameField_->text() != model_->newName())
        nameField_->setText(model_->newName());
    create_->setEnabled(model_->createEnabled());
    // The popover is not yet visible when the constructor calls this, so that first run moves no
    // focus.
    if (model_->showNewField() && isVisible())
        nameField_->setFocus();
    // Comes last, as the size hint depends on the heights and visibility set above; the popover
    // grows or shrinks with them.
    adjustSize();
}
