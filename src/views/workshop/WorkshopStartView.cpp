#include "views/workshop/WorkshopStartView.h"

#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "presentation/workshop/CustomerToggleListModel.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/MP3ConverterService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/FileDialogs.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"
#include "views/recorder/RecorderDivider.h"
#include "views/trimmer/AudioTrimmerWindow.h"
#include "views/workshop/WorkshopCompanyRowDelegate.h"
#include "views/workshop/WorkshopModeCard.h"
#include "views/workshop/WorkshopPanel.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

using Mode = WorkshopStartViewModel::WorkshopMode;

namespace {
constexpr int kFieldWidth = 360;
constexpr int kHitRowHeight = 26;
constexpr int kCompanyListHeight = 200;

QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

using KitLayout::row;

// One hit of the main-speaker search: a person symbol and the stored name.
class HitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, kHitRowHeight); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect.adjusted(10, 0, -10, 0);
        p->save();
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, Theme::withOpacity(Color::briselPrimary(option.palette), 0.08));
        SymbolIcon::paint(p, QRectF(r.left(), r.center().y() - 5.5, 11, 11), QStringLiteral("person.fill"),
            Theme::color(Theme::Role::secondaryLabel, option.palette));
        const QFont font = Theme::font(12);
        p->setFont(font);
        p->setPen(Theme::color(Theme::Role::label, option.palette));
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
    text->setTextFormat(Qt::PlainText);
    text->setFont(Theme::font(12, QFont::Medium));
    text->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    l->addWidget(text);
    auto* x = new SymbolButton(QStringLiteral("xmark.circle"), 11, [](const QPalette& p) { return Color::briselPrimary(p); });
    x->setObjectName(QStringLiteral("chipRemoveButton"));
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
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }
};

// A frame that paints the rounded outline around its one child.
class ListFrame : public QWidget {
public:
    explicit ListFrame(QWidget* child)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(2, 3, 2, 3);
        l->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
        p.setPen(QPen(Theme::color(Theme::Role::separator, palette()), 1));
        p.drawPath(path);
    }
};
}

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
    columns_ = new QBoxLayout(QBoxLayout::TopToBottom, content);
    columns_->setContentsMargins(24, 24, 24, 24);
    columns_->setSpacing(24);
    // What the Workshop is and which mode, beside what it is started with
    // where the window is wide enough; one column under the other elsewhere.
    auto* about = new QWidget();
    about->setObjectName(QStringLiteral("workshopAbout"));
    auto* aboutItems = column(about, 24);
    aboutItems->addWidget(buildModeSection());
    aboutItems->addWidget(buildIntroSection());
    aboutItems->addWidget(buildHintBox());
    aboutItems->addStretch(1);
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("workshopForm"));
    auto* items = column(form, 24);
    divider_ = new RecorderDivider();
    items->addWidget(divider_);
    items->addWidget(buildFileSection());
    items->addWidget(buildMetaSection());
    items->addWidget(buildMainSpeakerSection());
    items->addWidget(buildCompaniesSection());
    items->addWidget(buildLanguageSection());
    items->addWidget(buildStartSection());
    items->addStretch(1);
    columns_->addWidget(about, 0);
    columns_->addWidget(form, 1);
    auto* holder = new QWidget();
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(content, 1);
    holderLayout->addStretch(0);
    scrollViewport_ = scroll->viewport();
    scrollViewport_->installEventFilter(this);
    applyColumns(0);
    scroll->setWidget(holder);
    outer->addWidget(scroll);

    connect(model_, &WorkshopStartViewModel::changed, this, &WorkshopStartView::sync);
    sync();
}

WorkshopStartView::~WorkshopStartView() = default;

void WorkshopStartView::applyColumns(int availableWidth)
{
    const bool wide = availableWidth >= kTwoColumnsFrom;
    columns_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns_->setSpacing(wide ? 48 : 24);
    columns_->setStretch(0, wide ? 1 : 0);
    divider_->setVisible(!wide);
    content_->setMaximumWidth(wide ? 2 * kColumnWidth + 48 + 48 : kColumnWidth + 48);
}

bool WorkshopStartView::eventFilter(QObject* watched, QEvent* event)
{
    // The visible width decides, not the content's own minimum.
    if (watched == scrollViewport_ && event->type() == QEvent::Resize)
        applyColumns(scrollViewport_->width());
    return QWidget::eventFilter(watched, event);
}

