/*
 * Builds the transcript merge screen and keeps it in step with a TranscriptMergeViewModel that it
 * creates as its child. User input goes from the widgets into the model's setters, and the model's
 * changed() signal leads to sync(), which writes the state back into the widgets. The customer
 * picker's entries are rebuilt separately, on customersChanged(). Since sync() writes to widgets
 * that also report changes, the connections use signals or comparisons that keep such writes from
 * coming back as user input.
 */
#include "views/merge/TranscriptMergeView.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "presentation/merge/TranscriptMergeViewModel.h"
#include "views/companies/ContentHeightListView.h"
#include "views/merge/MergeErrorRow.h"
#include "views/merge/MergeStatusRow.h"
#include "views/merge/MergeRowControls.h"
#include "views/merge/TranscriptOrderRow.h"
#include "views/merge/TranscriptSelectionRow.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/DateFields.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using KitLayout::row;

// The symbol is returned without a parent; the layout it is added to provides one once that layout
// belongs to a widget.
SymbolView* symbol(const QString& name, int size, SymbolView::ColorProvider color)
{
    auto* s = new SymbolView(name, size);
    s->setColorProvider(std::move(color));
    return s;
}

SymbolView* secondarySymbol(const QString& name, int size)
{
    // The colour is looked up from the palette passed in at the time of the call, so it is not
    // fixed when the symbol is built.
    return symbol(name, size, [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); });
}

// The new transcript's card: control background with a thin primary outline.
class OutlinedCard : public QWidget {
public:
    OutlinedCard() = default;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset puts the 1 wide outline fully inside the widget: at a width of 200
        // the path runs from 0.5 to 199.5 and the stroke covers 0 to 200. Without it the outer
        // half would be clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        // The fill comes first, or it would cover the inner half of the outline.
        painter.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
        painter.setPen(QPen(Theme::withOpacity(Color::briselPrimary(palette()), 0.3), 1));
        painter.drawPath(path);
    }
};

// One person of the merged transcript.
QWidget* chip(const QString& name)
{
    // Built without a parent: syncSpeakers() hands the chip to the flow layout and deletes it when
    // the names change.
    auto* box = new TintedBox([](const QPalette& p) { return Theme::withOpacity(Color::briselPrimary(p), 0.1); }, 4);
    box->setObjectName(QStringLiteral("speakerChip"));
    auto* l = row(0, box);
    l->setContentsMargins(8, 3, 8, 3);
    auto* text = KitLabel::withFont(name, 11);
    text->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    l->addWidget(text);
    return box;
}
}

