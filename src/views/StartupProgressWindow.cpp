/*
 * Puts the progress of a running start on screen and turns the user's wish to end it into a stop.
 * A report goes to the model, whose changed signal runs refresh(); that fills the texts and the
 * bar, shows the window when the model asks for it and hides it once the start has finished. The
 * close button and Escape lead to a question, while Ctrl+Q skips it; both ways end in the model's
 * stopStart(). question_ keeps track of the open question, so that there is one at most.
 */
#include "views/StartupProgressWindow.h"

#include "localization/LocalizationService.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/QuitShortcut.h"
#include "views/shared/ScreenPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// CustomizeWindowHint drops the default title bar controls; just the title and the close button
// are then asked for again.
StartupProgressWindow::StartupProgressWindow(StopSignal* stop, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , model_(stop)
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
    step_->setWordWrap(true);
    column->addWidget(step_);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("startupProgressBar"));
    // A range of 0 to 0 makes QProgressBar show a moving busy bar, which stands until a known
    // share arrives in refresh().
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    hint_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    hint_->setObjectName(QStringLiteral("startupProgressHint"));
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    setFixedWidth(460);
    // Ctrl+Q is the quit the user asked for, not a window closed by chance:
    // the start stops without the question.
    connect(QuitShortcut::addTo(this), &QAction::triggered, this, &StartupProgressWindow::stopNow);
    connect(&model_, &StartupProgressModel::changed, this, &StartupProgressWindow::refresh);
    // Fills the labels from the model's initial state, since changed may not have been emitted
    // yet.
    refresh();
}

void StartupProgressWindow::stopNow()
{
    if (!model_.canStop() || model_.stopping())
        return;
    // Closing the question this way is no click on its stop button, so its finished handler does
    // nothing and the call below is the one that stops the start.
    if (question_)
        question_->close();
    model_.stopStart();
}

void StartupProgressWindow::report(const StartupWorker::Progress& progress) { model_.report(progress); }

void StartupProgressWindow::refresh()
{
    if (model_.finished()) {
        if (question_)
            question_->close();
        // hide() sends no close event. close() would end in closeEvent(), which refuses it and
        // asks the question again.
        hide();
        return;
    }
    step_->setText(model_.stepText());
    hint_->setText(model_.hintText());
    // A negative value means that the share is not known. Otherwise it counts in thousandths: 250
    // fills a quarter of the bar. The range is set on both paths because a start can change
    // between the two kinds of step.
    if (model_.permille() >= 0) {
        bar_->setRange(0, 1000);
        bar_->setValue(model_.permille());
    } else {
        bar_->setRange(0, 0);
    }
    // The visibility check lets the window be placed once, when it first appears; later reports
    // change its contents without moving it.
    if (model_.shouldShow() && !isVisible()) {
        ScreenPlacement::fitOnScreen(this, nullptr);
        show();
    }
}

void StartupProgressWindow::closeEvent(QCloseEvent* event)
{
    // The window stays while the start runs: closing it asks whether to
    // stop the start instead.
    event->ignore();
    askToStop();
}

void StartupProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Unlike QDialog, a plain QWidget does nothing on Escape by itself, so the key is led to the
    // same question as the close button.
    if (event->key() == Qt::Key_Escape) {
        askToStop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StartupProgressWindow::askToStop()
{
    if (!model_.canStop() || model_.stopping() || question_)
        return;
    auto* box = new PlainMessageBox(this);
    box->setObjectName(QStringLiteral("startupStopQuestion"));
    // The box deletes itself once closed, which also empties the QPointer question_ and lets the
    // question be asked again later.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(localized("Start abbrechen?"));
    box->setText(localized("Start abbrechen?"));
    box->setInformativeText(localized("Halvora beendet sich dann. Die Bibliothek bleibt, wie sie war, und die Vorbereitung beginnt beim "
                                      "nächsten Start von vorn."));
    // A message box sizes itself by its buttons: the sentence gets room of its own.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setMinimumWidth(340);
    }
    auto* stop = box->addButton(localized("Start abbrechen"), QMessageBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("startupStopButton"));
    auto* wait = box->addButton(localized("Weiter warten"), QMessageBox::RejectRole);
    wait->setObjectName(QStringLiteral("startupWaitButton"));
    // Return and Escape both mean waiting on, so stopping takes a deliberate choice of the other
    // button.
    box->setDefaultButton(wait);
    box->setEscapeButton(wait);
    connect(box, &QDialog::finished, this, [this, box, stop] {
        if (box->clickedButton() == stop)
            model_.stopStart();
    });
    // The box blocks this window while it is open, so it gets a Ctrl+Q of its own.
    connect(QuitShortcut::addTo(box), &QAction::triggered, this, &StartupProgressWindow::stopNow);
    question_ = box;
    // open() returns at once, unlike exec(), so reports keep reaching refresh() while the question
    // stands.
    box->open();
}
