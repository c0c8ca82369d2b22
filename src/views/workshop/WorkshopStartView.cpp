/*
 * Lays out the workshop form in a scroll area and keeps it in step with the view model. User input
 * goes to the model through the fields' signals; the model's changed signal then runs sync(),
 * which writes the state back into the widgets. The write-back has to avoid triggering the input
 * handlers again, which is why some fields compare first and one blocks its signals. The visible
 * width of the scroll area decides separately whether the two halves stand side by side.
 */
#include "views/workshop/WorkshopStartView.h"

#include "core/LocalTimes.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "presentation/PersonNames.h"
#include "presentation/workshop/CustomerToggleListModel.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/DateFields.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"
#include "views/recorder/RecorderDivider.h"
#include "views/workshop/WorkshopAboutColumn.h"
#include "views/workshop/WorkshopCompanyRowDelegate.h"
#include "views/workshop/WorkshopFileSection.h"
#include "views/workshop/WorkshopPanel.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

using Mode = WorkshopStartViewModel::WorkshopMode;

namespace {
constexpr int kFieldWidth = 360;
// Used for painting a hit and for the frame's height in syncHits(); the two must agree, or the
// list cuts off rows that no scroll bar can reach.
constexpr int kHitRowHeight = 26;
// Upper limit for the company list's frame in sync(); longer lists scroll.
constexpr int kCompanyListHeight = 200;

using KitLayout::row;

// One hit of the main-speaker search: a person symbol and the stored name.
class HitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, kHitRowHeight); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The content is inset by 10 at both sides, while the hover tint below fills the full row.
        const QRect r = option.rect.adjusted(10, 0, -10, 0);
        // The view hands the same painter to one row after another, so font and pen are put back
        // at the end.
        p->save();
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, Theme::withOpacity(Color::briselPrimary(option.palette), 0.08));
        SymbolIcon::paint(p, QRectF(r.left(), r.center().y() - 5.5, 11, 11), QStringLiteral("person.fill"),
            Theme::color(Theme::Role::secondaryLabel, option.palette));
        const QFont font = Theme::font(12);
        p->setFont(font);
        p->setPen(Theme::color(Theme::Role::label, option.palette));
        // Symbol width 11 plus a gap of 6: in a row that starts at 0 the inset puts the symbol at
        // 10 and the name at 27. The same value shortens the space the name is fitted into.
        const int left = r.left() + 11 + 6;
        p->drawText(QRect(left, r.top(), r.right() - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            KitPaint::fittedText(index.data().toString(), font, r.right() - left));
        p->restore();
    }
};

// A chosen company with its remove button.
QWidget* chip(const QString& name, std::function<void()> remove)
{
    auto* panel = new WorkshopPanel(0.1, 0.3, 1, 6);
    panel->setObjectName(QStringLiteral("companyChip"));
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(8, 4, 8, 4);
    l->setSpacing(4);
    auto* text = new KitLabel(name);
    text->setFont(Theme::font(12, QFont::Medium));
    text->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    l->addWidget(text);
    auto* x = new SymbolButton(QStringLiteral("xmark.circle"), 11, [](const QPalette& p) { return Color::briselPrimary(p); });
    x->setObjectName(QStringLiteral("chipRemoveButton"));
    // The panel is the context object, so the connection ends with the chip. The callback is moved
    // into the lambda and lives as long as the connection.
    QObject::connect(x, &QAbstractButton::clicked, panel, [remove = std::move(remove)] { remove(); });
    l->addWidget(x);
    return panel;
}

// A list without chrome of its own: its frame draws the outline.
class PlainList : public QListView {
public:
    PlainList()
    {
        setFrameShape(QFrame::NoFrame);
        setMouseTracking(true);
        // Clicks act through the clicked signal alone; what is chosen is kept in the view model
        // and not as a selection of the view.
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }
};