// The model has to exist before the build methods run, because they attach its two list models to
// the views. Those methods also create the widgets that both sync methods use without a null
// check, so the signals are connected and the first syncs run after all sections are built.
TranscriptMergeView::TranscriptMergeView(ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , model_(new TranscriptMergeViewModel(context, this))
{
    setObjectName(QStringLiteral("transcriptMerge"));
    setWindowTitle(localized("Transkripte zusammenführen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("transcriptMergeScroll"));
    // The content follows the viewport's width and may grow beyond its height, so the page scrolls
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addWidget(buildSelection());
    column->addWidget(buildNewTranscript());
    column->addWidget(buildStatus());
    mergeButton_ = new BriselButton(localized("Zusammenführen"), QStringLiteral("text.append"),
        BriselButton::ButtonStyle::primary, false, [this] { model_->performMerge(); });
    mergeButton_->setObjectName(QStringLiteral("mergeButton"));
    column->addWidget(mergeButton_, 0, Qt::AlignHCenter);
    // Takes up spare height, so that the sections stay at the top of a tall window instead of
    // spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    connect(model_, &TranscriptMergeViewModel::changed, this, &TranscriptMergeView::sync);
    connect(model_, &TranscriptMergeViewModel::customersChanged, this, &TranscriptMergeView::syncCustomers);
    // The picker needs its entries before sync() looks up the selected customer among them.
    syncCustomers();
    sync();
}

// Loading waits for the show event instead of happening in the constructor, and it is repeated
// when a hidden window is shown again.
void TranscriptMergeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_->loadTranscriptions();
}

// Builds the search bar, the list to choose from and the selection count. Texts and visibility are
// left to sync(), so the empty label and the count start without text here.
QWidget* TranscriptMergeView::buildSelection()
{
    auto* block = new QWidget();
    block->setObjectName(QStringLiteral("selectionBlock"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = row(0);
    header->addWidget(new BriselSectionHeader(localized("Transkripte auswählen"), QStringLiteral("checkmark.circle")));
    header->addStretch(1);
    column->addLayout(header);

    auto* searchBar = new TintedBox(TintedBox::controlBackground(), 12);
    searchBar->setObjectName(QStringLiteral("searchBar"));
    auto* searchRow = row(6, searchBar);
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->addWidget(secondarySymbol(QStringLiteral("magnifyingglass"), 13));
    search_ = new QLineEdit();
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setFrame(false);
    search_->setPlaceholderText(localized("Suchen…"));
    search_->setFont(Theme::font(13));
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    {
        // A transparent base lets the search bar's own background show through the field. The
        // palette is copied, changed and set again because palette() gives read-only access.
        QPalette p = search_->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        search_->setPalette(p);
    }
    // textEdited is emitted for user edits but not for setText(), so the text that sync() writes
    // does not return to the model as a new search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setSearchText(t); });
    searchRow->addWidget(search_, 1);
    clearSearch_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), 13,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); });
    clearSearch_->setObjectName(QStringLiteral("clearSearch"));
    connect(clearSearch_, &QAbstractButton::clicked, this, [this] {
        // clear() emits no textEdited either, so the model has to be told separately that the
        // search is over.
        search_->clear();
        model_->setSearchText(QString());
    });
    searchRow->addWidget(clearSearch_);
    column->addWidget(searchBar);

    auto* listCard = new TintedBox(TintedBox::controlBackground(), 12);
    listCard->setObjectName(QStringLiteral("selectionListCard"));
    auto* cardLayout = new QVBoxLayout(listCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // The label and the list share this card; sync() shows the label when the list has no rows and
    // the list otherwise.
    emptyText_ = KitLabel::withFont(QString(), 13, QFont::Normal, true);
    emptyText_->setObjectName(QStringLiteral("selectionEmpty"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setContentsMargins(0, 24, 0, 24);
    cardLayout->addWidget(emptyText_);
    auto* list = new ContentHeightListView();
    selectionList_ = list;
    list->setObjectName(QStringLiteral("selectionList"));
    // A view does not take ownership of its delegate, so the list is passed as the delegate's
    // parent to have it deleted along with the list.
    list->setItemDelegate(new TranscriptSelectionRow(list));
    list->setModel(&model_->selectionList());
    list->setCursor(Qt::PointingHandCursor);
    // A click toggles the row in the model rather than using the view's own selection. The rows
    // are read at the time of the click, and the bounds check guards the lookup: with three rows,
    // indexes 0 to 2 pass.
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const auto& rows = model_->selectionList().rows();
        if (index.isValid() && index.row() < int(rows.size()))
            model_->toggleSelection(rows[size_t(index.row())]);
    });
    cardLayout->addWidget(list);
    column->addWidget(listCard);

    selectedCount_ = KitLabel::withFont(QString(), 11, QFont::Normal, true);
    selectedCount_->setObjectName(QStringLiteral("selectedCount"));
    column->addWidget(selectedCount_);
    return block;
}

// Builds the block that describes the merged transcript: title, date, customer, total duration and
// speakers in a card, and below it the parts in their merge order. The block is one widget, so
// sync() can show or hide it as a whole.
QWidget* TranscriptMergeView::buildNewTranscript()
{
    newTranscript_ = new QWidget();
    newTranscript_->setObjectName(QStringLiteral("newTranscriptBlock"));
    auto* column = new QVBoxLayout(newTranscript_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* header = row(0);
    header->addWidget(new BriselSectionHeader(localized("Neues Transkript"), QStringLiteral("doc.badge.plus")));
    header->addStretch(1);
    column->addLayout(header);

    auto* card = new OutlinedCard();
    card->setObjectName(QStringLiteral("newTranscriptCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(12);
    title_ = new QLineEdit();
    title_->setObjectName(QStringLiteral("outputTitle"));
    title_->setPlaceholderText(localized("z.B. Workshop komplett"));
    title_->setFont(Theme::font(16, QFont::DemiBold));
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setOutputTitle(t); });
    cardColumn->addWidget(title_);

    auto* meta = row(16);
    auto* dateRow = row(6);
    dateRow->addWidget(secondarySymbol(QStringLiteral("calendar"), 12));
    date_ = new QDateEdit();
    date_->setObjectName(QStringLiteral("outputDate"));
    date_->setCalendarPopup(true);
    DateFields::followInterface(date_);
    date_->setFont(Theme::font(13));
    // dateChanged is also emitted when sync() calls setDate(). In that case the day already equals
    // the model's, and the comparison stops it from being written back. Days are compared in local
    // time: 23:30 UTC counts as the next day in a zone one hour ahead.
    connect(date_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (d != model_->outputDate().toLocalTime().date())
            model_->setOutputDay(d);
    });
    dateRow->addWidget(date_);
    meta->addLayout(dateRow);
    auto* customerRow = row(6);
    customerRow->addWidget(secondarySymbol(QStringLiteral("building.2"), 12));
    customer_ = new QComboBox();
    customer_->setObjectName(QStringLiteral("customerPicker"));
    customer_->setFont(Theme::font(13));
    customer_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is emitted when the user picks an entry, not for setCurrentIndex(), so refilling
    // or syncing the picker leaves the model's customer alone.
    connect(customer_, &QComboBox::activated, this, [this](int index) {
        const QUuid id = customer_->itemData(index).toUuid();
        // Stays null if the customer has left the model's list in the meantime, which then has the
        // same effect as picking the entry without a company.
        std::shared_ptr<Customer> chosen;
        for (const auto& c : model_->customers())
            if (c->id() == id)
                chosen = c;
        // The first entry carries a null id and stands for no customer, so a null id passes
        // nullptr whatever the loop found.
        model_->setSelectedCustomer(id.isNull() ? nullptr : chosen);
    });
    customerRow->addWidget(customer_);
    meta->addLayout(customerRow);
    meta->addStretch(1);
    meta->addWidget(secondarySymbol(QStringLiteral("clock"), 12));
    total_ = new KitLabel();
    total_->setObjectName(QStringLiteral("totalDuration"));
    // Digits of equal width keep the duration from shifting as its value changes.
    total_->setFont(MergeRowControls::monospaced(13, QFont::Medium));
    meta->addWidget(total_);
    cardColumn->addLayout(meta);

    speakersRow_ = new QWidget();
    speakersRow_->setObjectName(QStringLiteral("mergedSpeakers"));
    auto* speakers = row(8, speakersRow_);
    // Aligned to the top so that the symbol stays beside the first line of chips when they wrap.
    speakers->addWidget(secondarySymbol(QStringLiteral("person.2"), 12), 0, Qt::AlignTop);
    auto* chips = new QWidget();
    speakerChips_ = new FlowLayout(6, chips);
    speakers->addWidget(chips, 1);
    cardColumn->addWidget(speakersRow_);
    column->addWidget(card);

    auto* orderColumn = new QVBoxLayout();
    orderColumn->setSpacing(8);
    auto* orderHeader = row(8);
    orderHeader->addWidget(KitLabel::withFont(localized("Enthaltene Teile"), 12, QFont::Medium, true));
    orderHeader->addStretch(1);
    partCount_ = KitLabel::withFont(QString(), 11, QFont::Normal, true);
    partCount_->setObjectName(QStringLiteral("partCount"));
    orderHeader->addWidget(partCount_);
    orderColumn->addLayout(orderHeader);
    auto* listCard = new TintedBox(TintedBox::controlBackground(), 12);
    listCard->setObjectName(QStringLiteral("orderListCard"));
    auto* cardLayout = new QVBoxLayout(listCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto* list = new ContentHeightListView();
    list->setObjectName(QStringLiteral("orderList"));
    // The handler receives the list row and uses it as an index into orderedSelection(), so the
    // order list and that selection must have the same order. For row 2, up calls
    // moveTranscription(2, 1) and down calls moveTranscription(2, 3).
    list->setItemDelegate(new TranscriptOrderRow(
        [this](int row, MergeRowControls::Action action) {
            // A local copy, so the element handed to removeFromSelection() stays valid while the
            // model changes its own selection.
            const auto parts = model_->orderedSelection();
            switch (action) {
            case MergeRowControls::Action::moveUp: model_->moveTranscription(row, row - 1); break;
            case MergeRowControls::Action::moveDown: model_->moveTranscription(row, row + 1); break;
            case MergeRowControls::Action::remove:
                if (row < int(parts.size()))
                    model_->removeFromSelection(parts[size_t(row)]);
                break;
            case MergeRowControls::Action::none: break;
            }
        },
        list));
    list->setModel(&model_->orderList());
    cardLayout->addWidget(list);
    orderColumn->addWidget(listCard);
    orderColumn->addWidget(KitLabel::withFont(localized("Reihenfolge mit ↑↓ anpassen"), 11, QFont::Normal, true));
    column->addLayout(orderColumn);
    return newTranscript_;
}

// Builds the error and success rows. Both exist from the start, and sync() decides from the model
// which of them is visible.
QWidget* TranscriptMergeView::buildStatus()
{
    auto* status = new QWidget();
    status->setObjectName(QStringLiteral("statusMessages"));
    auto* column = new QVBoxLayout(status);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    errorRow_ = new MergeErrorRow();
    // The × clears the error in the model and does not hide the row itself; the row follows
    // mergeError() at the next sync().
    connect(errorRow_, &MergeErrorRow::dismissClicked, this, [this] { model_->clearMergeError(); });
    column->addWidget(errorRow_);

    const QColor success = Color::briselSuccess();
    auto* successRow = new MergeStatusRow(QStringLiteral("successRow"), success);
    successRow_ = successRow;
    QHBoxLayout* successLayout = successRow->row();
    // The success colour is read once above and captured by value, so these providers ignore the
    // palette they are given.
    successLayout->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), 14, [success](const QPalette&) { return success; }));
    auto* done = KitLabel::withFont(localized("Transkripte erfolgreich zusammengeführt!"), 13, QFont::Medium);
    done->setColorProvider([success](const QPalette&) { return success; });
    successLayout->addWidget(done, 1);
    column->addWidget(successRow_);
    return status;
}

