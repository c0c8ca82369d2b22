/*
 * Lays out the save form and keeps it in step with PostRecordingReviewModel. The constructor
 * creates the model, builds header, scrolling columns and footer, and connects the two directions:
 * edits in the widgets go to the model's setters, and the model's changed signal runs refresh,
 * which writes the state back into the widgets. The first showing starts the model and fills the
 * form. Confirming and cancelling are requests to the model, and the sheet closes when the model
 * or, outside import mode, the end of the review request in AppState says so.
 */
#include "views/review/PostRecordingReviewSheet.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "presentation/CompanySearchPickerModel.h"
#include "presentation/ParticipantSearchPickerModel.h"
#include "presentation/PersonNames.h"
#include "views/LinkButton.h"
#include "views/LoginSheetView.h"
#include "views/review/BalanceHintRow.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/CompanySearchPicker.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitPaint.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/ParticipantSearchPicker.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SuggestionChip.h"
#include "views/shared/SwitchToggle.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using Model = PostRecordingReviewModel;

// A hairline in the separator colour, horizontal or vertical.
class Divider : public QWidget {
public:
    Divider(Qt::Orientation o, QWidget* parent)
        : QWidget(parent)
    {
        // Only the thickness is fixed; the length is left to the layout.
        if (o == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }
protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is looked up at each paint, so a changed palette takes effect with the next
        // one.
        QPainter(this).fillRect(rect(), Theme::color(Theme::Role::separator, palette()));
    }
};

// The title field's frame: control background, rounded, separator border,
// outlined like the other fields while the field inside has the focus.
class FieldFrame : public QWidget {
public:
    using QWidget::QWidget;
    // The frame follows one field, the last one given. The field must be set before focus can show
    // in the outline; without one the frame paints itself unfocused.
    void watch(QWidget* field)
    {
        field_ = field;
        field->installEventFilter(this);
    }
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Focus events reach the field and not the frame around it, so the frame has to ask for
        // its own repaint. The event is passed on, and hasFocus() is read later, when painting
        // happens.
        if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        KitPaint::fieldFrame(p, QRectF(rect()), 8, field_ && field_->hasFocus(), palette());
    }
private:
    QWidget* field_ = nullptr;
};

// The position in this list is the segment's index in the language picker: 1 is "en" and the
// second label. Reordering one without the other would store the wrong language.
const QStringList kLanguageCodes {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("auto")};
// Same order as the labels of the workshop picker, since its index is turned into a choice here
// and back again in refresh.
const QList<Model::WorkshopChoice> kWorkshopChoices {Model::WorkshopChoice::normal, Model::WorkshopChoice::open, Model::WorkshopChoice::keynote};


// The line above the form when the recording ended before the user stopped
// it: the reason, on a warning tint, so the form does not look like the one
// after a normal stop.
QWidget* endedEarlyNotice(const QString& reason, QWidget* parent)
{
    auto* box = new TintedBox(TintedBox::tinted(Color::briselWarning(), 0.12), 8, parent);
    box->setObjectName(QStringLiteral("endedEarlyNotice"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* mark = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, box);
    mark->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    // Aligned to the top so that the mark stays beside the first line when a long reason wraps.
    row->addWidget(mark, 0, Qt::AlignTop);
    auto* text = new KitLabel(reason, box);
    text->setObjectName(QStringLiteral("endedEarlyText"));
    text->setWordWrap(true);
    text->setFont(Theme::font(12, QFont::Medium));
    row->addWidget(text, 1);
    return box;
}

// Gives a section its vertical layout without outer margins; the spacing between sections comes
// from the column that holds them. The widget owns the layout.
QVBoxLayout* section(QWidget* w)
{
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}
}

// The ordinary form is the general one with inputs read from AppState, no extra blocks and no
// session passed in.
PostRecordingReviewSheet::PostRecordingReviewSheet(AppState& appState, QWidget* parent)
    : PostRecordingReviewSheet(appState, Model::inputsForRecording(appState), nullptr, nullptr, parent)
{
}

