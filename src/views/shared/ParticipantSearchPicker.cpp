/*
 * Lays out the people chooser in one column and ties it to a ParticipantSearchPickerModel that
 * holds the search text, the choice and the counts. Typing, keys and clicks go to the model as
 * calls; its changed signal leads to refresh(), which sets texts, visibility and enabled states
 * from the model again. The widgets therefore decide nothing about the choice themselves. The one
 * state kept here is shownChips_, a record of the chips last built, which spares rebuilding them
 * when a refresh leaves them as they were.
 */
#include "views/shared/ParticipantSearchPicker.h"

#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "presentation/ParticipantSearchPickerModel.h"
#include "views/shared/Color.h"
#include "views/shared/CreateRowButton.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/PickerKeyboard.h"
#include "views/shared/PickerRowDelegate.h"
#include "views/shared/SearchField.h"
#include "views/shared/SearchPickerField.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QListView>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {
// Makes the placeholder shown in place of the list. The parent owns the box, and refresh() decides
// when it is visible.
QWidget* symbolAboveText(const QString& symbol, const QString& text, const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(6);
    auto* icon = new SymbolView(symbol, 20, box);
    icon->setColorRole(Theme::Role::secondaryLabel);
    auto* label = new KitLabel(text, box);
    label->setFont(Theme::font(12));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(label);
    return box;
}

// Takes the enabled state as an argument because the callers ask the model for it at the time the
// colour is needed, not when the button is built.
QColor stepperColor(const QPalette& p, bool enabled)
{
    return enabled ? Color::briselPrimary(p) : Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, p), 0.3);
}
}