// A frame that paints the rounded outline around its one child.
class ListFrame : public QWidget {
public:
    // The layout makes this frame the parent of the child. sync() and syncHits() rely on that:
    // they reach the frame through the list's parentWidget() to set its height.
    explicit ListFrame(QWidget* child)
    {
        auto* l = new QVBoxLayout(this);
        // The 3 above and 3 below are the 6 that both height calculations add to their rows.
        l->setContentsMargins(2, 3, 2, 3);
        l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half of the 1 wide pen, so that the outline is not clipped at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
        p.setPen(QPen(Theme::color(Theme::Role::separator, palette()), 1));
        p.drawPath(path);
    }
};
}

// The sections are built before applyColumns() and sync(), as both use the widgets created on the
// way without checking them for null.
WorkshopStartView::WorkshopStartView(WorkshopStartViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
{
    setObjectName(QStringLiteral("workshopStart"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("workshopScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("workshopContent"));
    content_ = content;
    // One box layout serves both arrangements: applyColumns() turns its direction, so no widget
    // has to be moved to another layout.
    columns_ = new QBoxLayout(QBoxLayout::TopToBottom, content);
    columns_->setContentsMargins(24, 24, 24, 24);
    columns_->setSpacing(24);
    // What the Workshop is and which mode, beside what it is started with
    // where the window is wide enough; one column under the other elsewhere.
    about_ = new WorkshopAboutColumn(*model_);
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("workshopForm"));
    auto* items = KitLayout::column(24, form);
    divider_ = new RecorderDivider();
    items->addWidget(divider_);
    file_ = new WorkshopFileSection(*model_);
    items->addWidget(file_);
    items->addWidget(buildMetaSection());
    items->addWidget(buildMainSpeakerSection());
    items->addWidget(buildCompaniesSection());
    items->addWidget(buildLanguageSection());
    items->addWidget(buildStartSection());
    items->addStretch(1);
    // Has to stay the first item, because applyColumns() addresses it by index 0 when it changes
    // the stretch.
    columns_->addWidget(about_, 0);
    columns_->addWidget(form, 1);
    auto* holder = new QWidget();
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(content, 1);
    // Takes what is left once the content has reached its maximum width, which keeps the form at
    // the left edge of a wide window.
    holderLayout->addStretch(0);
    scrollViewport_ = scroll->viewport();
    // The filter sits on the viewport because its width is the space really visible, without the
    // scroll bar.
    scrollViewport_->installEventFilter(this);
    // Width 0 selects the stacked arrangement as the start; the viewport's first resize event
    // brings the real width.
    applyColumns(0);
    scroll->setWidget(holder);
    outer->addWidget(scroll);

    // The connection covers later changes; the direct call after it fills the form with what the
    // model already holds, for example from an earlier visit.
    connect(model_, &WorkshopStartViewModel::changed, this, &WorkshopStartView::sync);
    sync();
}

WorkshopStartView::~WorkshopStartView()
{
    // The user left the Workshop: a check still running (a long file's
    // copy) ends with the screen; a file already picked waits.
    if (model_)
        model_->cancelCheck();
}

// In the narrow case the maximum is 640 plus the two margins of 24, so 688. In the wide case it is
// two columns of 640, the gap of 48 and the margins, so 1376. The switch already happens at 1150,
// so the columns are narrower than 640 there and grow with the window.
void WorkshopStartView::applyColumns(int availableWidth)
{
    const bool wide = availableWidth >= kTwoColumnsFrom;
    columns_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns_->setSpacing(wide ? 48 : 24);
    // The form's stretch is always 1, so a stretch of 1 here splits a wide window evenly.
    columns_->setStretch(0, wide ? 1 : 0);
    // The line separates the halves only while they are stacked.
    divider_->setVisible(!wide);
    content_->setMaximumWidth(wide ? 2 * kColumnWidth + 48 + 48 : kColumnWidth + 48);
}

// The event is observed and not consumed: the base class's answer is returned, so the viewport
// still handles its own resize.
bool WorkshopStartView::eventFilter(QObject* watched, QEvent* event)
{
    // The visible width decides, not the content's own minimum.
    if (watched == scrollViewport_ && event->type() == QEvent::Resize)
        applyColumns(scrollViewport_->width());
    return QWidget::eventFilter(watched, event);
}

QWidget* WorkshopStartView::buildMetaSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("metaSektion"));
    auto* l = KitLayout::column(8, section);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("textformat"), localized("Titel")));
    titleField_ = new QLineEdit();
    titleField_->setObjectName(QStringLiteral("titleField"));
    titleField_->setPlaceholderText(localized("Titel"));
    titleField_->setMaximumWidth(kFieldWidth);
    // textEdited fires for typing but not for setText(), so the write-back in sync() does not come
    // round to the model again.
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setTitleText(t); });
    l->addWidget(titleField_);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("calendar"), localized("Datum")));
    dateField_ = new QDateEdit();
    dateField_->setObjectName(QStringLiteral("dateField"));
    DateFields::followInterface(dateField_);
    dateField_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    dateField_->setMaximumWidth(kFieldWidth);
    // This signal also fires for changes made by code, which is why sync() blocks it. The field
    // holds a day alone, so the model's present date and time is passed along with it.
    connect(dateField_, &QDateEdit::dateChanged, this,
        [this](const QDate& d) { model_->setMeetingDate(LocalTimes::onDay(model_->meetingDate(), d)); });
    l->addWidget(dateField_, 0, Qt::AlignLeft);
    return section;
}

