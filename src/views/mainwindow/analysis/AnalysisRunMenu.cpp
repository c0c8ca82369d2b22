/*
 * Shows the button that starts analysis runs and builds the menu behind it from the view model.
 * The widget keeps no run state of its own: sync() copies enabled state, refusal text and busy
 * look from the model, and has to be called again after the model changes, because nothing here
 * listens for that. A click goes through open(), which builds a new menu, so its entries reflect
 * the model at that moment. Choosing an entry calls straight into the view model.
 */
#include "views/mainwindow/analysis/AnalysisRunMenu.h"

#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "services/store/MeetingActionGate.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>

namespace {
constexpr qreal kCornerRadius = 6;
}

AnalysisRunMenu::AnalysisRunMenu(AIAnalysisViewModel& model, QWidget* parent)
    : QAbstractButton(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("analysisRunMenu"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    plus_ = new SymbolView(QStringLiteral("plus"), 11, this);
    plus_->setColorRole(Theme::Role::label);
    busy_ = new QProgressBar(this);
    busy_->setObjectName(QStringLiteral("analysisRunBusy"));
    // Minimum and maximum both 0 put the bar in its indeterminate state, so it moves without
    // needing a progress value.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(24, 6);
    title_ = new KitLabel(localized("Analyse ausführen"), this);
    title_->setFont(Theme::font(12));
    chevron_ = new SymbolView(QStringLiteral("chevron.down"), 9, this);
    chevron_->setColorRole(Theme::Role::secondaryLabel);
    for (QWidget* w : {static_cast<QWidget*>(plus_), static_cast<QWidget*>(busy_), static_cast<QWidget*>(title_),
             static_cast<QWidget*>(chevron_)}) {
        // The children cover most of the button; letting mouse events pass through them is what
        // makes a press on the title or a symbol count as a click on the button.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    connect(this, &QAbstractButton::clicked, this, &AnalysisRunMenu::open);
    sync();
}

void AnalysisRunMenu::sync()
{
    setEnabled(model_.menuEnabled());
    const auto refusal = model_.paidStepRefusal();
    setToolTip(refusal ? *refusal : QString());
    plus_->setVisible(!model_.menuBusy());
    busy_->setVisible(model_.menuBusy());
    // Swapping the plus (11) for the bar (24 wide) changes the layout's size hint, and the fixed
    // size policy makes that hint the real size, so the parent layout has to ask again.
    updateGeometry();
    update();
}

QMenu* AnalysisRunMenu::buildMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("analysisRunMenuEntries"));
    // QMenu hides its actions' tooltips by default; without this the reason for a disabled summary
    // entry would not show.
    menu->setToolTipsVisible(true);
    AIAnalysisViewModel* m = &model_;
    if (model_.showsSummaryEntry()) {
        QAction* summary = menu->addAction(SymbolIcon::icon(model_.summaryEntryIcon()), model_.summaryEntryTitle());
        summary->setObjectName(QStringLiteral("summaryEntry"));
        const auto refusal = model_.summaryRefusal();
        summary->setEnabled(!refusal);
        summary->setToolTip(refusal.value_or(QString()));
        summary->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::summary));
        // The model is the connection's context, so the raw pointer is not used after the model is
        // destroyed.
        connect(summary, &QAction::triggered, m, [m] { m->generateSummary(); });
    }
    menu->addSeparator();
    const QList<CustomPrompt*> prompts = model_.analysisPrompts();
    if (prompts.isEmpty()) {
        QAction* hint = menu->addAction(localized("Erstelle Prompts in der Prompt-Bibliothek."));
        hint->setEnabled(false);
    }
    for (CustomPrompt* prompt : prompts) {
        // The title is the user's own text: no accelerator marks.
        QString title = prompt->title();
        // A single & would be taken as a shortcut mark: "R&D" becomes "R&&D", which the menu shows
        // as "R&D".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = menu->addAction(title);
        entry->setObjectName(QStringLiteral("promptEntry"));
        entry->setEnabled(!model_.promptRuns(prompt));
        entry->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::prompt));
        // The prompt may be deleted while the menu is open; the guarded pointer then turns null
        // and the entry does nothing.
        QPointer<CustomPrompt> target(prompt);
        connect(entry, &QAction::triggered, m, [m, target] {
            if (target)
                m->runPrompt(target);
        });
    }
    return menu;
}

void AnalysisRunMenu::open()
{
    QMenu* menu = buildMenu(this);
    // popup() returns at once, so the menu must outlive this function and frees itself on closing;
    // otherwise each opening would leave one more child on the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

QSize AnalysisRunMenu::sizeHint() const { return layout()->sizeHint(); }

void AnalysisRunMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    // Half a pixel inwards on each side, so the 1 wide border lies within the widget instead of
    // being cut at its edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.setPen(QPen(Theme::color(Theme::Role::separator, palette()), 1));
    p.setBrush(Theme::color(Theme::Role::controlBackground, palette()));
    p.drawPath(path);
}
