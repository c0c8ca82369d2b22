/*
 * A strip with a text field, a match counter and buttons that drives a search without holding any
 * of it. Typing, Enter and the arrow buttons call the controller; its signals come back to redraw
 * the counter and to bring the field in line with the query. Closing is only announced through
 * closeRequested, so hiding the bar or clearing the search is left to whoever listens. The
 * controller is held by reference and must outlive the bar.
 */
#include "views/mainwindow/transcription/TranscriptFindBar.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "presentation/TranscriptSearchController.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
QColor secondary(const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }
}

TranscriptFindBar::TranscriptFindBar(TranscriptSearchController& controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setObjectName(QStringLiteral("findBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 8, 24, 8);
    row->setSpacing(8);

    auto* icon = new SymbolView(QStringLiteral("magnifyingglass"), 12, this);
    icon->setColorRole(Theme::Role::secondaryLabel);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("findField"));
    field_->setPlaceholderText(localized("Im Transkript suchen"));
    field_->setFrame(false);
    field_->setFont(Theme::font(14));
    field_->setText(controller_.query());
    // textEdited fires only for the user's own typing, not for setText(). So the text put in from
    // the controller, here or on queryChanged, does not go back to setQuery(); textChanged would
    // send it round again.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) { controller_.setQuery(t); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { controller_.nextMatch(); });

    counter_ = new KitLabel(QString(), this);
    counter_->setObjectName(QStringLiteral("matchCounter"));
    QFont mono = Theme::font(11);
    // Equal digit widths keep the counter from shifting with each step, say from 1 to 2.
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    counter_->setFont(mono);
    counter_->setColorRole(Theme::Role::secondaryLabel);

    auto* previous = new SymbolButton(QStringLiteral("chevron.up"), 12, secondary, this);
    previous->setObjectName(QStringLiteral("previousMatchButton"));
    previous->setToolTip(localized("Vorheriger Treffer"));
    connect(previous, &QAbstractButton::clicked, this, [this] { controller_.previousMatch(); });
    auto* next = new SymbolButton(QStringLiteral("chevron.down"), 12, secondary, this);
    next->setObjectName(QStringLiteral("nextMatchButton"));
    next->setToolTip(localized("Nächster Treffer"));
    connect(next, &QAbstractButton::clicked, this, [this] { controller_.nextMatch(); });
    auto* close = new SymbolButton(QStringLiteral("xmark"), 11, secondary, this);
    close->setObjectName(QStringLiteral("closeFindBarButton"));
    close->setToolTip(localized("Suche schließen"));
    connect(close, &QAbstractButton::clicked, this, &TranscriptFindBar::closeRequested);

    row->addWidget(icon);
    row->addWidget(field_, 1);
    row->addWidget(counter_);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(close);
    column->addLayout(row);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    // Escape in the field (or anywhere in the bar) closes it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The default context would claim Escape for the whole window; this one claims it only while
    // the focus is in the bar or in one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &TranscriptFindBar::closeRequested);

    connect(&controller_, &TranscriptSearchController::resultsChanged, this, &TranscriptFindBar::syncCounter);
    // setText() moves the cursor to the end. While the user types in the middle of a word the
    // field already equals the query, so the comparison skips the write and the cursor stays put.
    connect(&controller_, &TranscriptSearchController::queryChanged, this, [this] {
        if (field_->text() != controller_.query())
            field_->setText(controller_.query());
    });
    // The signals report later changes only; a controller that already has a query needs its count
    // shown now.
    syncCounter();
    // setFocus() on the bar itself then lands in the field.
    setFocusProxy(field_);
}

void TranscriptFindBar::focusField() { field_->setFocus(Qt::ShortcutFocusReason); }

void TranscriptFindBar::syncCounter() { counter_->setText(L10n::searchMatch(controller_.currentPosition(), controller_.matchCount())); }

// Takes an Escape that arrives as a plain key press instead of through the shortcut. Other keys go
// to QWidget, which ignores them so that they travel on to the parent.
void TranscriptFindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TranscriptFindBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
}
