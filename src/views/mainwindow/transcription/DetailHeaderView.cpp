/*
 * Builds the header above a meeting's details, with a title row, a row for date and length and a
 * wrapping row of pills, and keeps it in step with the header model. The widgets are made once in
 * the constructor; afterwards the model's changed signal runs refresh(), and the screen's
 * isEditingTitleChanged runs syncTitleMode(), which swaps the title for its field. Clicks, keys
 * and popovers call the model instead of changing the header's texts themselves. The date, the
 * expected count and the speaker menu need their begin call on the model before the popover reads
 * the edited value.
 */
#include "views/mainwindow/transcription/DetailHeaderView.h"

#include "app/AppState.h"
#include "core/DurationFormatter.h"
#include "core/LocalTimes.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "presentation/DetailHeaderModel.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/store/MeetingActionGate.h"
#include "views/mainwindow/transcription/CustomerPickerPopover.h"
#include "views/mainwindow/transcription/DetailPopover.h"
#include "views/mainwindow/transcription/TranscriptionDetailStatusBadge.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselPill.h"
#include "views/shared/Color.h"
#include "views/shared/DateFields.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/FocusRingOverlay.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/KitPalette.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SpeakerCountControl.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <algorithm>

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
QString meetingDateText(const QDateTime& date)
{
    return L10n::fullDateTime(date);
}

// Explanatory text under a control; it wraps, so a long sentence grows downwards instead of
// widening its popover.
KitLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new KitLabel(text, parent);
    l->setFont(Theme::font(11));
    l->setColorRole(Theme::Role::secondaryLabel);
    l->setWordWrap(true);
    return l;
}

KitLabel* heading(const QString& text, int size, QFont::Weight weight, Theme::Role role, QWidget* parent)
{
    auto* l = new KitLabel(text, parent);
    l->setFont(Theme::font(size, weight));
    l->setColorRole(role);
    return l;
}

QPushButton* plainButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    KitPalette::tint(*b, QPalette::ButtonText, [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); });
    return b;
}

// A button of a popover keeps its whole title; the popover grows instead.
BriselButton* whole(BriselButton* button)
{
    // The minimum is a number taken from the present title, so this has to be called again
    // whenever the title changes, as openSpeakerMenu() does for its count button.
    button->setMinimumWidth(button->sizeHint().width());
    return button;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain frame is one flat line in the foreground colour, which is why the role set next
    // decides how the divider looks.
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// "Abbrechen" on the left, "Speichern" on the right.
QHBoxLayout* saveRow(DetailPopover* popover, std::function<void()> save)
{
    auto* row = new QHBoxLayout();
    auto* cancel = plainButton(localized("Abbrechen"), popover);
    cancel->setObjectName(QStringLiteral("popoverCancel"));
    // Cancel only closes. What the fields have already written to the model's edited value stays
    // unsaved, and the next opening starts over with its begin call.
    QObject::connect(cancel, &QPushButton::clicked, popover, &QWidget::close);
    row->addWidget(cancel);
    row->addStretch(1);
    auto* ok = new BriselButton(localized("Speichern"), QString(), BriselButton::ButtonStyle::primary, false,
        [popover, save = std::move(save)] {
            // Saving comes first, while the popover and its fields are still open.
            save();
            popover->close();
        },
        popover);
    ok->setObjectName(QStringLiteral("popoverSave"));
    row->addWidget(ok);
    return row;
}

BriselPill* pill(const QString& icon, BriselPill::Variant variant, bool chevron, const QString& name, QWidget* parent)
{
    auto* p = new BriselPill(QString(), icon, variant, chevron, parent);
    p->setObjectName(name);
    // A metadata pill only shows something, so the mouse goes through it to the row behind. That
    // also keeps a tooltip from appearing; a pill that needs one has to take the attribute back.
    if (variant == BriselPill::Variant::metadata)
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
    else
        p->setCursor(Qt::PointingHandCursor);
    return p;
}
}

