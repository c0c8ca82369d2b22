/*
 * Shows one person: a header with the stored details and company links, and below it a tab bar
 * with the chosen tab. Edits in the header and the company windows write to participant_ and leave
 * the header as it is; the person's changed signal queues rebuildHeader() and feedPickers(), which
 * read the stored data afresh. Company events queue feedPickers() as well. showTab() replaces the
 * tab bar and the content together, while the tab choice lives in the user defaults and the
 * profile draft in profile_, so neither is lost with the widgets.
 */
#include "views/mainwindow/participants/ParticipantDetailPanel.h"

#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/EntityEvents.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/CompanySearchPickerModel.h"
#include "presentation/ParticipantProfileEditorModel.h"
#include "core/TextRules.h"
#include "services/companies/CompanyQuickCreateResolver.h"
#include "services/store/DatabaseService.h"
#include "services/store/DemoModeService.h"
#include "views/mainwindow/participants/ParticipantCompanyPopover.h"
#include "views/mainwindow/participants/ParticipantKeytermsTab.h"
#include "views/mainwindow/participants/ParticipantProfileTab.h"
#include "views/mainwindow/participants/ParticipantTranscriptionsTab.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/CompanySearchPicker.h"
#include "views/shared/KitPalette.h"
#include "views/shared/Color.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using ParticipantDirectoryRules::DetailTab;

namespace {
// The round avatar with the initials.
class Avatar : public QWidget {
public:
    Avatar(const QString& initials, QWidget* parent)
        : QWidget(parent)
        , initials_(initials)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Color::briselPrimary(this);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(primary, 0.1));
        p.drawEllipse(rect());
        p.setPen(primary);
        p.setFont(Theme::font(14, QFont::Medium));
        p.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QString initials_;
};

KitLabel* secondaryLabel(const QString& text, int size, QWidget* parent)
{
    auto* label = new KitLabel(text, parent);
    label->setFont(Theme::font(size));
    label->setColorRole(Theme::Role::secondaryLabel);
    return label;
}

// Fetches anew on each call, so a company added since the last one is included. The pointers carry
// no ownership; the name order carries over to the chips in the header.
QList<Customer*> allCustomers(ModelContext& context)
{
    QList<Customer*> out;
    for (const auto& c : context.fetch<Customer>({}, [](const Customer& a, const Customer& b) {
             return TextRules::localizedStandardCompare(a.name(), b.name()) < 0;
         }))
        out.append(c.get());
    return out;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}
}