QWidget* WorkshopStartView::buildMainSpeakerSection()
{
    mainSpeakerSection_ = new QWidget();
    mainSpeakerSection_->setObjectName(QStringLiteral("hauptsprecherSektion"));
    auto* l = KitLayout::column(8, mainSpeakerSection_);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("person.crop.circle"), localized("Hauptsprecher benennen")));
    mainSpeakerField_ = new QLineEdit();
    mainSpeakerField_->setObjectName(QStringLiteral("mainSpeakerField"));
    mainSpeakerField_->setPlaceholderText(localized("Name des Hauptsprechers"));
    mainSpeakerField_->setMaximumWidth(kFieldWidth);
    connect(mainSpeakerField_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setMainSpeakerName(t); });
    l->addWidget(mainSpeakerField_);

    // Refilled by syncHits(); each item carries the person's id under Qt::UserRole, which the
    // click handler below reads.
    hits_ = new QStandardItemModel(this);
    auto* list = new PlainList();
    list->setObjectName(QStringLiteral("suchTreffer"));
    list->setModel(hits_);
    list->setItemDelegate(new HitDelegate(list));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hitList_ = list;
    connect(hitList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The row stores an id and not a pointer, and the person is looked up among the current
        // matches. If nobody there has that id any more, the click does nothing.
        const QUuid id = index.data(Qt::UserRole).toUuid();
        for (StoredParticipant* p : model_->searchMatches())
            if (p->id() == id) {
                model_->chooseHit(*p);
                // Leaves right after the choice, so neither the match list nor the row is read
                // again once the model has changed.
                return;
            }
    });
    auto* frame = new ListFrame(hitList_);
    frame->setObjectName(QStringLiteral("suchTrefferFrame"));
    frame->setMaximumWidth(kFieldWidth);
    l->addWidget(frame);
    return mainSpeakerSection_;
}