ParticipantSearchPicker::ParticipantSearchPicker(QWidget* parent)
    : QWidget(parent)
    , model_(new ParticipantSearchPickerModel(this))
{
    setObjectName(QStringLiteral("ParticipantSearchPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new KitLabel(localized("Teilnehmer"), this);
    title->setFont(Theme::font(13, QFont::DemiBold));
    title->setColorRole(Theme::Role::secondaryLabel);
    column->addLayout(KitLayout::iconLabelRow(QStringLiteral("person.2"), 13, title));

    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("participantChips"));
    // The layout belongs to chips_ from here on; rebuildChips() fetches it back through layout()
    // instead of keeping a pointer.
    new FlowLayout(8, chips_);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    chips_->hide(); // until something is chosen: no empty row with its spacing
    column->addWidget(chips_);

    search_ = new SearchPickerField(localized("Suchen…"), QStringLiteral("participantSearchField"),
        QStringLiteral("participantSearchClear"), this);
    field_ = search_->field();
    // Installed before the keyboard below adds its own filter to the same field. Qt asks the
    // latest filter first, so PickerKeyboard sees a key before eventFilter() here does, and lets
    // Backspace through.
    field_->installEventFilter(this);
    column->addWidget(search_);

    emptyDatabase_ = symbolAboveText(QStringLiteral("person.badge.plus"),
        localized("Noch keine Teilnehmer angelegt. Tippe oben einen Namen und drücke Enter — so legst du ihn an und wählst ihn aus."), QStringLiteral("emptyDatabaseView"), this);
    column->addWidget(emptyDatabase_);
    addRow_ = new CreateRowButton(QStringLiteral("person.badge.plus"), localized("als neuen Teilnehmer hinzufügen"), 12, this);
    addRow_->setObjectName(QStringLiteral("addParticipantRow"));
    column->addWidget(addRow_);
    noParticipants_ = symbolAboveText(QStringLiteral("person.2"), localized("Keine Teilnehmer"), QStringLiteral("noMatchView"), this);
    column->addWidget(noParticipants_);

    suggestions_ = new QWidget(this);
    suggestions_->setObjectName(QStringLiteral("candidateList"));
    auto* suggestionsLayout = new QVBoxLayout(suggestions_);
    suggestionsLayout->setContentsMargins(0, 0, 0, 0);
    suggestionsLayout->setSpacing(4);
    header_ = new KitLabel(QString(), suggestions_);
    header_->setObjectName(QStringLiteral("sectionHeader"));
    header_->setFont(Theme::font(11));
    header_->setColorRole(Theme::Role::secondaryLabel);
    list_ = PickerRowDelegate::makeList(model_, suggestions_);
    list_->setObjectName(QStringLiteral("candidateRows"));
    suggestionsLayout->addWidget(header_);
    suggestionsLayout->addWidget(list_);
    column->addWidget(suggestions_);

    unknownRow_ = new QWidget(this);
    unknownRow_->setObjectName(QStringLiteral("unknownSpeakers"));
    auto* unknownColumn = new QVBoxLayout(unknownRow_);
    unknownColumn->setContentsMargins(0, 4, 0, 0);
    unknownColumn->setSpacing(4);
    auto* unknownLine = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* unknownTitle = new KitLabel(localized("Zusätzlich unbekannte Sprecher"), unknownRow_);
    unknownTitle->setFont(Theme::font(13));
    auto* unknownNote = new KitLabel(localized("Personen ohne Namen - hilft der Sprecher-Erkennung."), unknownRow_);
    unknownNote->setFont(Theme::font(11));
    unknownNote->setColorRole(Theme::Role::secondaryLabel);
    unknownNote->setWordWrap(true);
    texts->addWidget(unknownTitle);
    texts->addWidget(unknownNote);
    unknownLine->addLayout(texts, 1);
    minus_ = new SymbolButton(QStringLiteral("minus.circle.fill"), 18,
        [this](const QPalette& p) { return stepperColor(p, model_->canDecrease()); }, unknownRow_);
    minus_->setObjectName(QStringLiteral("unknownMinus"));
    count_ = new KitLabel(QStringLiteral("0"), unknownRow_);
    count_->setObjectName(QStringLiteral("unknownCount"));
    QFont countFont = Theme::font(14, QFont::DemiBold);
    count_->setFont(countFont);
    count_->setAlignment(Qt::AlignCenter);
    // Keeps a narrow digit from drawing the two buttons closer together as the count changes.
    count_->setMinimumWidth(18);
    plus_ = new SymbolButton(QStringLiteral("plus.circle.fill"), 18,
        [this](const QPalette& p) { return stepperColor(p, model_->canIncrease()); }, unknownRow_);
    plus_->setObjectName(QStringLiteral("unknownPlus"));
    unknownLine->addWidget(minus_);
    unknownLine->addWidget(count_);
    unknownLine->addWidget(plus_);
    unknownColumn->addLayout(unknownLine);
    summary_ = new KitLabel(QString(), unknownRow_);
    summary_->setObjectName(QStringLiteral("speakerSummary"));
    summary_->setFont(Theme::font(11));
    summary_->setColorRole(Theme::Role::secondaryLabel);
    unknownColumn->addWidget(summary_);
    column->addWidget(unknownRow_);

    // Needs the field, the list with its model and the create row to exist already: its
    // constructor puts filters on them and connects to the list's selection model.
    keyboard_ = new PickerKeyboard(field_, list_, addRow_, this);
    // Return takes a person by her whole name only: a part of a name is
    // somebody still being typed, or somebody new.
    keyboard_->setReturnTakes([this](const QModelIndex& row) {
        // With this rule set, the keyboard no longer takes a lone match merely for being alone.
        // The name is looked up among all participants, not just the listed rows; when nobody is
        // found, the null result refuses each row.
        StoredParticipant* named = ParticipantSearchPickerModel::onlyPersonNamed(field_->text(), model_->allParticipants());
        return named && named->id() == row.data(ParticipantSearchPickerModel::IdRole).toUuid();
    });
    // textEdited, unlike textChanged, stays silent when the program sets the text, so what
    // refresh() writes into the field does not come back as a new search.
    connect(field_, &QLineEdit::textEdited, model_, &ParticipantSearchPickerModel::setSearchText);
    // Field, rows and create row count as one here: moving from the field into the list does not
    // end the search, while leaving the group does.
    connect(keyboard_, &PickerKeyboard::inUseChanged, model_, &ParticipantSearchPickerModel::setSearchFocused);
    connect(field_, &SearchField::submitted, model_, &ParticipantSearchPickerModel::submitSearch);
    connect(field_, &SearchField::escaped, model_, &ParticipantSearchPickerModel::escape);
    // The keyboard reports Escape from the rows and the create row; the field reports its own
    // through the connection above.
    connect(keyboard_, &PickerKeyboard::escaped, model_, &ParticipantSearchPickerModel::escape);
    connect(model_, &ParticipantSearchPickerModel::searchFocusDropped, keyboard_, &PickerKeyboard::dropFocus);
    connect(search_->clearButton(), &QAbstractButton::clicked, model_, &ParticipantSearchPickerModel::clearSearch);
    // After any pick the field keeps the keyboard, empty, ready for the next
    // name, as after Return.
    connect(addRow_, &QAbstractButton::clicked, this, [this] {
        // The focus moves first because the pick can hide this row, and Qt passes the focus of a
        // hidden widget on to some other control.
        keyboard_->focusField();
        model_->pickAddRow();
    });
    connect(keyboard_, &PickerKeyboard::rowChosen, this, [this](const QModelIndex& index) {
        // Read before anything else happens: a QModelIndex is valid only until the model changes,
        // and the pick may change the rows.
        const QUuid id = index.data(ParticipantSearchPickerModel::IdRole).toUuid();
        keyboard_->focusField();
        model_->pick(id);
    });
    connect(minus_, &QAbstractButton::clicked, model_, &ParticipantSearchPickerModel::decrease);
    connect(plus_, &QAbstractButton::clicked, model_, &ParticipantSearchPickerModel::increase);
    connect(model_, &ParticipantSearchPickerModel::changed, this, &ParticipantSearchPicker::refresh);
    // Fills in the header, count and summary, and hides the blocks that do not apply, before the
    // first change arrives. It comes last because refresh() touches nearly all the widgets built
    // above.
    refresh();
}

bool ParticipantSearchPicker::eventFilter(QObject* watched, QEvent* event)
{
    // Backspace in the empty field takes back the last person chosen, as in
    // the company field above.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The text is tested before the field handles the key. With "A" typed, the first Backspace
        // deletes the letter and the next one takes back a person.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && field_->text().isEmpty()) {
            const QList<StoredParticipant*> chosen = model_->chips();
            if (!chosen.isEmpty())
                model_->removeChip(chosen.last()->id());
            // The key is consumed even when no person is left to take back.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Safe to repeat, since it derives the display from the model's present state and not from what
// changed.
void ParticipantSearchPicker::refresh()
{
    search_->showText(model_->searchText());
    rebuildChips();

    using Area = ParticipantSearchPickerModel::ListArea;
    // The four blocks are compared with the same value, so at most one of them shows; a value that
    // matches none hides them all.
    const Area area = model_->listArea();
    emptyDatabase_->setVisible(area == Area::emptyDatabase);
    addRow_->setVisible(area == Area::addRow);
    if (area == Area::addRow)
        addRow_->setName(model_->addRowName());
    noParticipants_->setVisible(area == Area::noParticipants);
    suggestions_->setVisible(area == Area::suggestions);
    if (area == Area::suggestions) {
        header_->setText(model_->sectionHeader());
        const int rows = model_->rowCount();
        // The list is as tall as its rows plus 2 pixels, up to maxListHeight. Rows of 190 pixels
        // in total give 192 and no scroll bar; rows of 200 would need 202, so the height stays at
        // 196 and the bar is allowed.
        list_->setFixedHeight(std::min(maxListHeight, rows * PickerRowDelegate::rowHeight + 2));
        list_->setVerticalScrollBarPolicy(
            rows * PickerRowDelegate::rowHeight + 2 > maxListHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }

    // Depends on the search text alone, so putting the keyboard into the empty field does not hide
    // this block.
    unknownRow_->setVisible(model_->searchText().isEmpty());
    count_->setText(QString::number(model_->fallbackCount()));
    minus_->setEnabled(model_->canDecrease());
    plus_->setEnabled(model_->canIncrease());
    // The symbol colours come from the model through the lambdas given to the buttons, so a
    // repaint is requested here.
    minus_->update();
    plus_->update();
    summary_->setText(model_->speakerSummary());
}

// Replaces the chips only when the people, their names or their badges differ from last time.
// Otherwise a refresh during typing would throw away chips that may hold the focus. It can run
// inside a chip's own removeClicked, by way of removeChip(), changed and refresh(), so deleting
// that chip on the spot would pull it from under its handler.
void ParticipantSearchPicker::rebuildChips()
{
    const QList<StoredParticipant*> chosen = model_->chips();
    QList<std::pair<QUuid, QString>> shown;
    // The line break keeps name and badge apart: "AB" without a badge becomes "AB\n" and "A" with
    // badge "B" becomes "A\nB", so the two never compare equal. A missing badge counts as an empty
    // one.
    for (StoredParticipant* p : chosen)
        shown.append({p->id(), model_->displayName(*p) + QLatin1Char('\n') + model_->chipBadge(*p).value_or(QString())});
    // On the first call with nobody chosen both lists are empty and so is the layout; it returns
    // here, and the row stays hidden as the constructor left it.
    if (shown == shownChips_ && chips_->layout()->count() == shown.size())
        return;
    shownChips_ = shown;
    QLayout* layout = chips_->layout();
    KitLayout::clearLater(layout);
    for (StoredParticipant* p : chosen) {
        auto* chip = new SelectedChip(model_->chipName(*p),
            model_->chipBadge(*p).value_or(QString()), chips_);
        chip->setObjectName(QStringLiteral("participantChip"));
        // Copied so that the handler does not rely on the participant pointer still being valid at
        // a later click.
        const QUuid id = p->id();
        connect(chip, &SelectedChip::removeClicked, this, [this, chip, id] {
            // Removed by keyboard, the chip goes with the focus: the field takes it.
            if (chip->removeButton()->hasFocus())
                field_->setFocus(Qt::OtherFocusReason);
            model_->removeChip(id);
        });
        layout->addWidget(chip);
        // A newly created widget joins the end of the window's Tab order, which would put the chip
        // after controls built long before it.
        chip->takeTabPlaceBefore(field_);
    }
    chips_->setVisible(!chosen.isEmpty());
}