PostRecordingReviewSheet::PostRecordingReviewSheet(AppState& appState, Model::Inputs inputs, QWidget* importHeader,
    QWidget* importLeftExtras, QWidget* parent, CloudAuthService* auth)
    : BriselSheet(parent)
    , appState_(appState)
{
    setObjectName(QStringLiteral("PostRecordingReviewSheet"));
    // Read before the inputs are moved into the model on the next line; afterwards they may no
    // longer hold their values.
    const bool importMode = inputs.isImportMode;
    // Created before any widget, because the notice below and the connections made in the build
    // methods already need it.
    model_ = new Model(appState, std::move(inputs), auth, this);
    setMinimumSize(700, 560);
    setMaximumSize(1200, 900);
    resize(920, 620);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header_ = new BriselSheetHeader(importMode ? localized("Datei importieren") : localized("Aufnahme speichern"), {},
        [this] { model_->requestCancel(); }, this);
    root->addWidget(header_);
    root->addWidget(new Divider(Qt::Horizontal, this));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reviewScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form around the fields never takes the keyboard itself: a click on a
    // chip's mark or between the fields leaves the focus where the user typed.
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("reviewContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 24, 24, 24);
    contentLayout->setSpacing(24);
    if (const std::optional<QString> reason = model_->endedEarlyNotice())
        contentLayout->addWidget(endedEarlyNotice(*reason, content));
    // The optional block comes in without a place in the form. Giving it this parent hands its
    // lifetime to the form and puts it above both columns.
    if (importHeader) {
        importHeader->setParent(content);
        contentLayout->addWidget(importHeader);
    }
    columns_ = new QWidget(content);
    columnsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, columns_);
    columnsLayout_->setContentsMargins(0, 0, 0, 0);
    columnsLayout_->setSpacing(24);
    // The column builders parent their widgets to columns_, so that widget has to exist by now.
    QWidget* left = buildLeftColumn(importLeftExtras);
    columnDivider_ = new Divider(Qt::Vertical, columns_);
    QWidget* right = buildRightColumn();
    // Equal stretch gives both columns the same share of the width, and the top alignment keeps
    // the shorter one from being spread over the height of the longer.
    columnsLayout_->addWidget(left, 1, Qt::AlignTop);
    columnsLayout_->addWidget(columnDivider_);
    columnsLayout_->addWidget(right, 1, Qt::AlignTop);
    contentLayout->addWidget(columns_);
    contentLayout->addStretch(1);
    scroll_->setWidget(content);
    // The viewport is watched for its resizes, which eventFilter reports to the model as the
    // available width.
    scroll_->viewport()->installEventFilter(this);
    root->addWidget(scroll_, 1);
    root->addWidget(new Divider(Qt::Horizontal, this));
    root->addWidget(buildFooter());

    // Connected after all parts are built, because refresh touches widgets from both columns and
    // the footer without checking for null.
    connect(model_, &Model::changed, this, &PostRecordingReviewSheet::refresh);
    // Every way out may arrive twice (the form's own close and the request
    // ending); the sheet closes once.
    connect(model_, &Model::dismissRequested, this, [this] {
        if (isVisible())
            dismiss();
    });
    if (!importMode) {
        // Saving and discarding end the request; the form goes with it.
        connect(&appState_, &AppState::showReviewSheetChanged, this, [this] {
            // The signal also fires when the request begins, hence the look at the flag. Before
            // the first showing there is nothing to close, and a form already hidden is left
            // alone.
            if (!appState_.showReviewSheet() && appeared_ && isVisible())
                dismiss();
        });
    }
}

