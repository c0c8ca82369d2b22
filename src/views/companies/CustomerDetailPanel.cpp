/*
 * Builds the page for one company and keeps its changing parts current. The constructor lays out
 * header, editors, people and meetings once, from top to bottom. After that only the header is
 * replaced, while the two lists follow their models and trade places with an empty note.
 * rebuildHeader reads the customer afresh on each run: at construction, when waiting rows have
 * been read, and queued after the customer reports a change. The demo flag is taken once; it
 * decides how the name appears and is passed to both list models.
 */
#include "views/companies/CustomerDetailPanel.h"

#include "app/AppState.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/companies/CompanyPeopleModel.h"
#include "presentation/companies/CompanyTranscriptsModel.h"
#include "presentation/companies/CustomerDirectoryRules.h"
#include "services/store/DemoModeService.h"
#include "views/companies/CompanyContextEditor.h"
#include "views/companies/CompanyPersonRowDelegate.h"
#include "views/companies/CompanyTranscriptRowDelegate.h"
#include "views/companies/ContentHeightListView.h"
#include "views/companies/ExportFolderSection.h"
#include "views/companies/SpellingCorrectionsEditor.h"
#include "views/companies/VocabularyEditorView.h"
#include "views/mainwindow/participants/AddParticipantSheet.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Fixed at one pixel, so the column layout can neither stretch nor thicken the line.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

// One fact of the header: a small symbol and a text.
QWidget* fact(const QString& symbol, const QString& text, const QString& objectName, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* label = new KitLabel(text, box);
    label->setFont(Theme::font(11));
    label->setColorRole(Theme::Role::secondaryLabel);
    box->setLayout(KitLayout::iconLabelRow(symbol, 11, label, 4, KitLayout::RowEnd::tight));
    return box;
}

// The caller sets its visibility: the note stands in for a list that has no rows.
KitLabel* emptyNote(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new KitLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(Theme::font(12));
    label->setColorRole(Theme::Role::secondaryLabel);
    label->setContentsMargins(16, 8, 16, 8);
    return label;
}
}

