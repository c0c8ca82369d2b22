/*
 * Shows one stored prompt result as a card and passes on the user's wish to copy or delete it. The
 * texts are read from the list model once, in the constructor, so a changed result needs a new
 * card; only the copied mark is refreshed, through syncCopied(). Copying goes to the model
 * directly, while deleting is only signalled and left to the receiver. After construction the card
 * refers to its result by id, not by row.
 */
#include "views/mainwindow/analysis/PromptResultCard.h"

#include "localization/LocalizationService.h"
#include "presentation/analysis/PromptResultListModel.h"
#include "views/shared/KitPalette.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qreal kCornerRadius = 12;
}

PromptResultCard::PromptResultCard(PromptResultListModel& model, int row, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("promptResultCard"));
    // The row is used only during construction. Rows can shift when results come or go, so the id
    // read here is what later calls pass on.
    const QModelIndex at = model.index(row);
    id_ = at.data(PromptResultListModel::IdRole).toUuid();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new KitLabel(at.data(PromptResultListModel::TitleRole).toString(), this);
    title->setObjectName(QStringLiteral("promptResultTitle"));
    title->setFont(Theme::font(13, QFont::DemiBold));
    // The user's own title shows whole: it takes the row's free width and
    // wraps where the card is narrow, rather than being cut beside it.
    title->setWordWrap(true);
    header->addWidget(title, 1);
    auto* date = new KitLabel(at.data(PromptResultListModel::DateTextRole).toString(), this);
    date->setObjectName(QStringLiteral("promptResultDate"));
    date->setFont(Theme::font(11));
    date->setColorRole(Theme::Role::secondaryLabel);
    header->addWidget(date);
    copy_ = new QToolButton(this);
    copy_->setObjectName(QStringLiteral("promptResultCopyButton"));
    copy_->setAutoRaise(true);
    copy_->setCursor(Qt::PointingHandCursor);
    copy_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy_->setFont(Theme::font(12));
    copy_->setIconSize(QSize(12, 12));
    copy_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 4px; }"));
    // The order inside matters: syncCopied() takes the icon colour from the button's palette, so
    // the new palette has to be set first.
    KitPalette::follow(*copy_, [this] {
        QPalette p = copy_->palette();
        p.setColor(QPalette::ButtonText, Color::briselPrimary(p));
        copy_->setPalette(p);
        syncCopied();
    });
    const QUuid id = id_;
    connect(copy_, &QToolButton::clicked, this, [this, id] { model_.copy(id, true); });
    header->addWidget(copy_);
    column->addLayout(header);

    auto* text = new KitLabel(at.data(PromptResultListModel::ResultTextRole).toString(), this);
    text->setObjectName(QStringLiteral("promptResultText"));
    text->setFont(Theme::font(13));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With this policy the label leaves the context menu to its parent, so a right click on the
    // answer opens the card's menu instead of the label's own text menu.
    text->setContextMenuPolicy(Qt::NoContextMenu);
    column->addWidget(text);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &PromptResultCard::showMenu);
    // Compares with the model right away, so a card created while its result carries the copied
    // mark shows it from the start.
    syncCopied();
}

void PromptResultCard::syncCopied()
{
    // The model names a single copied result. When another one is copied, this card's comparison
    // turns false and the button falls back to its normal text and symbol.
    const bool copied = model_.copiedResultID() == id_;
    copy_->setText(copied ? localized("Kopiert!") : localized("Kopieren"));
    copy_->setIcon(SymbolIcon::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), Color::briselPrimary(copy_->palette())));
}

void PromptResultCard::showMenu(const QPoint& pos)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(SymbolIcon::icon(QStringLiteral("doc.on.doc")), localized("Kopieren"));
    menu.addSeparator();
    QAction* remove = menu.addAction(SymbolIcon::icon(QStringLiteral("trash"), Color::briselError()), localized("Löschen"));
    const QUuid id = id_;
    // Passes false where the button passes true, so the model can tell the two ways of copying
    // apart.
    connect(copy, &QAction::triggered, this, [this, id] { model_.copy(id, false); });
    connect(remove, &QAction::triggered, this, [this, id] { emit deleteRequested(id); });
    // The position arrives in the card's own coordinates, while exec() expects screen coordinates.
    // The call returns when the menu has closed, which is why the menu can live on the stack.
    menu.exec(mapToGlobal(pos));
}

void PromptResultCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Takes the full rectangle without a half pixel inset, because the shape is only filled and
    // has no border line.
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
}