PostRecordingReviewSheet* PostRecordingReviewSheet::present(AppState& appState, QWidget* parent)
{
    auto* sheet = new PostRecordingReviewSheet(appState, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    AppState* state = &appState;
    // finished comes for accepting and rejecting alike, so no way of closing skips the call. The
    // lambda holds only the AppState, which is also the connection's context: it needs nothing
    // from the sheet and is dropped if the AppState goes first.
    connect(sheet, &QDialog::finished, state, [state] { state->cancelSave(); });
    sheet->open();
    return sheet;
}

// Builds the sections from top to bottom and stores the widgets refresh needs later. Texts and
// visibility that depend on the model are not settled here, so the column is not ready to show
// until refresh has run.
QWidget* PostRecordingReviewSheet::buildLeftColumn(QWidget* extras)
{
    auto* column = new QWidget(columns_);
    column->setObjectName(QStringLiteral("leftColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    if (extras) {
        extras->setParent(column);
        layout->addWidget(extras);
    }

    auto* titel = new QWidget(column);
    titel->setObjectName(QStringLiteral("titelSektion"));
    auto* titelLayout = section(titel);
    titelLayout->addWidget(KitLayout::sectionHeading(QStringLiteral("textformat"), localized("Titel"), this));
    auto* frame = new FieldFrame(titel);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(12, 8, 12, 8);
    titleField_ = new QLineEdit(frame);
    titleField_->setObjectName(QStringLiteral("titleField"));
    titleField_->setPlaceholderText(localized("Titel"));
    titleField_->setFrame(false);
    titleField_->setFont(Theme::font(13));
    titleField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    frameLayout->addWidget(titleField_);
    frame->watch(titleField_);
    titelLayout->addWidget(frame);
    // textEdited fires for typing only, not for setText. The title refresh writes into the field
    // therefore does not come back to the model as an edit.
    connect(titleField_, &QLineEdit::textEdited, model_, &Model::setTitle);
    layout->addWidget(titel);

    auto* sprache = new QWidget(column);
    sprache->setObjectName(QStringLiteral("spracheSektion"));
    auto* spracheLayout = section(sprache);
    spracheLayout->addWidget(KitLayout::sectionHeading(QStringLiteral("globe"), localized("Sprache"), this));
    language_ = new SegmentedPicker({localized("Deutsch"), localized("Englisch"), localized("Automatisch")}, sprache);
    language_->setObjectName(QStringLiteral("languagePicker"));
    spracheLayout->addWidget(language_);
    // value() answers an index outside the list with an empty string instead of failing.
    connect(language_, &SegmentedPicker::activated, this, [this](int i) { model_->setSelectedLanguage(kLanguageCodes.value(i)); });
    layout->addWidget(sprache);

    workshopSection_ = new QWidget(column);
    workshopSection_->setObjectName(QStringLiteral("workshopSektion"));
    auto* workshopLayout = section(workshopSection_);
    workshopLayout->addWidget(KitLayout::sectionHeading(QStringLiteral("person.3"), localized("Workshop"), this));
    workshop_ = new SegmentedPicker({localized("Normal"), localized("Offener Workshop"), localized("Keynote")}, workshopSection_);
    workshop_->setObjectName(QStringLiteral("workshopPicker"));
    workshopLayout->addWidget(workshop_);
    connect(workshop_, &SegmentedPicker::activated, this, [this](int i) { model_->setWorkshopChoice(kWorkshopChoices.value(i)); });
    layout->addWidget(workshopSection_);

    mainSpeakerSection_ = new QWidget(column);
    mainSpeakerSection_->setObjectName(QStringLiteral("hauptsprecherSektion"));
    auto* mainLayout = section(mainSpeakerSection_);
    mainLayout->addWidget(KitLayout::sectionHeading(QStringLiteral("person.crop.circle"), localized("Hauptsprecher benennen"), this));
    mainSpeakerField_ = new QLineEdit(mainSpeakerSection_);
    mainSpeakerField_->setObjectName(QStringLiteral("mainSpeakerField"));
    mainSpeakerField_->setPlaceholderText(localized("Name des Hauptsprechers"));
    mainSpeakerField_->setMaximumWidth(360);
    mainLayout->addWidget(mainSpeakerField_);
    // A list view does not own the model it shows, so the sheet is made its parent.
    mainSpeakerModel_ = new QStandardItemModel(this);
    mainSpeakerMatches_ = new QListView(mainSpeakerSection_);
    mainSpeakerMatches_->setObjectName(QStringLiteral("mainSpeakerSuchTreffer"));
    mainSpeakerMatches_->setModel(mainSpeakerModel_);
    mainSpeakerMatches_->setMaximumWidth(360);
    // Clicking a match leaves the keyboard in the name field.
    mainSpeakerMatches_->setFocusPolicy(Qt::NoFocus);
    mainSpeakerMatches_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No scroll bar is needed, since refresh sets the height to fit the number of matches.
    mainSpeakerMatches_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mainSpeakerMatches_->setIconSize(QSize(11, 11));
    mainSpeakerMatches_->setFont(Theme::font(12));
    mainLayout->addWidget(mainSpeakerMatches_);
    connect(mainSpeakerField_, &QLineEdit::textEdited, model_, &Model::setMainSpeakerName);
    // The row carries only the person's id, and the person is looked up again among the current
    // matches. A row whose person is no longer among them does nothing. The loop ends with the
    // choice, as that may change the matches.
    connect(mainSpeakerMatches_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QUuid id = index.data(Qt::UserRole).toUuid();
        for (StoredParticipant* p : model_->mainSpeakerSearchMatches())
            if (p->id() == id)
                return model_->chooseMainSpeaker(*p);
    });
    layout->addWidget(mainSpeakerSection_);

    auto* transkribieren = new QWidget(column);
    transkribieren->setObjectName(QStringLiteral("transkribierenSektion"));
    auto* tLayout = new QHBoxLayout(transkribieren);
    tLayout->setContentsMargins(0, 0, 0, 0);
    transcribe_ = new SwitchToggle(localized("Automatisch transkribieren"), transkribieren);
    transcribe_->setObjectName(QStringLiteral("transcribeSwitch"));
    tLayout->addWidget(transcribe_);
    tLayout->addStretch(1);
    signInNote_ = new QWidget(transkribieren);
    signInNote_->setObjectName(QStringLiteral("signInNote"));
    auto* noteLayout = new QHBoxLayout(signInNote_);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(4);
    auto* note = new KitLabel(localized("Anmelden um zu transkribieren."), signInNote_);
    note->setFont(Theme::font(11));
    note->setColorRole(Theme::Role::secondaryLabel);
    auto* signIn = new LinkButton(localized("Anmelden"), 11, [](const QPalette& p) { return Color::briselPrimary(p); }, signInNote_);
    signIn->setObjectName(QStringLiteral("signInButton"));
    signIn->setFont(Theme::font(11));
    // Measured after the font is set, since the size hint depends on it.
    signIn->setMinimumWidth(signIn->sizeHint().width() + 8);
    noteLayout->addWidget(note);
    noteLayout->addWidget(signIn);
    tLayout->addWidget(signInNote_);
    // Unlike textEdited, toggled also fires when code changes the switch. That is why refresh
    // blocks its signals.
    connect(transcribe_, &QAbstractButton::toggled, model_, &Model::setShouldTranscribe);
    // The model hears of the request before the sign-in sheet opens.
    connect(signIn, &QAbstractButton::clicked, this, [this] {
        model_->requestLogin();
        openSignIn();
    });
    layout->addWidget(transkribieren);
    // While no paid step may start the switch stays off and this says why.
    transcribeRefusal_ = new KitLabel(QString(), column);
    transcribeRefusal_->setObjectName(QStringLiteral("transcribeRefusal"));
    transcribeRefusal_->setFont(Theme::font(11));
    transcribeRefusal_->setColorRole(Theme::Role::secondaryLabel);
    transcribeRefusal_->setWordWrap(true);
    layout->addWidget(transcribeRefusal_);

    balanceHint_ = new BalanceHintRow(column);
    layout->addWidget(balanceHint_);
    return column;
}

// Builds the company and people pickers and the row of suggestions. Each picker has a model of its
// own: its edits are forwarded to the form's model, and refresh writes the resulting state back
// into it.
QWidget* PostRecordingReviewSheet::buildRightColumn()
{
    auto* column = new QWidget(columns_);
    column->setObjectName(QStringLiteral("rightColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    companies_ = new CompanySearchPicker(4, column);
    layout->addWidget(companies_);
    connect(&companies_->model(), &CompanySearchPickerModel::selectedIDsEdited, model_, &Model::setSelectedCustomerIDs);
    connect(&companies_->model(), &CompanySearchPickerModel::createCompanyRequested, model_, &Model::createCompany);

    participants_ = new ParticipantSearchPicker(column);
    participants_->setObjectName(QStringLiteral("teilnehmerPicker"));
    ParticipantSearchPickerModel& people = participants_->model();
    people.setTransientList(true);
    layout->addWidget(participants_);
    connect(&people, &ParticipantSearchPickerModel::selectedIDsEdited, model_, &Model::setSelectedParticipantIDs);
    connect(&people, &ParticipantSearchPickerModel::fallbackCountEdited, model_, &Model::setSpeakerCount);
    connect(&people, &ParticipantSearchPickerModel::addNameRequested, model_, &Model::addName);

    suggestionsRow_ = new QWidget(column);
    suggestionsRow_->setObjectName(QStringLiteral("terminVorschlaegeZeile"));
    auto* rowLayout = new QHBoxLayout(suggestionsRow_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    auto* label = new KitLabel(localized("Vom Termin:"), suggestionsRow_);
    label->setFont(Theme::font(11));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setContentsMargins(0, 5, 0, 0);
    suggestionChips_ = new QWidget(suggestionsRow_);
    // The layout installs itself on the widget given to it, so it is not stored; here and in
    // rebuildSuggestionChips it is reached through layout().
    new FlowLayout(6, suggestionChips_);
    suggestionChips_->layout()->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(label, 0, Qt::AlignTop);
    rowLayout->addWidget(suggestionChips_, 1);
    layout->addWidget(suggestionsRow_);
    return column;
}

// The confirm button starts with the title for not transcribing and without a reason beside it.
// The first refresh sets title, icon, enabled state and refusal from the model.
QWidget* PostRecordingReviewSheet::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footerView"));
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* cancel = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_->requestCancel(); }, footer);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    confirm_ = new BriselButton(Model::confirmTitle(false), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { model_->confirmAction(); }, footer);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    // Why the button rests, right beside it.
    confirmRefusal_ = new KitLabel(QString(), footer);
    confirmRefusal_->setObjectName(QStringLiteral("confirmRefusal"));
    confirmRefusal_->setFont(Theme::font(12));
    confirmRefusal_->setColorRole(Theme::Role::secondaryLabel);
    confirmRefusal_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    confirmRefusal_->setWordWrap(true);
    layout->addWidget(cancel);
    layout->addStretch(1);
    // The stretch before it and this label share the spare width equally, so a long reason wraps
    // instead of pushing the buttons apart.
    layout->addWidget(confirmRefusal_, 1);
    layout->addWidget(confirm_);
    return footer;
}

void PostRecordingReviewSheet::showEvent(QShowEvent* event)
{
    BriselSheet::showEvent(event);
    // A sheet hidden and shown again keeps its state, its focus and its scroll position; the rest
    // runs once.
    if (appeared_)
        return;
    appeared_ = true;
    model_->appear();
    // Called directly, so the widgets are filled even if appear() changed nothing and sent no
    // signal.
    refresh();
    titleField_->setFocus();
    // The keyboard starts in the title: it shows whole, also where the form
    // above it (the import's file, its cost and date) fills the frame. After
    // the layout has settled on the sheet's size.
    QTimer::singleShot(0, this, [this] { scroll_->ensureWidgetVisible(titleField_->parentWidget(), 0, 12); });
}

void PostRecordingReviewSheet::keyPressEvent(QKeyEvent* event)
{
    // The Enter key of the number pad carries the keypad modifier, so that one is ignored in the
    // test below. Ctrl+Return counts as a different key and goes to the base class.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        BriselSheet::keyPressEvent(event);
        return;
    }
    // Return acts on what has the keyboard and on nothing else: a focused
    // button is pressed, a field, a switch or a picker's part takes no default
    // action. The form is confirmed only by its own button, so a Return meant
    // for a name, a row or a chip can never start a paid upload.
    event->accept();
    // Without a focused widget, or with one that is no button, the cast gives null and the key has
    // no effect. Checkable buttons are left out so that Return does not flip a switch.
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (button && !button->isCheckable() && button->isEnabled() && button->isVisible())
        button->click();
}