QWidget* WorkshopStartView::buildCompaniesSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("unternehmenSektion"));
    auto* l = KitLayout::column(8, section);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("building.2"), localized("Unternehmen (optional)")));

    auto* chipScroll = new QScrollArea();
    chipScroll->setObjectName(QStringLiteral("chipRow"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    chipScroll->setMaximumWidth(kFieldWidth);
    chipScroll->viewport()->setAutoFillBackground(false);
    auto* chips = new QWidget();
    chips->setAutoFillBackground(false);
    chipLayout_ = new QHBoxLayout(chips);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(6);
    // This stretch stays the last item for good: it pushes the chips to the left, and syncChips()
    // inserts before it and clears everything except it.
    chipLayout_->addStretch(1);
    chipScroll->setWidget(chips);
    chipRow_ = chipScroll;
    l->addWidget(chipRow_);

    companies_ = new CustomerToggleListModel(this);
    auto* list = new PlainList();
    list->setObjectName(QStringLiteral("companyList"));
    list->setModel(companies_);
    list->setItemDelegate(new WorkshopCompanyRowDelegate(list));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    companyList_ = list;
    // Clicking a row adds or removes the company in the model; the row's new look arrives with the
    // next sync(). The key handler below does the same, so change both together.
    connect(companyList_, &QListView::clicked, this, [this](const QModelIndex& index) { model_->toggleCustomer(companies_->idAt(index.row())); });
    RowKeys::install(companyList_, [this](const QModelIndex& index) { model_->toggleCustomer(companies_->idAt(index.row())); });
    auto* frame = new ListFrame(companyList_);
    frame->setObjectName(QStringLiteral("companyListFrame"));
    frame->setMaximumWidth(kFieldWidth);
    l->addWidget(frame);
    auto* hint = KitLabel::withFont(localized("Setzt Fachbegriffe als Kontext für die Transkription."), 11, QFont::Normal, true);
    hint->setWordWrap(true);
    l->addWidget(hint);
    return section;
}

QWidget* WorkshopStartView::buildLanguageSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("spracheSektion"));
    auto* l = KitLayout::column(8, section);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("globe"), localized("Sprache")));
    auto* picker = row(6);
    for (const auto& option : WorkshopStartViewModel::languageOptions()) {
        // A QString copy that the lambda captures by value, since the loop variable is gone by the
        // time the button is clicked.
        const QString value = QString::fromLatin1(option.value);
        auto* b = new BriselButton(localized(option.label), QString(), BriselButton::ButtonStyle::secondary, false,
            [this, value] { model_->setSelectedLanguage(value); });
        b->setObjectName(QStringLiteral("language-") + value);
        b->setAccessibleName(localized("Sprache"));
        // sync() compares this property with the model's language to find the chosen button, so
        // the value must be the same string the click handler sets.
        b->setProperty("languageCode", value);
        languageButtons_ << b;
        picker->addWidget(b);
    }
    picker->addStretch(1);
    l->addLayout(picker);
    return section;
}

// The button is bound to the model's start call here; whether it is enabled and which reason
// stands beside it is set in sync().
QWidget* WorkshopStartView::buildStartSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("startSektion"));
    auto* l = new QHBoxLayout(section);
    l->setContentsMargins(0, 8, 0, 0);
    startButton_ = new BriselButton(localized("Transkription starten"), QStringLiteral("play.fill"), BriselButton::ButtonStyle::primary,
        false, [this] { model_->startWorkshopTranscription(); });
    startButton_->setObjectName(QStringLiteral("startButton"));
    l->addWidget(startButton_, 0, Qt::AlignVCenter);
    // A disabled start says why when the form alone does not explain it.
    startWaitReason_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    startWaitReason_->setObjectName(QStringLiteral("startWaitReason"));
    startWaitReason_->setWordWrap(true);
    l->addWidget(startWaitReason_, 1, Qt::AlignVCenter);
    return section;
}

// Spontaneous show events come from the window system, such as a window restored after being
// minimised. They are skipped, so the model hears of an appearance only when the application shows
// the screen.
void WorkshopStartView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        model_->appear();
}