ParticipantDetailPanel::ParticipantDetailPanel(StoredParticipant* participant, AppState& state, ModelContext& context,
    std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , participant_(participant)
    , state_(state)
    , context_(context)
    , onDelete_(std::move(onDelete))
    , demo_(state.isDemoMode())
{
    setObjectName(QStringLiteral("participantDetailPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    headerSlot_ = new QVBoxLayout;
    headerSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(headerSlot_);
    layout->addWidget(divider(this));

    auto* tabs = new TintedBox(TintedBox::controlBackground(), 0, this);
    tabBar_ = new QHBoxLayout(tabs);
    tabBar_->setContentsMargins(0, 0, 0, 0);
    tabBar_->setSpacing(0);
    layout->addWidget(tabs);
    layout->addWidget(divider(this));
    tabSlot_ = new QVBoxLayout;
    tabSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tabSlot_, 1);

    // Owned by the panel and only lent to ParticipantProfileTab, so an unsaved draft outlives the
    // tab's widgets when showTab() replaces them, and can still be saved on quit with another tab
    // showing.
    profile_ = new ParticipantProfileEditorModel([] { return DatabaseService::shared().save(); }, this);
    profile_->setParticipant(participant);
    // The quit cannot ask (a signal's quit has nobody to answer): a draft the
    // user typed is kept as the profile, unless the stored profile changed
    // meanwhile, which only a question may overwrite.
    connect(&state_, &AppState::quitDecided, profile_, [this] {
        if (profile_->hasUnsavedEdit() && !profile_->storedChangedSinceLoad())
            profile_->saveProfile();
    });

    rebuildHeader();
    // Covers changes made elsewhere as well as those made through this panel. The pickers follow
    // too, because an open company window shows the same links as the header.
    connect(participant, &PersistentModel::changed, this, [this] {
        // Rebuilt after the event that changed it, never inside an edit's own signal.
        QMetaObject::invokeMethod(this, [this] {
            rebuildHeader();
            feedPickers();
        }, Qt::QueuedConnection);
    });
    // A company created or renamed meanwhile reaches an open picker.
    for (auto signal : {&EntityEvents::inserted, &EntityEvents::removed, &EntityEvents::objectChanged})
        connect(&context_.events<Customer>(), signal, this, [this] {
            QMetaObject::invokeMethod(this, [this] { feedPickers(); }, Qt::QueuedConnection);
        });
    // The meetings read beside the window fill the tab in once they are read.
    connect(&context_, &ModelContext::waitingRowsRead, this, [this] {
        // Only this tab is built from the fetched meetings, so another tab keeps its widgets.
        if (selectedTab() == DetailTab::transcriptions)
            showTab(DetailTab::transcriptions);
    });
    showTab(selectedTab());
}

// The choice is kept for the application and not for the person, so a panel for somebody else
// opens on the same tab. With nothing stored the text is "Profil"; a text that names no tab gives
// the profile tab through value_or.
DetailTab ParticipantDetailPanel::selectedTab()
{
    const QString raw = UserDefaults::standard().stringOr(SettingsKeys::participantDetailTab, QStringLiteral("Profil"));
    return ParticipantDirectoryRules::detailTab(raw).value_or(DetailTab::profile);
}

void ParticipantDetailPanel::setSelectedTab(DetailTab tab)
{
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, ParticipantDirectoryRules::rawValue(tab));
}

// Builds the whole header again from the stored person instead of updating single widgets, so no
// handler has to know which widgets show the field it changed. With no person left the old header
// stays.
void ParticipantDetailPanel::rebuildHeader()
{
    StoredParticipant* p = participant_;
    if (!p)
        return;
    if (header_) {
        // Hidden at once so the layout gives it no room beside the new header; deleted only later,
        // since a widget in it may still have calls on the stack.
        header_->hide();
        header_->deleteLater();
    }
    header_ = new TintedBox(TintedBox::controlBackground(), 0, this);
    header_->setObjectName(QStringLiteral("participantHeader"));
    auto* column = new QVBoxLayout(header_);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    // Identity row.
    auto* identity = new QHBoxLayout;
    identity->setSpacing(12);
    identity->addWidget(new Avatar(demo_ ? DemoModeService::initials(p->id()) : p->initials(), header_));
    // Demo mode gets a plain label: an inline edit would offer the demo name as its text and could
    // write it into the stored person.
    if (demo_) {
        auto* name = new KitLabel(DemoModeService::personName(p->id()), header_);
        name->setObjectName(QStringLiteral("participantName"));
        name->setFont(Theme::font(18, QFont::DemiBold));
        identity->addWidget(name);
    } else {
        auto* name = new BriselInlineTextEdit(p->name(), localized("Name"), Theme::font(18, QFont::DemiBold),
            Theme::font(18, QFont::DemiBold), 14, false, {}, header_);
        name->setObjectName(QStringLiteral("participantNameEdit"));
        connect(name, &BriselInlineTextEdit::textChanged, this, [this](const QString& v) {
            // An emptied field is ignored and the old name stays. An equal text is dropped too, so
            // it causes no change and no new header.
            if (!participant_ || v.isEmpty() || v == participant_->name())
                return;
            participant_->rename(v);
        });
        identity->addWidget(name);
    }
    identity->addStretch(1);

    auto* badge = new QPushButton(header_);
    badge->setObjectName(QStringLiteral("superuserBadge"));
    badge->setFlat(true);
    badge->setCursor(Qt::PointingHandCursor);
    badge->setToolTip(localized("Superuser erscheinen immer in der Sprecher-Zuordnung"));
    {
        auto* box = new TintedBox(p->isSuperuser() ? TintedBox::tinted(Color::briselAccent(), 0.25)
                                                   : [](const QPalette& pal) {
                                                         return Theme::withOpacity(
                                                             Theme::color(Theme::Role::separator, pal), 0.3);
                                                     },
            10, badge);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        const Theme::Role role = p->isSuperuser() ? Theme::Role::label : Theme::Role::secondaryLabel;
        auto* star = new SymbolView(p->isSuperuser() ? QStringLiteral("star.fill") : QStringLiteral("star"), 10, box);
        star->setColorRole(role);
        row->addWidget(star);
        auto* text = new KitLabel(localized("Superuser"), box);
        text->setFont(Theme::font(10, QFont::Medium));
        text->setColorRole(role);
        row->addWidget(text);
        // The box covers the button, so without this it would take the clicks meant for the
        // button.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        badgeLayout->addWidget(box);
        // A QPushButton measures its text and icon, not a layout inside it; with neither set it
        // would come out too small for the box.
        badge->setMinimumSize(box->sizeHint());
        badge->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    }
    connect(badge, &QPushButton::clicked, this, [this] {
        if (participant_)
            participant_->setIsSuperuser(!participant_->isSuperuser());
    });
    identity->addWidget(badge);

    auto* trash = new SymbolButton(QStringLiteral("trash"), 13, [](const QPalette&) { return Color::briselError(); }, header_);
    trash->setObjectName(QStringLiteral("deleteParticipantButton"));
    trash->setToolTip(localized("Teilnehmer löschen"));
    connect(trash, &SymbolButton::clicked, this, [this] {
        // The panel does not delete the person itself; that is up to the callback. An empty
        // std::function would throw when called, hence the test.
        if (onDelete_)
            onDelete_();
    });
    identity->addWidget(trash);
    column->addLayout(identity);

    // Contact row.
    auto* contact = new QHBoxLayout;
    contact->setSpacing(10);
    if (!demo_) {
        auto* role = new BriselInlineTextEdit(p->role().value_or(QString()), localized("Rolle hinzufügen"),
            Theme::font(11), Theme::font(11), 12, true, {}, header_);
        role->setObjectName(QStringLiteral("roleEdit"));
        connect(role, &BriselInlineTextEdit::textChanged, this, [this](const QString& v) {
            // A missing role is compared as empty text, so an untouched empty field writes
            // nothing. Clearing "Manager" stores nullopt, not an empty string. The e-mail below
            // follows the same rule.
            if (participant_ && v != participant_->role().value_or(QString()))
                participant_->setRole(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
        });
        contact->addWidget(role);
        contact->addWidget(secondaryLabel(QStringLiteral("·"), 11, header_));
        auto* email = new BriselInlineTextEdit(p->email().value_or(QString()), localized("Email hinzufügen"),
            Theme::font(11), Theme::font(11), 12, true, {}, header_);
        email->setObjectName(QStringLiteral("emailEdit"));
        connect(email, &BriselInlineTextEdit::textChanged, this, [this](const QString& v) {
            if (participant_ && v != participant_->email().value_or(QString()))
                participant_->setEmail(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
        });
        contact->addWidget(email);
    }
    contact->addStretch(1);
    auto* used = secondaryLabel(L10n::usedCount(int(p->usageCount())), 11, header_);
    used->setObjectName(QStringLiteral("usageCount"));
    contact->addWidget(used);
    column->addLayout(contact);

    // Main company row.
    auto* main = new QHBoxLayout;
    main->setSpacing(6);
    auto* building = new SymbolView(QStringLiteral("building.2"), 11, header_);
    building->setColorRole(Theme::Role::secondaryLabel);
    main->addWidget(building);
    const Customer* company = p->customer();
    const QString companyName = !company ? localized("Kein Hauptkunde")
        : demo_                         ? DemoModeService::companyName(company->id())
                                        : company->name();
    if (demo_) {
        main->addWidget(secondaryLabel(companyName, 11, header_));
    } else {
        auto* button = new QPushButton(header_);
        button->setObjectName(QStringLiteral("mainCompanyButton"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* label = new KitLabel(companyName, button);
        label->setFont(Theme::font(11));
        label->setColorRole(company ? Theme::Role::label : Theme::Role::secondaryLabel);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
        auto* chevron = new SymbolView(QStringLiteral("chevron.down"), 8, button);
        chevron->setColorRole(Theme::Role::secondaryLabel);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
        // As with the badge, the button would not count the label and the chevron in its own size.
        button->setMinimumSize(row->sizeHint());
        connect(button, &QPushButton::clicked, this, [this, button] { openMainCompanyPicker(button); });
        main->addWidget(button);
    }
    main->addStretch(1);
    column->addLayout(main);

    // Further companies.
    auto* further = new QHBoxLayout;
    further->setSpacing(6);
    further->addWidget(secondaryLabel(localized("Weitere:"), 11, header_), 0, Qt::AlignTop);
    auto* chipsBox = new QWidget(header_);
    auto* flow = new FlowLayout(4, chipsBox);
    const QList<QUuid> ids = p->additionalCustomerIDs();
    // Going through the companies and not the ids puts the chips in name order and passes over ids
    // whose company is gone: companies Alfa, Beta and Gamma with ids for Gamma, Alfa and a deleted
    // one give the chips Alfa, Gamma.
    for (Customer* c : allCustomers(context_)) {
        if (!ids.contains(c->id()))
            continue;
        auto* chip = new TintedBox(
            [](const QPalette& pal) { return Theme::withOpacity(Theme::color(Theme::Role::separator, pal), 0.3); }, 4,
            chipsBox);
        chip->setObjectName(QStringLiteral("furtherCompanyChip"));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(6, 2, 6, 2);
        chipRow->setSpacing(3);
        auto* name = new KitLabel(demo_ ? DemoModeService::companyName(c->id()) : c->name(), chip);
        name->setFont(Theme::font(10));
        chipRow->addWidget(name);
        auto* remove = new SymbolButton(QStringLiteral("xmark"), 8,
            [](const QPalette& pal) { return Theme::color(Theme::Role::secondaryLabel, pal); }, chip);
        // The id is captured and not the Customer pointer, so the click does not depend on the
        // company object still being there.
        const QUuid id = c->id();
        connect(remove, &SymbolButton::clicked, this, [this, id] {
            if (participant_)
                participant_->removeFromCustomer(id);
        });
        chipRow->addWidget(remove);
        flow->addWidget(chip);
    }
    if (!demo_) {
        auto* add = new SymbolButton(QStringLiteral("plus.circle"), 11, [](const QPalette& pal) { return Color::briselPrimary(pal); }, chipsBox);
        add->setObjectName(QStringLiteral("addFurtherCompanyButton"));
        connect(add, &SymbolButton::clicked, this, [this, add] { openFurtherCompaniesPicker(add); });
        flow->addWidget(add);
    }
    further->addWidget(chipsBox, 1);
    column->addLayout(further);

    headerSlot_->addWidget(header_);
}

// Leaves out the main company, so it is not offered as a further one too. With no main company, or
// no person, all companies are offered.
QList<Customer*> ParticipantDetailPanel::customersForFurtherPicker() const
{
    const Customer* main = participant_ ? participant_->customer() : nullptr;
    QList<Customer*> out;
    for (Customer* c : allCustomers(context_))
        if (!main || main->id() != c->id())
            out.append(c);
    return out;
}

// Shared by both company windows. apply receives the edited selection, create the name from a
// request for a new company, and slot is the member that tracks the window. The caller still has
// to fill the window with feedPickers() and then present it.
ParticipantCompanyPopover* ParticipantDetailPanel::newCompanyPopover(const QString& title, const QString& name,
    QPointer<ParticipantCompanyPopover>& slot, void (ParticipantDetailPanel::*apply)(const QSet<QUuid>&),
    void (ParticipantDetailPanel::*create)(const QString&))
{
    // The old window is deleted later through WA_DeleteOnClose. By then slot points to the new
    // one, so that deletion does not set it to null.
    if (slot)
        slot->close();
    auto* popover = new ParticipantCompanyPopover(title, this);
    popover->setObjectName(name);
    CompanySearchPickerModel& model = popover->picker().model();
    connect(&model, &CompanySearchPickerModel::selectedIDsEdited, this, apply);
    connect(&model, &CompanySearchPickerModel::createCompanyRequested, this, create);
    slot = popover;
    return popover;
}

void ParticipantDetailPanel::openMainCompanyPicker(QWidget* anchor)
{
    if (!participant_)
        return;
    ParticipantCompanyPopover* popover = newCompanyPopover(localized("Hauptfirma"), QStringLiteral("mainCompanyPopover"),
        mainPopover_, &ParticipantDetailPanel::applyMainSelection, &ParticipantDetailPanel::createMainCompany);
    // feedPickers() finds this button by its object name, to show it while there is a main
    // company, so the two names have to stay the same.
    QPushButton* none = popover->addFooterButton(localized("Kein Hauptkunde"), QStringLiteral("noMainCompanyButton"));
    connect(none, &QPushButton::clicked, this, [this] {
        if (participant_)
            participant_->setCustomer(nullptr);
        if (mainPopover_)
            mainPopover_->close();
    });
    // Filled before present(), which measures the height from the content.
    feedPickers();
    popover->present(anchor);
}

void ParticipantDetailPanel::openFurtherCompaniesPicker(QWidget* anchor)
{
    if (!participant_)
        return;
    ParticipantCompanyPopover* popover = newCompanyPopover(localized("Weitere Firmen"), QStringLiteral("furtherCompaniesPopover"),
        furtherPopover_, &ParticipantDetailPanel::applyFurtherSelection, &ParticipantDetailPanel::createFurtherCompany);
    feedPickers();
    popover->present(anchor);
}

// Brings whichever company window is open in line with the store: on opening, after a change of
// the person and after company events. Once a window is deleted its QPointer is null and that part
// is skipped.
void ParticipantDetailPanel::feedPickers()
{
    StoredParticipant* p = participant_;
    if (!p)
        return;
    if (mainPopover_) {
        const QList<Customer*> all = allCustomers(context_);
        const Customer* main = p->customer();
        CompanySearchPickerModel& model = mainPopover_->picker().model();
        model.setCustomers(all);
        // At most one id, since a person has one main company; applyMainSelection() tells a new
        // pick from it by comparing with the current one.
        model.setSelectedIDs(main ? QSet<QUuid> {main->id()} : QSet<QUuid>());
        mainPopover_->findChild<QPushButton*>(QStringLiteral("noMainCompanyButton"))->setVisible(main != nullptr);
        // Counts all companies, while the other window counts only its candidates: if the sole
        // company is the main one, the hint shows there and not here.
        mainPopover_->setNothingToChoose(all.isEmpty());
    }
    if (furtherPopover_) {
        const QList<Customer*> candidates = customersForFurtherPicker();
        const QList<QUuid> linked = p->additionalCustomerIDs();
        CompanySearchPickerModel& model = furtherPopover_->picker().model();
        model.setCustomers(candidates);
        // Ids of companies that are gone stay in the set, so they never count as removed.
        model.setSelectedIDs(QSet<QUuid>(linked.cbegin(), linked.cend()));
        furtherPopover_->setNothingToChoose(candidates.isEmpty());
    }
}

// The set can hold the current main company next to the picked one. With Alfa as main and {Alfa,
// Beta} coming in, Alfa is skipped and Beta takes its place. {Alfa} alone changes nothing, as the
// loop finds no new id and the set is not empty.
void ParticipantDetailPanel::applyMainSelection(const QSet<QUuid>& ids)
{
    StoredParticipant* p = participant_;
    if (!p)
        return;
    const Customer* current = p->customer();
    for (const QUuid& id : ids) {
        if (current && id == current->id())
            continue;
        // A picked company becomes the main company and the window closes.
        p->setCustomer(context_.find<Customer>(id).get());
        if (mainPopover_)
            mainPopover_->close();
        return;
    }
    // The main company's chip removed: none, and the window stays.
    if (ids.isEmpty())
        p->setCustomer(nullptr);
}

// Turns the edited set into single additions and removals. With Alfa and Beta stored and {Beta,
// Gamma} coming in, ids - before is {Gamma}, which is added, and before - ids is {Alfa}, which is
// removed; Beta is not touched.
void ParticipantDetailPanel::applyFurtherSelection(const QSet<QUuid>& ids)
{
    StoredParticipant* p = participant_;
    if (!p)
        return;
    const QList<QUuid> stored = p->additionalCustomerIDs();
    const QSet<QUuid> before(stored.cbegin(), stored.cend());
    for (const QUuid& id : ids - before)
        if (auto c = context_.find<Customer>(id))
            p->addToCustomer(c.get());
    for (const QUuid& id : before - ids)
        p->removeFromCustomer(id);
}

void ParticipantDetailPanel::createMainCompany(const QString& name)
{
    // The resolver gets the present companies along with the name. A null result leaves the person
    // and the window as they are.
    Customer* company = CompanyQuickCreateResolver::aufloesenOderAnlegen(name, allCustomers(context_));
    if (!company || !participant_)
        return;
    participant_->setCustomer(company);
    if (mainPopover_)
        mainPopover_->close();
}

void ParticipantDetailPanel::createFurtherCompany(const QString& name)
{
    Customer* company = CompanyQuickCreateResolver::aufloesenOderAnlegen(name, allCustomers(context_));
    if (!company || !participant_)
        return;
    // The company returned for the name can be the main one; it is then not linked a second time.
    // The window stays open, unlike in createMainCompany(), so more companies can be added.
    const Customer* main = participant_->customer();
    if (main && main->id() == company->id())
        return;
    participant_->addToCustomer(company);
}

// Draws the bar for the given tab and replaces the content. It does not store the choice: the
// click handler does that first, so a later refresh through selectedTab() brings up the same tab.
void ParticipantDetailPanel::showTab(DetailTab tab)
{
    // Tab bar.
    KitLayout::clearLater(tabBar_);
    for (DetailTab t : ParticipantDirectoryRules::allDetailTabs()) {
        const bool chosen = t == tab;
        // The raw value is the text to translate, part of the object name and, in
        // setSelectedTab(), the stored setting. Changing one can make an already stored choice
        // unknown, and selectedTab() then falls back to the profile tab.
        auto* button = new QPushButton(localized(ParticipantDirectoryRules::rawValue(t)), tabBar_->parentWidget());
        button->setObjectName(QStringLiteral("detailTab-") + ParticipantDirectoryRules::rawValue(t));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(Theme::font(12, chosen ? QFont::DemiBold : QFont::Normal));
        KitPalette::follow(*button, [this, button, chosen] {
            const QColor color = chosen ? Color::briselPrimary(this) : Theme::color(Theme::Role::secondaryLabel, palette());
            // The tabs not chosen get a transparent border of the same 2px, so their text keeps
            // the same height as the chosen one's.
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 8px 0;"
                                                 " color: %1; border-bottom: 2px solid %2; }")
                    .arg(color.name(QColor::HexArgb), chosen ? color.name(QColor::HexArgb) : QStringLiteral("transparent")));
        });
        button->setProperty("chosen", chosen);
        connect(button, &QPushButton::clicked, this, [this, t] {
            setSelectedTab(t);
            // Queued, because showTab() clears the bar that holds the button whose click is being
            // handled.
            QMetaObject::invokeMethod(this, [this, t] { showTab(t); }, Qt::QueuedConnection);
        });
        tabBar_->addWidget(button, 1);
    }

    if (tabContent_) {
        // Hidden first, so old and new content do not share the slot until the deletion runs.
        tabContent_->hide();
        tabContent_->deleteLater();
    }
    switch (tab) {
    case DetailTab::profile: tabContent_ = new ParticipantProfileTab(*profile_, this); break;
    case DetailTab::keyterms: tabContent_ = new ParticipantKeytermsTab(participant_, this); break;
    case DetailTab::transcriptions: {
        // The fetch sorts the newest meeting first. The count is decided in order: meetings still
        // waiting to be read give reading, even if a read was incomplete; otherwise an incomplete
        // read gives unread, and whole is left for the rest. When the waiting rows are read, the
        // constructor's handler calls showTab() again and the count is decided anew.
        std::vector<Transcription*> all;
        for (const auto& t : context_.fetch<Transcription>({}, [](const Transcription& a, const Transcription& b) {
                 return a.meetingDate() > b.meetingDate();
             }))
            all.push_back(t.get());
        // Before the meetings are read, or after a read that failed part-way,
        // the list holds fewer than the file: it is not counted as if whole.
        const auto count = context_.readsBesideWindow() && context_.waitsToRead(Transcription::entityDescription().index)
            ? ParticipantTranscriptionsTab::Count::reading
            : context_.container().incompleteRead() ? ParticipantTranscriptionsTab::Count::unread
                                                    : ParticipantTranscriptionsTab::Count::whole;
        // The callback looks the meeting up again by id, so the state gets the object the context
        // holds when it is called, not the pointer from this fetch.
        tabContent_ = new ParticipantTranscriptionsTab(ParticipantDirectoryRules::assignedTranscriptions(*participant_, all), count,
            state_.isDemoMode(),
            [this](Transcription* t) { state_.setNavigateToTranscription(context_.find<Transcription>(t->id())); }, this);
        break;
    }
    }
    tabSlot_->addWidget(tabContent_);
}