// Reports the width and consumes nothing. The columns themselves are not rearranged here but in
// applyColumns, when refresh runs next.
bool PostRecordingReviewSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The visible width decides, not the content's own minimum.
    if (event->type() == QEvent::Resize && watched == scroll_->viewport())
        model_->setAvailableWidth(scroll_->viewport()->width());
    return BriselSheet::eventFilter(watched, event);
}

void PostRecordingReviewSheet::applyColumns()
{
    const bool narrow = model_->istSchmal();
    // Only the direction changes. The widgets stay the same, so typed text and focus survive the
    // switch between one and two columns.
    columnsLayout_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    columnDivider_->setVisible(!narrow);
    columns_->setObjectName(narrow ? QStringLiteral("singleColumnStack") : QStringLiteral("twoColumnGrid"));
}

// Writes the model's whole state into the widgets. It runs after each change, also in the middle
// of typing, so a step must do no harm when its value is unchanged and must not send edits back.
void PostRecordingReviewSheet::refresh()
{
    applyColumns();
    // setText moves the cursor to the end. Comparing first leaves it in place while the user types
    // in the middle of the title.
    if (titleField_->text() != model_->title())
        titleField_->setText(model_->title());
    // An unknown code gives -1 from indexOf, which is raised to 0: "fr" would show as the first
    // segment, German.
    language_->setCurrentIndex(std::max<qsizetype>(0, kLanguageCodes.indexOf(model_->selectedLanguage())));
    workshop_->setCurrentIndex(int(kWorkshopChoices.indexOf(model_->workshopChoice())));
    const std::optional<QString> refusal = model_->transcribeRefusal();
    {
        // Shown off without giving up the choice: the model's canTranscribe() holds the rule.
        const QSignalBlocker block(transcribe_);
        // With the choice on and a refusal present, the switch shows off while shouldTranscribe()
        // stays true, so it comes back on by itself once the refusal is gone. Unblocked,
        // setChecked would write the off state into the model.
        transcribe_->setChecked(model_->shouldTranscribe() && !refusal);
    }
    transcribe_->setEnabled(!refusal);
    transcribeRefusal_->setText(refusal.value_or(QString()));
    transcribeRefusal_->setVisible(refusal.has_value());

    // The same condition as the switch shows. The sections that matter only for transcribing
    // follow what is visible, not the stored choice alone.
    const bool transcribing = model_->shouldTranscribe() && !refusal;
    workshopSection_->setVisible(transcribing);
    mainSpeakerSection_->setVisible(transcribing && model_->workshopChoice() == Model::WorkshopChoice::keynote);
    if (mainSpeakerField_->text() != model_->mainSpeakerName())
        mainSpeakerField_->setText(model_->mainSpeakerName());
    const QList<StoredParticipant*> matches = model_->mainSpeakerSearchMatches();
    // The rows are rebuilt each time; clear() deletes the old items.
    mainSpeakerModel_->clear();
    for (StoredParticipant* p : matches) {
        auto* item = new QStandardItem(SymbolIcon::icon(QStringLiteral("person.fill")), PersonNames::shown(*p, matches));
        // The id is stored and not the pointer, since the row outlives this list of matches.
        item->setData(p->id(), Qt::UserRole);
        mainSpeakerModel_->appendRow(item);
    }
    mainSpeakerMatches_->setVisible(!matches.isEmpty());
    // Each row counts as the font's height plus 8, with 4 for the whole list: three matches at a
    // font height of 15 give 3 * 23 + 4 = 73.
    mainSpeakerMatches_->setFixedHeight(int(matches.size()) * (QFontMetrics(Theme::font(12)).height() + 8) + 4);
    signInNote_->setVisible(transcribing && !model_->isLoggedIn());

    balanceHint_->showHint(model_->balanceHint());

    CompanySearchPickerModel& companies = companies_->model();
    companies.setCustomers(model_->customers());
    companies.setSelectedIDs(model_->selectedCustomerIDs());

    ParticipantSearchPickerModel& people = participants_->model();
    people.setAllParticipants(model_->allParticipants());
    people.setCandidates(model_->candidateParticipants());
    people.setSelectedIDs(model_->selectedParticipantIDs());
    people.setFallbackCount(model_->speakerCount());
    people.setCustomerName(model_->firstCustomerName());
    // The remembered set starts with a single null id, so it differs even from an empty set and
    // the badge function is installed at the first refresh.
    if (model_->vomKalenderIDs() != shownVomKalender_) {
        // A chip's note may change without the selection changing.
        shownVomKalender_ = model_->vomKalenderIDs();
        // The function asks the model at each call and keeps no copy of the ids. Setting it again
        // is what tells the picker that the notes have changed.
        people.setChipBadge([this](const StoredParticipant& p) -> std::optional<QString> {
            if (model_->vomKalenderIDs().contains(p.id()))
                return localized("Vom Kalender");
            return std::nullopt;
        });
    }

    rebuildSuggestionChips();
    suggestionsRow_->setVisible(!model_->terminVorschlaege().isEmpty());

    // Title and icon follow canTranscribe(), so the button tells before the click whether
    // transcribing is part of it.
    confirm_->setTitle(Model::confirmTitle(model_->canTranscribe()));
    confirm_->setIconName(model_->canTranscribe() ? QStringLiteral("waveform") : QString());
    const std::optional<QString> confirmRefusal = model_->confirmRefusal();
    // A refusal both disables the button and supplies its explanation; without one the button is
    // enabled and the label hidden.
    confirm_->setEnabled(!confirmRefusal);
    confirm_->setToolTip(confirmRefusal.value_or(QString()));
    confirmRefusal_->setText(confirmRefusal.value_or(QString()));
    confirmRefusal_->setVisible(confirmRefusal.has_value());

    // refresh may run again while the question is open. The guarded pointer keeps a second dialog
    // from opening and turns null by itself once the first is deleted.
    if (model_->showDiscardConfirm() && !discardDialog_)
        showDiscardDialog();
}