// Refills the picker from the model's customers. Clearing it loses the current entry, so the
// choice is restored from the model afterwards.
void TranscriptMergeView::syncCustomers()
{
    customer_->clear();
    // Kept at index 0 because both sync methods fall back to that index when there is no customer
    // to show.
    customer_->addItem(localized("Kein Unternehmen"), QUuid());
    for (const auto& c : model_->customers())
        customer_->addItem(c->name(), c->id());
    const auto chosen = model_->selectedCustomer();
    // findData() returns -1 for an id that is not listed, and max turns that into 0. With the
    // entry for no company in front, the third customer is at index 3.
    customer_->setCurrentIndex(chosen ? std::max(0, customer_->findData(chosen->id())) : 0);
}

// Rebuilds the chips when the names or their order differ from those last shown. sync() calls this
// on every model change, so the comparison avoids deleting and creating the same widgets again.
void TranscriptMergeView::syncSpeakers()
{
    const QStringList names = model_->mergedSpeakerNames();
    // Set before the early return: on the first run an empty list equals the still empty
    // shownSpeakers_, and the row must be hidden all the same.
    speakersRow_->setVisible(!names.isEmpty());
    if (names == shownSpeakers_)
        return;
    shownSpeakers_ = names;
    // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here, the widget first because it is reached through the item.
    // The loop ends when takeAt(0) returns null for an empty layout.
    while (QLayoutItem* item = speakerChips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& name : names)
        speakerChips_->addWidget(chip(name));
}

