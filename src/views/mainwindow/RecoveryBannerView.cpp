/*
 * Shows the recordings the model lists as rows that can be recovered or discarded, and hides
 * itself when there are none. The model holds the state: clicks go to it, and its signals bring
 * rebuild(), which fits header, list and bottom row to the row count, and syncDialogs(), which
 * opens a question when a discard is pending. The answer goes back to the model as a confirm or a
 * cancel, so the view itself deletes nothing. With enough rows for a group, a header opens and
 * closes the list and a button offers to discard them all.
 */
#include "views/mainwindow/RecoveryBannerView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "presentation/RecoveryBannerModel.h"
#include "services/audio/RecoveryService.h"
#include "views/mainwindow/RecoveryRowDelegate.h"
#include "views/shared/BriselButton.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The tallest a grouped list gets, in pixels; beyond it the list scrolls.
constexpr int kMaxListHeight = 280;

// The line along the bottom edge of the group's label (the banner paints the tint).
void paintBottomLine(QPainter& p, const QRect& r)
{
    // QRect::bottom() is the last pixel row inside the rectangle (39 for a height of 40 from 0),
    // so the line is not cut off.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Theme::withOpacity(Color::briselAccent(), 0.25));
}

// The group's label row: a click opens or closes the group.
class GroupHeader : public QAbstractButton {
public:
    explicit GroupHeader(QWidget* parent)
        : QAbstractButton(parent)
    {
        // The checked state stands for "open"; it picks the chevron and, through toggled, reaches
        // the model.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBottomLine(p, rect());
        // The disclosure chevron at the leading edge, turned while open.
        const QRectF chevron(16, (height() - 10) / 2.0, 10, 10);
        SymbolIcon::paint(&p, chevron, isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
            Theme::color(Theme::Role::secondaryLabel, palette()));
    }
};
}

RecoveryBannerView::RecoveryBannerView(AppState& appState, RecoveryService& recoveryService, QWidget* parent)
    : QWidget(parent)
    , model_(new RecoveryBannerModel(recoveryService, appState, this))
{
    setObjectName(QStringLiteral("recoveryBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    groupHeader_ = new GroupHeader(this);
    groupHeader_->setObjectName(QStringLiteral("recoveryGroupHeader"));
    auto* header = new QHBoxLayout(groupHeader_);
    // The left margin leaves room for the chevron that GroupHeader paints itself: 16 to its edge,
    // 10 for its width, 8 as a gap. Moving the chevron means changing this sum too.
    header->setContentsMargins(16 + 10 + 8, 10, 16, 10);
    header->setSpacing(12);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 16, groupHeader_);
    symbol->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    // The symbol and the label let the mouse through, so a click on them counts as a click on the
    // header button beneath.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    groupLabel_ = new KitLabel(QString(), groupHeader_);
    groupLabel_->setObjectName(QStringLiteral("recoveryGroupLabel"));
    groupLabel_->setFont(Theme::font(13, QFont::DemiBold));
    groupLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(symbol);
    header->addWidget(groupLabel_);
    header->addStretch(1);
    connect(groupHeader_, &QAbstractButton::toggled, model_, &RecoveryBannerModel::setExpanded);
    layout->addWidget(groupHeader_);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("recoveryRows"));
    list_->setModel(model_);
    // Recovering goes straight to the model, while discarding only requests it and waits for the
    // user's answer. A view does not own its delegate, so the list is made its parent to delete
    // it.
    list_->setItemDelegate(new RecoveryRowDelegate([this](int row, RecoveryRowDelegate::Action action) {
        if (action == RecoveryRowDelegate::Action::recover)
            model_->recover(row);
        else
            model_->requestDiscard(row);
    }, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row for them all, in keeping with rebuild(), which multiplies a
    // single row height by the count.
    list_->setUniformItemSizes(true);
    // The banner's tint shows through the rows.
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    layout->addWidget(list_);

    discardAllRow_ = new QWidget(this);
    discardAllRow_->setObjectName(QStringLiteral("discardAllRow"));
    auto* row = new QHBoxLayout(discardAllRow_);
    row->setContentsMargins(12, 8, 12, 8);
    row->addStretch(1);
    discardAll_ = new BriselButton(QString(), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_->requestMassDiscard(); }, discardAllRow_);
    discardAll_->setObjectName(QStringLiteral("discardAllButton"));
    row->addWidget(discardAll_);
    layout->addWidget(discardAllRow_);

    connect(model_, &QAbstractItemModel::rowsRemoved, this, &RecoveryBannerView::rebuild);
    connect(model_, &QAbstractItemModel::modelReset, this, &RecoveryBannerView::rebuild);
    // rebuild() is connected before syncDialogs(), so the rows are up to date when a question
    // opens over them.
    connect(model_, &RecoveryBannerModel::stateChanged, this, &RecoveryBannerView::rebuild);
    connect(model_, &RecoveryBannerModel::stateChanged, this, &RecoveryBannerView::syncDialogs);
    rebuild();
}

void RecoveryBannerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The tint is only 8 percent opaque, so the plain window colour goes beneath it first.
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
    p.fillRect(rect(), Theme::withOpacity(Color::briselAccent(), 0.08));
}