// The model, the screen and the app state come in by reference, and the connections and lambdas
// made here call into them for as long as the header lives. The transcription is shared, and the
// popovers read it as well.
DetailHeaderView::DetailHeaderView(std::shared_ptr<Transcription> transcription, AppState& appState,
    DetailHeaderModel& model, TranscriptionDetailViewModel& screen, QWidget* parent)
    : QWidget(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
    , model_(model)
    , screen_(screen)
{
    setObjectName(QStringLiteral("detailHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(0);

    // Row 1: title and status.
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(12);
    titleArea_ = new QStackedWidget(this);
    // As tall as the page it shows, which the title's own height decides.
    titleArea_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    titleDisplay_ = new QWidget(titleArea_);
    titleDisplay_->setObjectName(QStringLiteral("detailTitleArea"));
    titleDisplay_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
    // A plain widget has no clicked signal, so hover, focus, click and F2 on the title are all
    // handled in eventFilter().
    titleDisplay_->installEventFilter(this);
    // What a click on the title does, by the keys a button takes.
    FocusedControlKeys::pressAsButton(titleDisplay_, [this] { model_.startEditTitle(); });
    auto* display = new QHBoxLayout(titleDisplay_);
    display->setContentsMargins(0, 0, 0, 0);
    display->setSpacing(6);
    title_ = new KitLabel(QString(), titleDisplay_);
    title_->setObjectName(QStringLiteral("detailTitle"));
    title_->setFont(Theme::font(16, QFont::DemiBold));
    title_->setColorRole(Theme::Role::label);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The layouts above do not ask a wrapped label for its height at the
    // width it got: the label claims it itself, or a long title is cut.
    title_->installEventFilter(this);
    display->addWidget(title_, 1, Qt::AlignTop);
    pencil_ = new SymbolView(QStringLiteral("pencil"), 11, titleDisplay_);
    pencil_->setObjectName(QStringLiteral("titlePencil"));
    pencil_->setColorProvider([](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); });
    display->addWidget(pencil_, 0, Qt::AlignVCenter);
    display->addStretch(0);
    // The ring rounds the title's words, a little outside them: the words
    // reach the title's edges, and the row is wider than they are.
    // A title written from the right, or one that fills its line, is ringed
    // whole: where its words stand is the label's to decide.
    new FocusRingOverlay(*titleDisplay_, *this, [this] {
        // The text is measured as if it stood on one line. A title of 200 in a label of 600 gets a
        // ring around 202; one of 598 or more, which includes a title long enough to wrap, gets
        // the whole label.
        const QRect words = title_->geometry();
        const int width = title_->fontMetrics().horizontalAdvance(title_->text()) + 2;
        if (title_->text().isRightToLeft() || width >= words.width())
            return words;
        return QRect(words.topLeft(), QSize(width, words.height()));
    }, 4, 6);

    auto* edit = new QWidget(titleArea_);
    auto* editRow = new QHBoxLayout(edit);
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(8);
    titleField_ = new QLineEdit(edit);
    titleField_->setObjectName(QStringLiteral("titleField"));
    titleField_->setPlaceholderText(localized("Titel"));
    titleField_->setFont(Theme::font(16, QFont::DemiBold));
    // textEdited reports only what the user types. The setText() in syncTitleMode() therefore does
    // not come back to the model as an edit.
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setEditedTitle(text); });
    connect(titleField_, &QLineEdit::returnPressed, &model_, &DetailHeaderModel::saveTitle);
    // For Escape and for leaving the field, which QLineEdit has no fitting signals for; both are
    // handled in eventFilter().
    titleField_->installEventFilter(this);
    // Quitting need not take the focus from the field first, so a title still being typed is kept
    // here in the same way as when the field is left.
    connect(&appState_, &AppState::quitDecided, &model_, &DetailHeaderModel::keepEditedTitle);
    editRow->addWidget(titleField_, 1);
    auto* saveTitle = new SymbolButton(QStringLiteral("checkmark.circle.fill"), 16, [](const QPalette&) { return Color::briselSuccess(); }, edit);
    saveTitle->setObjectName(QStringLiteral("saveTitleButton"));
    saveTitle->setToolTip(localized("Speichern (Enter)"));
    connect(saveTitle, &QAbstractButton::clicked, &model_, &DetailHeaderModel::saveTitle);
    editRow->addWidget(saveTitle);
    auto* cancelTitle = new SymbolButton(QStringLiteral("xmark.circle"), 16,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, edit);
    cancelTitle->setObjectName(QStringLiteral("cancelTitleButton"));
    cancelTitle->setToolTip(localized("Abbrechen (Esc)"));
    connect(cancelTitle, &QAbstractButton::clicked, &model_, &DetailHeaderModel::cancelEditTitle);
    editRow->addWidget(cancelTitle);
    // The order counts: page 0 is the title, page 1 the field, and syncTitleMode() and refresh()
    // go by these numbers.
    titleArea_->addWidget(titleDisplay_);
    titleArea_->addWidget(edit);
    titleRow->addWidget(titleArea_, 1, Qt::AlignTop);

    auto* status = new QVBoxLayout();
    status->setSpacing(4);
    status->addWidget(new TranscriptionDetailStatusBadge(transcription_, appState_.transcriptionActivity(), appState_, this), 0, Qt::AlignRight);
    errorLine_ = new KitLabel(QString(), this);
    errorLine_->setObjectName(QStringLiteral("detailErrorLine"));
    errorLine_->setFont(Theme::font(11));
    errorLine_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    errorLine_->setWordWrap(true);
    errorLine_->setAlignment(Qt::AlignRight);
    // A long error wraps at this width, which leaves the rest of the row to the title.
    errorLine_->setMaximumWidth(320);
    status->addWidget(errorLine_, 0, Qt::AlignRight);
    status->addStretch(1);
    titleRow->addLayout(status);
    column->addLayout(titleRow);
    column->addSpacing(12);

    // Row 2: date and length. The length goes under the date where both do
    // not fit beside each other ("Wednesday, September 30, 2026, 11:45 PM"
    // in the column of the window at its default size), rather than the
    // date losing its end.
    auto* metaRow = new QWidget(this);
    metaRow->setObjectName(QStringLiteral("detailMeta"));
    auto* meta = new FlowLayout(12, metaRow);
    meta->setContentsMargins(0, 0, 0, 0);
    dateButton_ = new QPushButton(metaRow);
    dateButton_->setObjectName(QStringLiteral("meetingDateButton"));
    dateButton_->setFlat(true);
    dateButton_->setCursor(Qt::PointingHandCursor);
    dateButton_->setFont(Theme::font(13));
    dateButton_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
    // The icon is made in one fixed colour, so it has to be built again together with the text
    // colour, or the two would drift apart when the palette changes.
    KitPalette::follow(*dateButton_, [button = dateButton_] {
        QPalette p = button->palette();
        const QColor secondary = Theme::color(Theme::Role::secondaryLabel, p);
        p.setColor(QPalette::ButtonText, secondary);
        button->setPalette(p);
        button->setIcon(SymbolIcon::icon(QStringLiteral("calendar"), secondary));
    });
    connect(dateButton_, &QPushButton::clicked, this, &DetailHeaderView::openDatePopover);
    meta->addWidget(dateButton_);
    // Clock and text share one widget so that the flow moves them to the next line together.
    auto* length = new QWidget(metaRow);
    durationText_ = new KitLabel(QString(), length);
    durationText_->setObjectName(QStringLiteral("detailDuration"));
    durationText_->setFont(Theme::font(13));
    durationText_->setColorRole(Theme::Role::secondaryLabel);
    QHBoxLayout* lengthRow = KitLayout::iconLabelRow(QStringLiteral("clock"), 13, durationText_, 4, KitLayout::RowEnd::tight);
    lengthRow->setContentsMargins(0, 0, 0, 0);
    length->setLayout(lengthRow);
    // The flow puts its items at the top of their line: as tall as the
    // date's button, the length stands on the date's middle.
    length->setMinimumHeight(dateButton_->sizeHint().height());
    meta->addWidget(length);
    column->addWidget(metaRow);
    column->addSpacing(14);

    // Row 3: the pills, wrapping in a narrow column. The company pill is the
    // one that gives way, and only when its name alone is wider than the row.
    pillRow_ = new QWidget(this);
    pillRow_->setObjectName(QStringLiteral("detailPills"));
    auto* pills = new FlowLayout(8, pillRow_);
    pills->setContentsMargins(0, 0, 0, 0);
    // The row's width sets the upper limit of the company pill, see eventFilter().
    pillRow_->installEventFilter(this);
    companyPill_ = pill(QStringLiteral("building.2"), BriselPill::Variant::action, true, QStringLiteral("companyPill"), pillRow_);
    companyPill_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
    connect(companyPill_, &QAbstractButton::clicked, this, &DetailHeaderView::openCustomerPopover);
    speakerPill_ = pill(QStringLiteral("person.2"), BriselPill::Variant::action, true, QStringLiteral("speakerPill"), pillRow_);
    // Which popover opens is asked at the click, not when connecting, because the answer changes
    // once the meeting has a transcript.
    connect(speakerPill_, &QAbstractButton::clicked, this, [this] {
        if (model_.speakerPill().opensSpeakerMenu)
            openSpeakerMenu();
        else
            openExpectedCountPopover();
    });
    languagePill_ = pill(QStringLiteral("globe"), BriselPill::Variant::action, true, QStringLiteral("languagePill"), pillRow_);
    languagePill_->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::edit));
    connect(languagePill_, &QAbstractButton::clicked, this, &DetailHeaderView::openLanguagePopover);
    autoMark_ = pill(QStringLiteral("checkmark.seal"), BriselPill::Variant::metadata, false, QStringLiteral("autoConfirmedMark"), pillRow_);
    autoMark_->setToolTip(localized("Sprecher automatisch erkannt"));
    autoMark_->setAccessibleName(localized("Sprecher automatisch erkannt"));
    // pill() lets the mouse through for metadata pills; this one takes it back, since its tooltip
    // is what explains the icon.
    autoMark_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    processedMark_ = pill(QStringLiteral("checkmark.circle"), BriselPill::Variant::metadata, false, QStringLiteral("processedMark"), pillRow_);
    // These four stay at the size of their content. The company pill is left out because it is the
    // one allowed to be narrower than its text.
    for (BriselPill* p : {speakerPill_, languagePill_, autoMark_, processedMark_})
        p->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (BriselPill* p : {companyPill_, speakerPill_, languagePill_, autoMark_, processedMark_})
        pills->addWidget(p);
    column->addWidget(pillRow_);

    connect(&model_, &DetailHeaderModel::changed, this, &DetailHeaderView::refresh);
    connect(&screen_, &TranscriptionDetailViewModel::isEditingTitleChanged, this, &DetailHeaderView::syncTitleMode);
    // Both signals report later changes only, so the first state is fetched by hand. refresh()
    // goes first because syncTitleMode() sizes the title area by the text already set; the second
    // call also covers a header that is built while the title is being edited.
    refresh();
    syncTitleMode();
}