QWidget* WorkshopStartView::buildModeSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("modusSektion"));
    auto* l = column(section, 8);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("rectangle.on.rectangle"), localized("Modus wählen")));
    auto* cards = row(8);
    keynoteCard_ = new WorkshopModeCard(QStringLiteral("person.crop.circle"), localized("Keynote / Vortrag"), localized("Ein Hauptsprecher + Publikum"));
    keynoteCard_->setObjectName(QStringLiteral("keynoteCard"));
    openCard_ = new WorkshopModeCard(QStringLiteral("person.3"), localized("Offener Workshop"), localized("Sprecher automatisch erkennen"));
    openCard_->setObjectName(QStringLiteral("openCard"));
    connect(keynoteCard_, &QAbstractButton::clicked, this, [this] { model_->setMode(Mode::keynote); });
    connect(openCard_, &QAbstractButton::clicked, this, [this] { model_->setMode(Mode::open); });
    cards->addWidget(keynoteCard_, 1, Qt::AlignTop);
    cards->addWidget(openCard_, 1, Qt::AlignTop);
    auto* cardBox = new QWidget();
    cardBox->setMaximumWidth(600);
    cardBox->setLayout(cards);
    l->addWidget(cardBox);
    return section;
}

QWidget* WorkshopStartView::buildIntroSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("introSektion"));
    auto* l = column(section, 8);
    auto* heading = row(10);
    auto* icon = new SymbolView(QStringLiteral("person.wave.2"), 18);
    icon->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    heading->addWidget(icon, 0, Qt::AlignVCenter);
    heading->addWidget(KitLabel::withFont(localized("Workshop transkribieren"), 17, QFont::Bold), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    l->addLayout(heading);
    introText_ = KitLabel::withFont(QString(), 13, QFont::Normal, true);
    introText_->setObjectName(QStringLiteral("introText"));
    introText_->setWordWrap(true);
    l->addWidget(introText_);
    return section;
}

QWidget* WorkshopStartView::buildHintBox()
{
    auto* box = new WorkshopPanel(0.06, 0.15, 1, 8);
    box->setObjectName(QStringLiteral("hintBox"));
    box->setMaximumWidth(600);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(10);
    auto* icon = new SymbolView(QStringLiteral("info.circle"), 14);
    icon->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    l->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    hintTitle_ = KitLabel::withFont(QString(), 13, QFont::DemiBold);
    hintTitle_->setObjectName(QStringLiteral("hintTitle"));
    hintTitle_->setWordWrap(true);
    hintBody_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    hintBody_->setObjectName(QStringLiteral("hintBody"));
    hintBody_->setWordWrap(true);
    texts->addWidget(hintTitle_);
    texts->addWidget(hintBody_);
    l->addLayout(texts, 1);
    return box;
}

