/*
 * Builds a header and a stack of four pages once, then switches between the pages. The constructor
 * subscribes to the list model and to the balance before it starts loading, and a signal from
 * either runs refresh(), which reads the current state from both. Sorting runs the other way: a
 * click on a table header goes to the model's sort(), and the header's arrow is put back when that
 * column can't be sorted. The page numbers in refresh() depend on the order in which the
 * constructor adds the pages.
 */
#include "views/account/TransactionHistorySheet.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "presentation/account/TransactionHistoryModel.h"
#include "services/cloud/CloudAuthService.h"
#include "views/shared/BriselCloseButton.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Amounts in a monospaced medium face: charges in the label colour, credit
// in the success colour.
class TransactionCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call comes first because it fills font, palette and features from the model;
        // run later, it could overwrite what is set below.
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = Theme::font(12);
        if (index.column() == TransactionHistoryModel::amountColumn) {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPixelSize(12);
            mono.setWeight(QFont::Medium);
            option->font = mono;
            const bool negative = index.data(TransactionHistoryModel::negativeRole).toBool();
            const QColor color = negative ? Theme::color(Theme::Role::label, option->palette) : Color::briselSuccess();
            option->palette.setColor(QPalette::Text, color);
            option->palette.setColor(QPalette::HighlightedText, color);
        }
        // Wrapping lets a long description take several lines, which resizeRowsToContents() in
        // refresh() then makes room for.
        if (index.column() == TransactionHistoryModel::descriptionColumn)
            option->features |= QStyleOptionViewItem::WrapText;
        option->textElideMode = Qt::ElideRight;
    }
};

// The stretches above and below share the spare height, and the alignment keeps inner at its own
// size. The returned page has no parent yet; the stack takes it over when it is added.
QWidget* centred(QWidget* inner)
{
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(inner, 0, Qt::AlignCenter);
    column->addStretch(1);
    return box;
}
}

// auth_ is declared before model_, so the fallback to the shared holder is settled by the time the
// model is built from it. The api pointer is handed on as it came, null included.
TransactionHistorySheet::TransactionHistorySheet(QWidget* parent, CloudAuthService* auth, CloudAPIService* api)
    : BriselSheet(parent)
    , auth_(auth ? auth : &CloudAuthService::shared())
    , model_(new TransactionHistoryModel(auth_, api, this))
{
    setObjectName(QStringLiteral("transactionHistory"));
    setWindowTitle(localized("Transaktionen"));
    setFixedSize(580, 420);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    // Room on the right for the close button laid over the corner.
    header->setContentsMargins(16, 16, 48, 16);
    auto* title = new KitLabel(localized("Transaktionen"));
    title->setFont(Theme::font(16, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    balance_ = new KitLabel();
    balance_->setObjectName(QStringLiteral("transactionBalance"));
    balance_->setFont(Theme::font(13));
    balance_->setColorRole(Theme::Role::secondaryLabel);
    header->addWidget(balance_);
    column->addLayout(header);
    auto* divider = new QFrame();
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    // refresh() finds the pages by number: 0 loading, 1 error, 2 table, 3 empty. A page added in
    // between shifts the ones after it.
    content_ = new QStackedWidget();
    auto* progress = new QProgressBar();
    progress->setObjectName(QStringLiteral("transactionsLoading"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(96, 6);
    content_->addWidget(centred(progress));

    error_ = new KitLabel();
    error_->setObjectName(QStringLiteral("transactionsError"));
    error_->setColorRole(Theme::Role::secondaryLabel);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    content_->addWidget(centred(error_));

    table_ = new QTableView();
    table_->setObjectName(QStringLiteral("transactionsTable"));
    table_->setModel(model_);
    table_->setItemDelegate(new TransactionCellDelegate(table_));
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is the keyboard's place in the sheet: the arrows and Page
    // keys scroll it, and Tab leaves it for the close button.
    table_->setFocusPolicy(Qt::StrongFocus);
    table_->setTabKeyNavigation(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setWordWrap(true);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(36);
    table_->horizontalHeader()->setMinimumSectionSize(90);
    table_->horizontalHeader()->resizeSection(TransactionHistoryModel::dateColumn, 160);
    table_->horizontalHeader()->resizeSection(TransactionHistoryModel::amountColumn, 110);
    // The description takes the width the other columns leave: of the sheet's 580 pixels, 160 go
    // to the date and 110 to the amount, so at most 310 remain at the start.
    table_->horizontalHeader()->setSectionResizeMode(TransactionHistoryModel::descriptionColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    // Set before the connection below, so showing the model's current order does not trigger a
    // sort.
    table_->horizontalHeader()->setSortIndicator(model_->sortColumn(), model_->sortOrder());
    // The header has already moved its arrow when this runs, so a refused column needs it put
    // back. Signals are blocked meanwhile, or that correction would enter this handler again.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        if (!TransactionHistoryModel::isSortable(section)) {
            // The description is not a sort key: the indicator stays where the sort is.
            QSignalBlocker block(table_->horizontalHeader());
            table_->horizontalHeader()->setSortIndicator(model_->sortColumn(), model_->sortOrder());
            return;
        }
        model_->sort(section, order);
    });
    content_->addWidget(table_);

    auto* empty = new BriselEmptyState(QStringLiteral("creditcard"), localized("Noch keine Transaktionen"),
        localized("Sobald du Guthaben auflädst oder Transkriptionen verbrauchst, erscheint die Aktivität hier."));
    empty->setObjectName(QStringLiteral("transactionsEmpty"));
    content_->addWidget(empty);
    column->addWidget(content_, 1);

    // Escape closes the sheet wherever the keyboard is; while the list loads
    // or is empty the button is the keyboard's one place, so Tab and Return
    // find a control from the first moment.
    close_ = briselSheetCloseButton(this, dismissAction());
    close_->setFocusPolicy(Qt::TabFocus);
    close_->setObjectName(QStringLiteral("transactionsCloseButton"));

    // Connected before loadTransactions() runs, so a state change reported during that call is not
    // missed.
    connect(model_, &TransactionHistoryModel::stateChanged, this, &TransactionHistorySheet::refresh);
    connect(auth_, &CloudAuthService::balanceCentsChanged, this, &TransactionHistorySheet::refresh);
    refresh();
    model_->loadTransactions();
}

void TransactionHistorySheet::refresh()
{
    balance_->setText(localized("Guthaben: %@").replace(QStringLiteral("%@"), L10n::balanceMinutes(auth_->balanceCents())));
    // Loading is asked first, so an earlier error or old rows stay covered during a load, and an
    // error in turn wins over rows. The empty page is what remains when none of these applies.
    if (model_->isLoading()) {
        content_->setCurrentIndex(0);
    } else if (const auto error = model_->errorMessage()) {
        error_->setText(*error);
        content_->setCurrentIndex(1);
    } else if (!model_->isEmpty()) {
        content_->setCurrentIndex(2);
        // Rows start at the default height of 36, and a wrapped description can need more. A
        // balance change also comes through here and measures the rows again.
        table_->resizeRowsToContents();
        // The rows came: the keyboard goes to them unless it was moved meanwhile.
        if (!focusWidget() || focusWidget() == close_)
            table_->setFocus(Qt::OtherFocusReason);
    } else {
        content_->setCurrentIndex(3);
    }
}