// Writes the model's whole state into the widgets, whatever the change was, so it can run at any
// time after the constructor has built them. It sets no model state itself.
void TranscriptMergeView::sync()
{
    const bool searching = !model_->searchText().isEmpty();
    clearSearch_->setVisible(searching);
    // Setting a text moves the cursor to the end, so an equal text is left alone; otherwise typing
    // in the middle of a word would throw the cursor out of place. The title below is handled the
    // same way.
    if (search_->text() != model_->searchText())
        search_->setText(model_->searchText());
    const bool empty = model_->selectionList().rowCount() == 0;
    // An empty list has two meanings: with a search text nothing matched, without one there is
    // nothing to choose from.
    emptyText_->setText(searching ? localized("Keine Treffer") : localized("Keine fertigen Transkripte vorhanden"));
    emptyText_->setVisible(empty);
    selectionList_->setVisible(!empty);
    const int count = int(model_->orderedSelection().size());
    selectedCount_->setVisible(!model_->selectedIDs().isEmpty());
    selectedCount_->setText(L10n::selectedCount(count));

    newTranscript_->setVisible(model_->showsNewTranscriptBlock());
    if (title_->text() != model_->outputTitle())
        title_->setText(model_->outputTitle());
    // The same conversion to local time as in the dateChanged handler; if the two differed,
    // setting the date here could be taken for a user's change.
    const QDate day = model_->outputDate().toLocalTime().date();
    if (date_->date() != day)
        date_->setDate(day);
    const auto chosen = model_->selectedCustomer();
    // Repeated here because the selected customer can change without a new customer list; an id
    // that is not in the picker again ends at index 0.
    customer_->setCurrentIndex(chosen ? std::max(0, customer_->findData(chosen->id())) : 0);
    total_->setText(DurationFormatter::hms(model_->totalDuration()));
    syncSpeakers();
    partCount_->setText(L10n::partCount(count));

    errorRow_->setVisible(model_->mergeError().has_value());
    // Without an error the text becomes empty, so the hidden row does not keep an old message.
    errorRow_->setMessage(model_->mergeError().value_or(QString()));
    successRow_->setVisible(model_->mergeSuccess());
    // The button sits outside the new transcript block in the page's column, so it needs its own
    // call to appear and disappear with it.
    mergeButton_->setVisible(model_->showsNewTranscriptBlock());
    mergeButton_->setTitle(model_->isMerging() ? localized("Wird zusammengeführt...") : localized("Zusammenführen"));
    // The label follows isMerging(), but whether the button can be pressed is up to canMerge()
    // alone.
    mergeButton_->setEnabled(model_->canMerge());
}
