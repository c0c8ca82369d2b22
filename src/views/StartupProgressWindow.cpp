#include "views/StartupProgressWindow.h"

#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/ScreenPlacement.h"

#include <QProgressBar>
#include <QVBoxLayout>

StartupProgressWindow::StartupProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("startupProgressWindow"));
    setWindowTitle(QStringLiteral("Halvora"));
    auto* column = KitLayout::column(10, this);
    column->setContentsMargins(24, 20, 24, 22);
    auto* title = KitLabel::withFont(localized("Halvora prüft und bereitet deine Bibliothek vor"), 15, QFont::DemiBold);
    title->setObjectName(QStringLiteral("startupProgressTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    step_ = KitLabel::withFont(QString(), 13);
    step_->setObjectName(QStringLiteral("startupProgressStep"));
    column->addWidget(step_);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("startupProgressBar"));
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    auto* hint = KitLabel::withFont(localized("Das kann bei einer großen Bibliothek einige Minuten dauern. Halvora startet danach von selbst."),
        12, QFont::Normal, true);
    hint->setObjectName(QStringLiteral("startupProgressHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    setFixedWidth(460);
    showStep({});
}

void StartupProgressWindow::report(const DatabaseService::StartupProgress& progress)
{
    if (progress.finished) {
        close();
        firstReportMs_ = -1;
        return;
    }
    showStep(progress);
    const qint64 now = Clock::shared().monotonicMs();
    if (firstReportMs_ < 0)
        firstReportMs_ = now;
    if (!isVisible() && now - firstReportMs_ >= showAfterMs) {
        ScreenPlacement::fitOnScreen(this, nullptr);
        show();
    }
}

void StartupProgressWindow::showStep(const DatabaseService::StartupProgress& progress)
{
    step_->setText(progress.step == DatabaseService::StartupStep::checking
            ? localized("Die Bibliotheksdatei wird geprüft …")
            : localized("Die Bibliothek wird für diese Version vorbereitet …"));
    // Bytes read of about the file's size; where that is unknown the bar
    // only moves.
    if (progress.total > 0) {
        bar_->setRange(0, 1000);
        bar_->setValue(int(std::min<qint64>(1000, progress.done * 1000 / progress.total)));
    } else {
        bar_->setRange(0, 0);
    }
}