QWidget* WorkshopStartView::buildFileSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("dateiSektion"));
    auto* l = column(section, 8);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("doc.badge.plus"), localized("Audio importieren")));

    chooseFileRow_ = new QWidget();
    auto* choose = row(0);
    chooseFileRow_->setLayout(choose);
    auto* chooseButton = new BriselButton(localized("Datei wählen"), QStringLiteral("doc.badge.plus"), BriselButton::ButtonStyle::secondary,
        false, [this] { showImporter(); });
    chooseButton->setObjectName(QStringLiteral("chooseFileButton"));
    choose->addWidget(chooseButton);
    choose->addStretch(1);
    l->addWidget(chooseFileRow_);

    pickedFileRow_ = new QWidget();
    pickedFileRow_->setObjectName(QStringLiteral("pickedFileRow"));
    // Wider than the file row of the original layout: our buttons are wider, and
    // the file's name should not be the part that gives way.
    pickedFileRow_->setMaximumWidth(600);
    auto* picked = row(8);
    pickedFileRow_->setLayout(picked);
    auto* wave = new SymbolView(QStringLiteral("waveform"), 14);
    wave->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    picked->addWidget(wave);
    fileName_ = KitLabel::withFont(QString(), 13, QFont::Medium);
    fileName_->setObjectName(QStringLiteral("pickedFileName"));
    fileName_->setTextFormat(Qt::PlainText);
    fileName_->setElideMode(Qt::ElideMiddle);
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    picked->addWidget(fileName_, 1);
    auto* trim = new BriselButton(localized("Vorher kürzen"), QStringLiteral("scissors"), BriselButton::ButtonStyle::secondary, false,
        [this] { openTrimmer(); });
    trim->setObjectName(QStringLiteral("trimFirstButton"));
    picked->addWidget(trim);
    auto* other = new BriselButton(localized("Andere Datei wählen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { showImporter(); });
    other->setObjectName(QStringLiteral("otherFileButton"));
    picked->addWidget(other);
    l->addWidget(pickedFileRow_);

    // What the upload will be billed for, before the start: the length that
    // decodes and its estimated cost.
    fileDetails_ = KitLabel::withFont(QString(), 12, QFont::Normal, true);
    fileDetails_->setObjectName(QStringLiteral("pickedFileDetails"));
    fileCost_ = KitLabel::withFont(QString(), 12, QFont::Medium);
    fileCost_->setObjectName(QStringLiteral("pickedFileCost"));
    auto* facts = row(12);
    facts->setContentsMargins(22, 0, 0, 0);
    facts->addWidget(fileDetails_);
    facts->addWidget(fileCost_);
    facts->addStretch(1);
    l->addLayout(facts);
    checking_ = KitLabel::withFont(localized("Datei wird geprüft …"), 12, QFont::Normal, true);
    checking_->setObjectName(QStringLiteral("fileCheckRunning"));
    l->addWidget(checking_);
    return section;
}

QWidget* WorkshopStartView::buildMetaSection()
{
    auto* section = new QWidget();
    section->setObjectName(QStringLiteral("metaSektion"));
    auto* l = column(section, 8);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("textformat"), localized("Titel")));
    titleField_ = new QLineEdit();
    titleField_->setObjectName(QStringLiteral("titleField"));
    titleField_->setPlaceholderText(localized("Titel"));
    titleField_->setMaximumWidth(kFieldWidth);
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setTitleText(t); });
    l->addWidget(titleField_);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("calendar"), localized("Datum")));
    dateField_ = new QDateEdit();
    dateField_->setObjectName(QStringLiteral("dateField"));
    QString format = LocalizationService::shared().locale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    dateField_->setDisplayFormat(format);
    dateField_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    dateField_->setMaximumWidth(kFieldWidth);
    connect(dateField_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        QDateTime when = model_->meetingDate();
        when.setDate(d);
        model_->setMeetingDate(when);
    });
    l->addWidget(dateField_, 0, Qt::AlignLeft);
    return section;
}

QWidget* WorkshopStartView::buildMainSpeakerSection()
{
    mainSpeakerSection_ = new QWidget();
    mainSpeakerSection_->setObjectName(QStringLiteral("hauptsprecherSektion"));
    auto* l = column(mainSpeakerSection_, 8);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("person.crop.circle"), localized("Hauptsprecher benennen")));
    mainSpeakerField_ = new QLineEdit();
    mainSpeakerField_->setObjectName(QStringLiteral("mainSpeakerField"));
    mainSpeakerField_->setPlaceholderText(localized("Name des Hauptsprechers"));
    mainSpeakerField_->setMaximumWidth(kFieldWidth);
    connect(mainSpeakerField_, &QLineEdit::textEdited, this, [this](const QString& t) { model_->setMainSpeakerName(t); });
    l->addWidget(mainSpeakerField_);

    hits_ = new QStandardItemModel(this);
    auto* list = new PlainList();
    list->setObjectName(QStringLiteral("suchTreffer"));
    list->setModel(hits_);
    list->setItemDelegate(new HitDelegate(list));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hitList_ = list;
    connect(hitList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QUuid id = index.data(Qt::UserRole).toUuid();
        for (StoredParticipant* p : model_->searchMatches())
            if (p->id() == id) {
                model_->chooseHit(*p);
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
    auto* l = column(section, 8);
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
    connect(companyList_, &QListView::clicked, this, [this](const QModelIndex& index) { model_->toggleCustomer(companies_->idAt(index.row())); });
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
    auto* l = column(section, 8);
    l->addWidget(KitLayout::sectionHeading(QStringLiteral("globe"), localized("Sprache")));
    auto* picker = row(6);
    for (const auto& option : WorkshopStartViewModel::languageOptions()) {
        const QString value = QString::fromLatin1(option.value);
        auto* b = new BriselButton(localized(option.label), QString(), BriselButton::ButtonStyle::secondary, false,
            [this, value] { model_->setSelectedLanguage(value); });
        b->setObjectName(QStringLiteral("language-") + value);
        b->setAccessibleName(localized("Sprache"));
        b->setProperty("languageCode", value);
        languageButtons_ << b;
        picker->addWidget(b);
    }
    picker->addStretch(1);
    l->addLayout(picker);
    return section;
}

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

void WorkshopStartView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        model_->appear();
}