// Runs on each change of the model, including those caused by typing in these very fields, so it
// must not disturb the field in use or write anything back.
void WorkshopStartView::sync()
{
    const WorkshopStartViewModel& m = *model_;
    const Mode mode = m.mode();
    about_->sync();
    file_->sync();
    // setText() moves the cursor to the end. Without the comparison, a letter typed in the middle
    // of the title would throw the cursor there, since the model reports the change while the user
    // is still typing.
    if (titleField_->text() != m.titleText())
        titleField_->setText(m.titleText());
    {
        // setDate() emits dateChanged, which would write the date to the model from within its own
        // change report. The block ends with these braces, so the user's next edit is reported
        // again.
        const QSignalBlocker block(dateField_);
        dateField_->setDate(m.meetingDate().date());
    }
    mainSpeakerSection_->setVisible(mode == Mode::keynote);
    if (mainSpeakerField_->text() != m.mainSpeakerName())
        mainSpeakerField_->setText(m.mainSpeakerName());
    syncHits();
    syncChips();
    // Has to come before the measuring below, which asks the list for the heights of the new rows.
    companies_->setRows(m.customerList(), m.selectedCustomerIDs());
    // The list is as tall as its rows, up to its limit.
    int rowsHeight = 0;
    // Stops measuring once the limit is reached, so a long customer list does not cost a size
    // query for each row. With rows of 30, three give 90 and a frame of 96; seven give 210, where
    // the loop ends and the frame is held at 200. An empty list gets the minimum of 40.
    for (int i = 0; i < companies_->rowCount() && rowsHeight < kCompanyListHeight; ++i)
        rowsHeight += companyList_->sizeHintForRow(i);
    companyList_->parentWidget()->setFixedHeight(std::clamp(rowsHeight + 6, 40, kCompanyListHeight));
    for (BriselButton* b : std::as_const(languageButtons_)) {
        const bool chosen = b->property("languageCode").toString() == m.selectedLanguage();
        // Each button is set on each pass, which also turns the previously chosen one back to
        // secondary.
        b->setButtonStyle(chosen ? BriselButton::ButtonStyle::primary : BriselButton::ButtonStyle::secondary);
    }
    startButton_->setEnabled(m.canStart());
    // An optional: without a reason the tooltip is emptied and the label hidden, so an old reason
    // does not linger after the start becomes possible.
    const auto reason = m.startWaitReason();
    startButton_->setToolTip(reason ? *reason : QString());
    startWaitReason_->setText(reason.value_or(QString()));
    startWaitReason_->setVisible(reason.has_value());
}

// Rebuilds the rows from scratch on each pass, as they carry no state of their own beyond the name
// and the id.
void WorkshopStartView::syncHits()
{
    const QList<StoredParticipant*> matches = model_->searchMatches();
    hits_->clear();
    for (StoredParticipant* p : matches) {
        auto* item = new QStandardItem(PersonNames::shown(*p, matches));
        item->setData(p->id(), Qt::UserRole);
        item->setEditable(false);
        hits_->appendRow(item);
    }
    QWidget* frame = hitList_->parentWidget();
    // With no match the frame is hidden altogether, so the form shows no empty box under the
    // field.
    frame->setVisible(!matches.isEmpty());
    // The frame fits the rows exactly, as this list has no scroll bar: three matches give 3 * 26 +
    // 6 = 84.
    frame->setFixedHeight(int(matches.size()) * kHitRowHeight + 6);
}

// Chips are rebuilt only when the chosen ids or their order differ from the last pass, so typing
// elsewhere in the form does not recreate them.
void WorkshopStartView::syncChips()
{
    const QList<Customer*> chosen = model_->selectedCustomers();
    QList<QUuid> ids;
    for (const Customer* c : chosen)
        ids << c->id();
    // Set before the early return, so the visibility is right whether or not the chips are
    // rebuilt.
    chipRow_->setVisible(!chosen.isEmpty());
    if (ids == chipIds_)
        return;
    chipIds_ = ids;
    // Removes from the front until one item is left, which is the trailing stretch.
    while (chipLayout_->count() > 1) {
        QLayoutItem* item = chipLayout_->takeAt(0);
        // takeAt() hands over the layout item, and the item does not own its widget, so both are
        // deleted.
        delete item->widget();
        delete item;
    }
    int height = 0;
    for (int i = 0; i < chosen.size(); ++i) {
        // The chip's handler keeps the id and not the customer pointer, so it does not depend on
        // that object still existing at the click.
        const QUuid id = chosen.at(i)->id();
        QWidget* c = chip(chosen.at(i)->name(), [this, id] { model_->removeCustomer(id); });
        chipLayout_->insertWidget(i, c);
        height = std::max(height, c->sizeHint().height());
    }
    // The scroll area has no scroll bars and would not shrink to its content by itself; the
    // tallest chip sets its height.
    chipRow_->setFixedHeight(height);
}
