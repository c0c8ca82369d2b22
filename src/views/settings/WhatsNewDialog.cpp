/*
 * Shows the changelog entries chosen for the last seen version in a scrolling list inside a dialog
 * of fixed size. The entries are picked once, at construction, and showEvent() uses them to let an
 * empty dialog close by itself. The button, reject() and the empty case all end in dismiss(),
 * which records the running version and then accepts the dialog.
 */
#include "views/settings/WhatsNewDialog.h"

#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "presentation/settings/WhatsNew.h"
#include "views/settings/ChangelogView.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

WhatsNewDialog::WhatsNewDialog(const QString& currentVersion, const std::optional<QString>& lastSeenVersion, QWidget* parent)
    : QDialog(parent)
    , currentVersion_(currentVersion)
    , entries_(WhatsNew::entriesToShow(lastSeenVersion))
{
    setObjectName(QStringLiteral("WhatsNewDialog"));
    setWindowModality(Qt::WindowModal);
    // The placeholder is filled in after the lookup, so each translation decides where the version
    // stands in the title.
    const QString title = localized("Was ist neu in Halvora %@").replace(QStringLiteral("%@"), currentVersion);
    setWindowTitle(title);
    setFixedSize(540, 500);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* sparkles = new SymbolView(QStringLiteral("sparkles"), 24);
    sparkles->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    header->addWidget(sparkles, 0, Qt::AlignVCenter);
    auto* titleLabel = new KitLabel(title);
    titleLabel->setObjectName(QStringLiteral("whatsNewTitle"));
    titleLabel->setFont(Theme::font(18, QFont::Bold));
    header->addWidget(titleLabel, 1);
    column->addLayout(header);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("whatsNewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(340);
    // The lines keep clear of the scroll bar.
    auto* holder = new QWidget();
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 12, 0);
    holderLayout->addWidget(new ChangelogView(entries_, ChangelogView::Style::whatsNew));
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    // The action is dismiss() and not accept(), which would close the dialog without recording the
    // version.
    auto* ok = new BriselButton(localized("Verstanden"), QString(), BriselButton::ButtonStyle::primary, false, [this] { dismiss(); });
    ok->setObjectName(QStringLiteral("whatsNewDismiss"));
    footer->addWidget(ok);
    column->addLayout(footer);
}

void WhatsNewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!entries_.isEmpty())
        return;
    // Nothing to list: close at once, still remembering the version.
    QPointer<WhatsNewDialog> self(this);
    // The zero delay lets showEvent() return before the dialog closes again; the guarded pointer
    // covers a dialog deleted in between.
    Clock::shared().singleShot(0, this, [self] {
        if (self)
            self->dismiss();
    });
}

void WhatsNewDialog::dismiss()
{
    // A second call can come, for instance when Escape is pressed while the timer of an empty
    // dialog is pending; it must not record and accept again. The flag is not reset, so a dialog
    // object serves for one showing.
    if (dismissed_)
        return;
    dismissed_ = true;
    // Recording comes first, so code that reacts to the dialog's finished() signal runs after it.
    WhatsNew::recordSeen(currentVersion_);
    // Every way through here accepts, so the dialog's result is Accepted even after Escape.
    QDialog::accept();
}