void RecoveryBannerView::rebuild()
{
    const int n = model_->rowCount();
    setVisible(n > 0);
    // Hidden, the banner keeps its old texts and heights; the next rebuild with rows sets them
    // afresh.
    if (n == 0)
        return;
    const bool group = RecoveryBannerModel::showsGroup(n);
    // Without a group there is no header to click, so the rows show whatever the model's expanded
    // flag says.
    const bool open = !group || model_->isExpanded();
    groupHeader_->setVisible(group);
    groupLabel_->setText(RecoveryBannerModel::groupLabel(n));
    {
        // Otherwise setChecked() would emit toggled and call the model's setExpanded() from within
        // the rebuild that is following the model.
        const QSignalBlocker block(groupHeader_);
        groupHeader_->setChecked(model_->isExpanded());
    }
    const int rowsHeight = n * RecoveryRowDelegate::rowHeight();
    list_->setVisible(open);
    // Only a group is capped. If a row were 60 pixels high, a group of four would show whole at
    // 240, and one of five would need 300 and scroll within 280.
    list_->setFixedHeight(group ? std::min(rowsHeight, kMaxListHeight) : rowsHeight);
    // The scroll bar shows just when the cap cuts rows off.
    list_->setVerticalScrollBarPolicy(group && rowsHeight > kMaxListHeight ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    discardAllRow_->setVisible(group && open);
    discardAll_->setTitle(RecoveryBannerModel::discardAllTitle(n));
}

void RecoveryBannerView::syncDialogs()
{
    // The model may report changes while the question is still open; the check for an open dialog
    // keeps a second one from coming up.
    if (model_->pendingDiscardOrphan() && !discardDialog_)
        askDiscard();
    if (model_->pendingMassDiscard() && !massDialog_)
        askMassDiscard();
}

void RecoveryBannerView::askDiscard()
{
    // Parented to the top-level window, so that the window-modal box blocks the whole window and
    // not just the banner.
    auto* box = new PlainMessageBox(window());
    box->setObjectName(QStringLiteral("discardOrphanConfirm"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(localized("Aufnahme verwerfen?"));
    box->setInformativeText(localized("Diese Aktion kann nicht rückgängig gemacht werden. Die Audio-Datei wird endgültig gelöscht."));
    QPushButton* discard = box->addButton(ButtonTitle::plain(localized("Verwerfen")), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardButton"));
    QPushButton* keep = box->addButton(ButtonTitle::plain(localized("Behalten")), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepButton"));
    // Return and Escape both land on keeping the recording; discarding takes a deliberate choice
    // of the other button.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // However the question closes, only "Verwerfen" deletes.
    connect(box, &QDialog::finished, this, [this, box, discard] {
        if (box->clickedButton() == discard)
            model_->confirmDiscard();
        else
            model_->cancelDiscard();
    });
    discardDialog_ = box;
    // open() returns at once, so nothing here may count on an answer; it arrives through finished.
    box->open();
}

void RecoveryBannerView::askMassDiscard()
{
    auto* box = new PlainMessageBox(window());
    box->setObjectName(QStringLiteral("discardAllConfirm"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(localized("Alle Aufnahmen verwerfen?"));
    // The count is read once, as the box is made.
    box->setInformativeText(RecoveryBannerModel::discardAllMessage(model_->rowCount()));
    QPushButton* discard = box->addButton(ButtonTitle::plain(localized("Alle verwerfen")), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardAllConfirmButton"));
    QPushButton* cancel = box->addButton(ButtonTitle::plain(localized("Abbrechen")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // As with a single recording, closing the box any other way cancels, which also tells the
    // model that the request is settled.
    connect(box, &QDialog::finished, this, [this, box, discard] {
        if (box->clickedButton() == discard)
            model_->confirmMassDiscard();
        else
            model_->cancelMassDiscard();
    });
    massDialog_ = box;
    box->open();
}