void PostRecordingReviewSheet::rebuildSuggestionChips()
{
    const QList<Model::SuggestionChip> chips = model_->suggestionChips();
    QLayout* layout = suggestionChips_->layout();
    // Unchanged chips are left standing, so an edit elsewhere in the form does not replace buttons
    // under the mouse or the focus. The count is checked too, in case the layout does not match
    // the remembered list.
    if (chips == shownChips_ && layout->count() == chips.size())
        return;
    shownChips_ = chips;
    // A chip's own click can lead here through useChip and refresh, so the button still handling
    // that click must not be deleted on the spot.
    KitLayout::clearLater(layout);
    for (const Model::SuggestionChip& chip : chips) {
        auto* button = new SuggestionChip(chip.text, suggestionChips_);
        button->setObjectName(QStringLiteral("vorschlagChip"));
        // The chip is captured by value, because the list it comes from ends with this method.
        connect(button, &QAbstractButton::clicked, this, [this, chip] { model_->useChip(chip); });
        layout->addWidget(button);
    }
}

// Asks before the recording is discarded. The answer goes to the model: either discard(), or the
// flag that called for the question is cleared.
void PostRecordingReviewSheet::showDiscardDialog()
{
    auto* box = new PlainMessageBox(this);
    box->setObjectName(QStringLiteral("discardConfirm"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(localized("Aufnahme verwerfen?"));
    box->setInformativeText(localized("Die Aufnahme geht dann unwiderruflich verloren."));
    QPushButton* discard = box->addButton(localized("Verwerfen"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardButton"));
    QPushButton* back = box->addButton(localized("Zurück"), QMessageBox::RejectRole);
    back->setObjectName(QStringLiteral("backButton"));
    // Return and Escape both lead back to the form, so discarding takes a deliberate press of its
    // button.
    box->setDefaultButton(back);
    box->setEscapeButton(back);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, discard](QAbstractButton* clicked) {
        if (clicked == discard)
            model_->discard();
        else
            model_->setShowDiscardConfirm(false);
    });
    // Covers closing the box without a button. Going back by the button can arrive here as well,
    // so the flag is cleared only if it is still set.
    connect(box, &QDialog::rejected, this, [this] {
        if (model_->showDiscardConfirm())
            model_->setShowDiscardConfirm(false);
    });
    // Remembered before opening, so that a refresh set off meanwhile already finds the dialog.
    discardDialog_ = box;
    box->open();
}

// The sheet deletes itself when closed, so no pointer to it is kept and each call builds a new
// one.
void PostRecordingReviewSheet::openSignIn()
{
    auto* login = new LoginSheetView(this);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->open();
}