// The demo flag is read once and not followed, so a later switch needs a new panel;
// CustomerListView::updateDetail compares isDemoMode for that reason. The customer is held as a
// QPointer, which turns null if the object is destroyed while the page is open.
CustomerDetailPanel::CustomerDetailPanel(Customer* customer, AppState& state, ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , customer_(customer)
    , state_(state)
    , context_(context)
    , demo_(state.isDemoMode())
{
    setObjectName(QStringLiteral("customerDetailPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("customerDetailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width and grows in height with its content, which lets the two
    // full-height lists scroll along with everything else.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is there at all times keeps the page's width steady when a list grows or shrinks.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    // Has no parent yet; the scroll area takes ownership at setWidget below.
    auto* page = new TintedBox([](const QPalette& p) { return Theme::color(Theme::Role::windowBackground, p); }, 0);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Reserves the top place in the column, so a rebuilt header returns there and not below the
    // sections added later.
    headerSlot_ = new QVBoxLayout;
    headerSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(headerSlot_);
    column->addWidget(divider(page));
    column->addWidget(new VocabularyEditorView(customer, page));
    column->addWidget(divider(page));
    column->addWidget(new SpellingCorrectionsEditor(customer, page));
    column->addWidget(divider(page));
    auto* contextBox = new QWidget(page);
    auto* contextLayout = new QVBoxLayout(contextBox);
    contextLayout->setContentsMargins(16, 16, 16, 16);
    contextLayout->addWidget(new CompanyContextEditor(customer, state, context, contextBox));
    column->addWidget(contextBox);
    column->addWidget(divider(page));
    column->addWidget(new ExportFolderSection(customer, page));
    column->addWidget(divider(page));

    // People.
    auto* peopleTitle = new QHBoxLayout;
    peopleTitle->setContentsMargins(0, 0, 16, 0);
    peopleTitle->addWidget(new BriselSectionHeader(localized("Teilnehmer"), QStringLiteral("person.2"), page));
    peopleTitle->addStretch(1);
    auto* addPerson = new SymbolButton(QStringLiteral("plus"), 14, [](const QPalette& p) { return Color::briselPrimary(p); }, page);
    addPerson->setObjectName(QStringLiteral("addCompanyParticipantButton"));
    addPerson->setToolTip(localized("Teilnehmer hinzufügen"));
    connect(addPerson, &SymbolButton::clicked, this, [this] {
        // The new person gets this company as primary company and so appears
        // in the list below through the store's signals.
        auto* sheet = new AddParticipantSheet(context_, demo_, customer_, this);
        sheet->setObjectName(QStringLiteral("addParticipantSheet"));
        // No member keeps the sheet, so it has to delete itself when closed.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    peopleTitle->addWidget(addPerson);
    column->addSpacing(8);
    column->addLayout(peopleTitle);
    auto* people = new CompanyPeopleModel(customer, context, demo_, this);
    auto* peopleList = new ContentHeightListView(page);
    peopleList->setObjectName(QStringLiteral("companyPeopleList"));
    // Set before the model, because setModel fits the height at once and measures row 0 through
    // the delegate. With the default delegate still in place the list would be pinned to a height
    // meant for other rows.
    peopleList->setItemDelegate(new CompanyPersonRowDelegate(peopleList));
    peopleList->setModel(people);
    column->addWidget(peopleList);
    peopleEmpty_ = emptyNote(localized("Keine Teilnehmer"), QStringLiteral("noParticipants"), page);
    column->addWidget(peopleEmpty_);
    // The list and its note exclude each other: with no people only the note shows, with one or
    // more only the list.
    auto updatePeople = [this, people, peopleList] {
        peopleList->setVisible(people->rowCount() > 0);
        peopleEmpty_->setVisible(people->rowCount() == 0);
    };
    // Connected after setModel, so on a reset the list has already refitted its height when it is
    // shown or hidden.
    connect(people, &QAbstractItemModel::modelReset, this, updatePeople);
    updatePeople();

    // Unlike the dividers above, this one is inset by 16 at either side, which takes a box with
    // margins around it.
    auto* middle = divider(page);
    auto* middleBox = new QWidget(page);
    auto* middleLayout = new QVBoxLayout(middleBox);
    middleLayout->setContentsMargins(16, 4, 16, 4);
    middleLayout->addWidget(middle);
    column->addWidget(middleBox);

    // Transcripts.
    auto* transcripts = new CompanyTranscriptsModel(customer, context, demo_, this);
    auto* transcriptsTitle = new QHBoxLayout;
    transcriptsTitle->setContentsMargins(0, 0, 16, 0);
    transcriptsTitle->addWidget(new BriselSectionHeader(localized("Transkripte"), QStringLiteral("doc.text"), page));
    transcriptsTitle->addStretch(1);
    auto* transcriptCount = new KitLabel(QString(), page);
    transcriptCount->setObjectName(QStringLiteral("transcriptCount"));
    transcriptCount->setFont(Theme::font(11));
    transcriptCount->setColorRole(Theme::Role::secondaryLabel);
    transcriptsTitle->addWidget(transcriptCount);
    column->addLayout(transcriptsTitle);
    auto* transcriptList = new ContentHeightListView(page);
    transcriptList->setObjectName(QStringLiteral("companyTranscriptList"));
    transcriptList->setItemDelegate(new CompanyTranscriptRowDelegate(transcriptList));
    transcriptList->setModel(transcripts);
    transcriptList->setCursor(Qt::PointingHandCursor);
    column->addWidget(transcriptList);
    // The row is turned into an id and the meeting looked up by it in the panel's own context, so
    // the app state receives the result of that lookup and not the model's pointer. A row without
    // a meeting does nothing.
    connect(transcriptList, &QListView::clicked, this, [this, transcripts](const QModelIndex& index) {
        if (Transcription* t = transcripts->transcriptionAt(index.row()))
            state_.setNavigateToTranscription(context_.find<Transcription>(t->id()));
    });
    transcriptsEmpty_ = emptyNote(localized("Keine Transkripte"), QStringLiteral("noTranscripts"), page);
    column->addWidget(transcriptsEmpty_);
    // No rows while reading gives a blank count and the reading note; no rows afterwards gives "0"
    // and "Keine Transkripte"; 12 rows after reading give "12" and no note.
    auto updateTranscripts = [this, transcripts, transcriptList, transcriptCount] {
        // While the meetings are read beside the window no count shows, and
        // the note says why the list is not there yet.
        const bool reading = transcripts->isReading();
        transcriptCount->setText(reading ? QString() : QString::number(transcripts->rowCount()));
        transcriptList->setVisible(transcripts->rowCount() > 0);
        transcriptsEmpty_->setText(reading ? localized("Transkripte werden gelesen …") : localized("Keine Transkripte"));
        transcriptsEmpty_->setVisible(transcripts->rowCount() == 0);
    };
    connect(transcripts, &QAbstractItemModel::modelReset, this, updateTranscripts);
    // The header counts meetings through the customer's relationship and not through the list
    // model, so it needs its own signal when waiting rows arrive.
    connect(&context, &ModelContext::waitingRowsRead, this, [this] { rebuildHeader(); });
    // The first fill is called by hand; the connection above reports only later resets.
    updateTranscripts();
    column->addSpacing(16);
    column->addStretch(1);
    // Comes after the page has its layout, as a scroll area expects of the widget it is given.
    scroll->setWidget(page);

    rebuildHeader();
    // The panel is the context of both the connection and the queued call, so a rebuild still
    // waiting when the panel is destroyed is dropped.
    if (customer)
        connect(customer, &PersistentModel::changed, this, [this] {
            // Rebuilt after the event that changed it, never inside an edit's own signal.
            QMetaObject::invokeMethod(this, [this] { rebuildHeader(); }, Qt::QueuedConnection);
        });
}

// Replaces the whole header instead of updating it, so single facts can appear and vanish. A
// customer that is gone or deleted leaves the last header standing.
void CustomerDetailPanel::rebuildHeader()
{
    Customer* c = customer_;
    if (!c || c->isDeleted())
        return;
    // Hidden at once, because deleteLater keeps the old header alive until the event loop runs,
    // and the slot would otherwise show both.
    if (header_) {
        header_->hide();
        header_->deleteLater();
    }
    header_ = new TintedBox(TintedBox::controlBackground(), 0, this);
    header_->setObjectName(QStringLiteral("customerHeader"));
    auto* column = new QVBoxLayout(header_);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto* nameRow = new QHBoxLayout;
    // In demo mode the name comes from the id and is a plain label, so the header neither shows
    // the stored name nor lets it be edited.
    if (demo_) {
        auto* name = new KitLabel(DemoModeService::companyName(c->id()), header_);
        name->setObjectName(QStringLiteral("customerName"));
        name->setFont(Theme::font(18, QFont::DemiBold));
        nameRow->addWidget(name);
    } else {
        auto* name = new BriselInlineTextEdit(c->name(), localized("Unternehmensname"), Theme::font(18, QFont::DemiBold),
            Theme::font(18, QFont::DemiBold), 14, false, {}, header_);
        name->setObjectName(QStringLiteral("customerNameEdit"));
        // Clearing the field does not rename: an empty text is dropped, as is one equal to the
        // current name. customer_ is checked again because it may have gone since the header was
        // built.
        connect(name, &BriselInlineTextEdit::textChanged, this, [this](const QString& v) {
            if (customer_ && !v.isEmpty() && v != customer_->name())
                customer_->rename(v);
        });
        nameRow->addWidget(name);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(12);
    // Shown at zero too, unlike the terms and the folder below, which are left out when there is
    // nothing to tell.
    facts->addWidget(fact(QStringLiteral("person.2"), L10n::participantCount(int(c->participants().size())),
        QStringLiteral("participantCountFact"), header_));
    // No number is given while the relationship is waiting or when it is unreadable, because a 0
    // there would claim that the company has no meetings. Waiting passes nullopt and true,
    // unreadable alone nullopt and false, seven loaded meetings 7 and false.
    const bool reading = c->isRelationshipWaiting(Customer::Transcriptions);
    facts->addWidget(fact(QStringLiteral("doc.text"), CustomerDirectoryRules::transcriptionsText(c->isRelationshipUnreadable(Customer::Transcriptions) || reading
                ? std::nullopt : std::optional<int>(int(c->transcriptions().size())), reading),
        QStringLiteral("transcriptCountFact"), header_));
    if (const qsizetype terms = c->customVocabulary().size(); terms > 0)
        facts->addWidget(fact(QStringLiteral("text.book.closed"), L10n::termCount(int(terms)), QStringLiteral("termCountFact"), header_));
    if (const std::optional<QUrl> folder = c->defaultExportFolder())
        facts->addWidget(fact(QStringLiteral("folder"), CustomerDirectoryRules::folderLabel(*folder),
            QStringLiteral("exportFolderFact"), header_));
    facts->addStretch(1);
    column->addLayout(facts);
    // The slot belongs to the page, so adding the header moves it from the panel to the page as
    // its parent.
    headerSlot_->addWidget(header_);
}