void WorkshopStartView::showImporter()
{
    auto* dialog = FileDialogs::make(this, localized("Audio importieren"), MP3ConverterService::defaultDirectory());
    dialog->setObjectName(QStringLiteral("workshopFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(AudioFileKinds::nameFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A cancel or an error reaches the model as an empty list: nothing changes.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) { model_->handleImportResult(files); });
    dialog->open();
}

void WorkshopStartView::openTrimmer()
{
    const auto url = model_->pickedURL();
    if (!url)
        return;
    const QPointer<WorkshopStartViewModel> model(model_);
    AudioTrimmerWindow::open(*url, false, [model](const QString& trimmed, double) {
        if (model)
            model->takeTrimmedFile(trimmed);
    });
}

void WorkshopStartView::sync()
{
    const WorkshopStartViewModel& m = *model_;
    const Mode mode = m.mode();
    const QString language = LocalizationService::shared().currentLanguage();
    keynoteCard_->setSelected(mode == Mode::keynote);
    openCard_->setSelected(mode == Mode::open);
    introText_->setText(WorkshopStartViewModel::introText(mode, language));
    hintTitle_->setText(WorkshopStartViewModel::hintTitle(mode, language));
    hintBody_->setText(WorkshopStartViewModel::hintBody(mode, language));

    chooseFileRow_->setVisible(!m.pickedURL());
    pickedFileRow_->setVisible(m.pickedURL().has_value());
    fileName_->setText(m.pickedURL() ? QFileInfo(*m.pickedURL()).fileName() : QString());
    fileDetails_->setText(m.fileDetailLine());
    fileCost_->setText(m.costLine());
    fileDetails_->setVisible(m.pickedURL().has_value());
    fileCost_->setVisible(m.pickedURL().has_value());
    checking_->setVisible(m.isChecking());
    if (titleField_->text() != m.titleText())
        titleField_->setText(m.titleText());
    {
        const QSignalBlocker block(dateField_);
        dateField_->setDate(m.meetingDate().date());
    }
    mainSpeakerSection_->setVisible(mode == Mode::keynote);
    if (mainSpeakerField_->text() != m.mainSpeakerName())
        mainSpeakerField_->setText(m.mainSpeakerName());
    syncHits();
    syncChips();
    companies_->setRows(m.customerList(), m.selectedCustomerIDs());
    // The list is as tall as its rows, up to its limit.
    int rowsHeight = 0;
    for (int i = 0; i < companies_->rowCount() && rowsHeight < kCompanyListHeight; ++i)
        rowsHeight += companyList_->sizeHintForRow(i);
    companyList_->parentWidget()->setFixedHeight(std::clamp(rowsHeight + 6, 40, kCompanyListHeight));
    for (BriselButton* b : std::as_const(languageButtons_)) {
        const bool chosen = b->property("languageCode").toString() == m.selectedLanguage();
        b->setButtonStyle(chosen ? BriselButton::ButtonStyle::primary : BriselButton::ButtonStyle::secondary);
    }
    startButton_->setEnabled(m.canStart());
    const auto reason = m.startWaitReason();
    startButton_->setToolTip(reason ? Theme::plainToolTip(*reason) : QString());
    startWaitReason_->setText(reason.value_or(QString()));
    startWaitReason_->setVisible(reason.has_value());
}

void WorkshopStartView::syncHits()
{
    const QList<StoredParticipant*> matches = model_->searchMatches();
    hits_->clear();
    for (StoredParticipant* p : matches) {
        auto* item = new QStandardItem(p->name());
        item->setData(p->id(), Qt::UserRole);
        item->setEditable(false);
        hits_->appendRow(item);
    }
    QWidget* frame = hitList_->parentWidget();
    frame->setVisible(!matches.isEmpty());
    frame->setFixedHeight(int(matches.size()) * kHitRowHeight + 6);
}

void WorkshopStartView::syncChips()
{
    const QList<Customer*> chosen = model_->selectedCustomers();
    QList<QUuid> ids;
    for (const Customer* c : chosen)
        ids << c->id();
    chipRow_->setVisible(!chosen.isEmpty());
    if (ids == chipIds_)
        return;
    chipIds_ = ids;
    while (chipLayout_->count() > 1) {
        QLayoutItem* item = chipLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int height = 0;
    for (int i = 0; i < chosen.size(); ++i) {
        const QUuid id = chosen.at(i)->id();
        QWidget* c = chip(chosen.at(i)->name(), [this, id] { model_->removeCustomer(id); });
        chipLayout_->insertWidget(i, c);
        height = std::max(height, c->sizeHint().height());
    }
    chipRow_->setFixedHeight(height);
}