void DetailHeaderView::fitTitleHeight()
{
    // QLabel never answers less than its minimum height, so the height fixed
    // at an earlier, narrower width is lifted before asking; otherwise the
    // title keeps the tallest height it ever had and leaves a blank band.
    const int before = title_->height();
    title_->setMinimumHeight(0);
    title_->setMaximumHeight(QWIDGETSIZE_MAX);
    // Before the first layout the label may have no width yet; 1 keeps the question valid, and the
    // Resize that follows brings the real answer.
    const int needed = title_->heightForWidth(std::max(1, title_->width()));
    // Fixing a new height causes another Resize and so one more queued run. That run finds the
    // same width, arrives at the same height and changes nothing, which ends the chain.
    title_->setFixedHeight(needed);
    // While the field is shown, the area has the height of the field's page and must not take the
    // hidden title's. syncTitleMode() measures again when the title returns.
    if (needed != before && titleArea_->currentWidget() == titleDisplay_)
        titleArea_->setFixedHeight(titleDisplay_->sizeHint().height());
}

// One filter for title_, pillRow_, titleField_ and titleDisplay_. Escape in the field and a mouse
// release or a plain F2 on the title end here; everything else goes on to the widget.
bool DetailHeaderView::eventFilter(QObject* watched, QEvent* event)
{
    // After the layout pass that resized it: a new height set inside that
    // pass is not laid out again.
    if (watched == title_ && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &DetailHeaderView::fitTitleHeight, Qt::QueuedConnection);
    // The pill may be as wide as the row but is not pressed below its own minimum: with a minimum
    // of 60, a row of 180 allows 180 and a row of 40 still allows 60.
    if (watched == pillRow_ && event->type() == QEvent::Resize)
        companyPill_->setMaximumWidth(std::max(companyPill_->minimumSizeHint().width(), pillRow_->width()));
    if (watched == titleField_ && event->type() == QEvent::FocusOut) {
        // Another window or a menu taking the keyboard for a moment is no
        // leaving of the field; a click elsewhere in the window is. Kept at
        // once: a click on another meeting replaces this view right after.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Saving or cancelling hides the field, and that takes its focus too, so this call can
        // also arrive when the editing has already ended.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            model_.keepEditedTitle();
    }
    if (watched == titleField_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        model_.cancelEditTitle();
        // Swallowed, so that the same Escape does not also act on something around the field.
        return true;
    }
    if (watched == titleDisplay_) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            // Remembered in a member because refresh() calls showPencil() as well, without any
            // mouse event at hand.
            titleHovered_ = event->type() == QEvent::Enter;
            showPencil();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // hasFocus() already gives the new state when either event arrives, so both can share
            // one call.
            showPencil();
            break;
        // The click ends here; the title's widget does not get the release.
        case QEvent::MouseButtonRelease:
            model_.startEditTitle();
            return true;
        case QEvent::KeyPress: {
            // F2 renames, as a file manager's name does.
            const auto* key = static_cast<QKeyEvent*>(event);
            // F2 together with a modifier is left to others. A held F2 starts the editing once,
            // and its repeats are swallowed without effect.
            if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
                if (!key->isAutoRepeat())
                    model_.startEditTitle();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The enabled state stands for the model's refusal, which refresh() writes into titleDisplay_.
// Anything that asks this has to run after that.
bool DetailHeaderView::titleEditable() const { return !model_.isDemoMode() && titleDisplay_->isEnabled(); }

void DetailHeaderView::showPencil()
{
    // Focus counts like hover, so the keyboard user sees the pencil too. A hidden pencil takes no
    // room: showing it makes the title narrower, and the Resize this causes fits the title's
    // height again.
    pencil_->setVisible((titleHovered_ || titleDisplay_->hasFocus()) && titleEditable());
}

// Follows the screen's editing state in both directions. It may run without a real change, as it
// does at the end of the constructor, where page 0 is already showing and the focus is left alone.
void DetailHeaderView::syncTitleMode()
{
    const bool editing = screen_.isEditingTitle();
    if (editing) {
        titleField_->setText(model_.editedTitle());
        // The page has to be showing before the field can take the focus. Selecting everything
        // afterwards lets the first key replace the old title.
        titleArea_->setCurrentIndex(1);
        titleField_->setFocus();
        titleField_->selectAll();
    } else {
        // A title kept or left by its keys gives the keyboard back to the
        // title, not to nowhere with the field that hides.
        const bool keyboardInField = titleArea_->currentIndex() == 1 && titleArea_->currentWidget()->isAncestorOf(QApplication::focusWidget());
        // The focus had to be looked up before this line: once the field is hidden, the keyboard
        // has already left it. With no focus widget at all the test is false, and the title does
        // not grab the keyboard.
        titleArea_->setCurrentIndex(0);
        if (keyboardInField && titleDisplay_->focusPolicy() != Qt::NoFocus)
            titleDisplay_->setFocus(Qt::OtherFocusReason);
    }
    // A stacked widget asks for the room of its largest page, so the height is taken from the page
    // on show.
    titleArea_->setFixedHeight(titleArea_->currentWidget()->sizeHint().height());
}

// Writes the shown values anew at each change of the model, without looking at what changed. The
// title field is left alone, so a refresh during editing does not disturb what is being typed.
void DetailHeaderView::refresh()
{
    const Transcription& t = *transcription_;
    title_->setText(model_.displayTitle());
    // A new text at the same width causes no Resize, so the height has to be fitted here.
    fitTitleHeight();
    // The title, the date, the language and the expected speakers change the
    // meeting's values: not while the library saves nothing. Each says why.
    const auto editRefusal = model_.editRefusal();
    // An empty refusal means the meeting can be edited; otherwise its text is the reason, shown as
    // the tooltip. This comes before the pencil, cursor and focus policy below, which all read the
    // enabled state through titleEditable().
    titleDisplay_->setEnabled(!editRefusal);
    titleDisplay_->setToolTip(editRefusal.value_or(localized("Klicken zum Bearbeiten")));
    showPencil();
    titleDisplay_->setCursor(titleEditable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    titleDisplay_->setFocusPolicy(titleEditable() ? Qt::TabFocus : Qt::NoFocus);
    // A title no key can rename any more (demo mode came on) hands the
    // keyboard on, as Tab would.
    if (titleDisplay_->hasFocus() && !titleEditable())
        focusNextChild();
    errorLine_->setVisible(DetailHeaderModel::showsErrorLine(t));
    errorLine_->setText(t.errorMessage().value_or(QString()));
    dateButton_->setText(meetingDateText(t.meetingDate()));
    dateButton_->setEnabled(!editRefusal);
    dateButton_->setToolTip(editRefusal.value_or(localized("Datum ändern")));
    languagePill_->setEnabled(!editRefusal);
    languagePill_->setToolTip(editRefusal ? *editRefusal : QString());
    durationText_->setText(DurationFormatter::hms(model_.shownDuration()));

    companyPill_->setPillText(model_.companyPillText());
    // The meeting's companies are its values as well.
    companyPill_->setEnabled(!model_.isDemoMode() && !editRefusal);
    companyPill_->setToolTip(editRefusal ? *editRefusal : QString());
    const DetailHeaderModel::SpeakerPill sp = model_.speakerPill();
    speakerPill_->setPillText(sp.text);
    speakerPill_->setIconName(sp.icon);
    // Before a transcript, the pill edits the expected count; after it, it
    // opens the speaker menu, whose entries answer for themselves.
    const bool editsCount = !sp.opensSpeakerMenu;
    // Setting an invalid QVariant removes the property, so the pill carries the edit action only
    // while it edits the count.
    speakerPill_->setProperty(MeetingActionGate::entryProperty, editsCount ? QVariant(int(MeetingAction::edit)) : QVariant());
    // Only the count is held back by a refusal; the speaker menu can still be opened.
    speakerPill_->setEnabled(!(editsCount && editRefusal));
    speakerPill_->setToolTip(editsCount && editRefusal ? *editRefusal : sp.help);
    languagePill_->setPillText(DetailHeaderModel::languageDisplayName(t.language()));
    autoMark_->setVisible(DetailHeaderModel::showsAutoConfirmedMark(t));
    processedMark_->setVisible(t.processedAt().has_value());
    if (const auto at = t.processedAt())
        processedMark_->setPillText(L10n::processedOn(*at));
    // During editing the area keeps the height syncTitleMode() gave it for the field.
    if (titleArea_->currentIndex() == 0)
        titleArea_->setFixedHeight(titleDisplay_->sizeHint().height());
}

// Shared by the expected count popover and the speaker menu. Both work on the same edited count in
// the model, so the begin call of the one being opened has to come first.
QWidget* DetailHeaderView::countStepper(QWidget* parent)
{
    return new SpeakerCountControl([this] { return model_.editedSpeakerCount(); },
        [this](int count) { model_.setEditedSpeakerCount(count); }, false, parent);
}

void DetailHeaderView::openDatePopover()
{
    // Sets up the edited date that is read a few lines below.
    model_.beginDateEdit();
    auto* popover = new DetailPopover(dateButton_, 300);
    popover->setObjectName(QStringLiteral("datePopover"));
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addWidget(heading(localized("Datum ändern"), 16, QFont::DemiBold, Theme::Role::label, popover), 0, Qt::AlignHCenter);
    // Calendar and time field show local time, so the date is converted before it is split between
    // them.
    const QDateTime start = model_.editedDate().toLocalTime();
    auto* calendar = new QCalendarWidget(popover);
    DateFields::followInterface(calendar);
    calendar->setObjectName(QStringLiteral("dateCalendar"));
    calendar->setSelectedDate(start.date());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar);
    auto* time = new QTimeEdit(start.time(), popover);
    time->setObjectName(QStringLiteral("dateTime"));
    DateFields::followInterface(time);
    column->addWidget(time, 0, Qt::AlignHCenter);
    // Either field sends both parts: moving the calendar to September 30 with 23:45 in the time
    // field gives September 30, 23:45. Only the edited date changes; the meeting's own waits for
    // the save button.
    auto update = [this, calendar, time] { model_.setEditedDate(LocalTimes::at(calendar->selectedDate(), time->time())); };
    // Connected after both fields have their start values, so opening the popover does not count
    // as an edit. With the popover as context, the connections end with it and with the two fields
    // they use.
    connect(calendar, &QCalendarWidget::selectionChanged, popover, update);
    connect(time, &QTimeEdit::timeChanged, popover, update);
    column->addLayout(saveRow(popover, [this] { model_.saveDate(); }));
    popover->present();
}

void DetailHeaderView::openExpectedCountPopover()
{
    // Sets up the edited count before the stepper asks for it.
    model_.beginExpectedCountEdit();
    auto* popover = new DetailPopover(speakerPill_, 260);
    popover->setObjectName(QStringLiteral("expectedCountPopover"));
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);
    column->addWidget(countStepper(popover));
    column->addLayout(saveRow(popover, [this] { model_.saveExpectedCount(); }));
    popover->present();
}

// There is no save row here: a click on a segment sets the language and closes the popover.
void DetailHeaderView::openLanguagePopover()
{
    auto* popover = new DetailPopover(languagePill_, 240);
    popover->setObjectName(QStringLiteral("languagePopover"));
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(heading(localized("Sprache"), 13, QFont::Medium, Theme::Role::secondaryLabel, popover));
    // Runs parallel to the picker's titles, so both lists have to keep the same order: segment 1
    // is "English" and sets "en". A stored language outside this list gives the index -1.
    const QStringList codes {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("auto")};
    auto* picker = new SegmentedPicker({QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Auto")}, popover);
    picker->setObjectName(QStringLiteral("languagePicker"));
    picker->setCurrentIndex(int(codes.indexOf(transcription_->language())));
    connect(picker, &SegmentedPicker::activated, popover, [this, popover, codes](int i) {
        model_.setLanguage(codes.at(i));
        popover->close();
    });
    column->addWidget(picker);
    popover->present();
}

void DetailHeaderView::openCustomerPopover()
{
    // Works on the shared transcription and not on model_, so it needs neither a begin call nor a
    // save row.
    auto* popover = new CustomerPickerPopover(transcription_, companyPill_);
    popover->present();
}

void DetailHeaderView::openSpeakerMenu()
{
    // Has to come before the stepper and the button title below, which both read the edited count.
    model_.beginSpeakerMenu();
    auto* popover = new DetailPopover(speakerPill_, 300);
    popover->setObjectName(QStringLiteral("speakerMenu"));
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* assign = new BriselButton(localized("Sprecher zuordnen / zusammenführen"), QStringLiteral("person.2"),
        BriselButton::ButtonStyle::primary, false,
        [this, popover] {
            // Closed before the model acts, the other way round from saveRow(), so that the
            // popover is out of the way of whatever the action brings up.
            popover->close();
            model_.assignOrMerge();
        },
        popover);
    assign->setObjectName(QStringLiteral("assignOrMergeButton"));
    column->addWidget(whole(assign));
    column->addWidget(caption(localized("Mehrere erkannte Sprecher derselben Person zuordnen, um sie zusammenzuführen."), popover));
    // A workshop meeting gets only the assign button and its caption; context mode and the new
    // count are left out.
    if (!transcription_->isWorkshopMode()) {
        // Read once at opening. It picks the title, but both titles lead to the same
        // openContextMode().
        const bool unreliable = transcription_->speakerAttributionUnreliable();
        auto* context = new BriselButton(unreliable ? localized("Sprecherzuordnung wieder aktivieren …")
                                                    : localized("Sprecher nicht sauber trennbar …"),
            QStringLiteral("person.2.slash"), BriselButton::ButtonStyle::secondary, false,
            [this, popover] {
                popover->close();
                model_.openContextMode();
            },
            popover);
        context->setObjectName(QStringLiteral("contextModeButton"));
        column->addWidget(whole(context));
        // The sentence speaks of switching context mode on, so it would be wrong beside the title
        // that offers to take it back.
        if (!unreliable)
            column->addWidget(caption(localized("Öffnet die Zuordnung mit aktiviertem Kontext-Modus."), popover));
        column->addWidget(divider(popover));
        column->addWidget(heading(localized("Sprecherzahl ändern"), 13, QFont::Medium, Theme::Role::label, popover));
        column->addWidget(countStepper(popover));
        column->addWidget(caption(localized("AssemblyAI nimmt die Zahl nur als Anhaltspunkt — die Erkennung kann abweichen."), popover));
        auto* again = new BriselButton(L10n::reTranscribeWithCount(model_.editedSpeakerCount()), QStringLiteral("arrow.clockwise"),
            BriselButton::ButtonStyle::secondary, false,
            [this, popover] {
                popover->close();
                model_.reTranscribeWithCount();
            },
            popover);
        again->setObjectName(QStringLiteral("reTranscribeWithCountButton"));
        again->setEnabled(model_.reTranscribeEnabled());
        // The stepper changes the count in the model, and this brings it to the button. The order
        // matters: going from 9 to 10 speakers makes the title longer, whole() measures that new
        // title, and only then can the popover fit its width to the button. With the button as
        // context, the connection ends when it is destroyed.
        connect(&model_, &DetailHeaderModel::changed, again, [this, again, popover] {
            again->setTitle(L10n::reTranscribeWithCount(model_.editedSpeakerCount()));
            again->setEnabled(model_.reTranscribeEnabled());
            whole(again);
            popover->fitWidth();
        });
        column->addWidget(whole(again));
    }
    popover->present();
}
