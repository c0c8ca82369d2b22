/*
 * Shows the library's filter and sort state in menu buttons and writes the user's choices back to
 * LibraryViewModel. A triggered choice only calls a setter on the model; the labels change when
 * the model's filtersChanged signal leads to updateLabels(), so a change made elsewhere takes the
 * same path. The filter and sort menus are rebuilt from the model each time they are about to
 * open, which keeps their check marks current. The entries of the add menu are fixed and only emit
 * signals for the owner to act on.
 */
#include "views/mainwindow/library/LibraryToolbar.h"

#include "core/TextRules.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/library/LibraryViewModel.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/Color.h"
#include "views/shared/KitPalette.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace {
// A flat button that opens its menu on a plain click. The menu starts empty and belongs to the
// button; callers reach it through menu() to fill it.
QToolButton* menuButton(const QString& objectName, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFont(Theme::font(12));
    // Hides the small arrow Qt draws for a button with a menu and gives it no width, leaving just
    // symbol and text.
    b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    b->setMenu(new QMenu(b));
    return b;
}

// The label of a menu button: its symbol, then a text when there is one, in
// the accent of a chosen filter or the plain label colour.
void setLabel(QToolButton* b, const QString& symbol, const QString& text, bool tinted)
{
    // The toolbar's palette, not the button's: a button under a style sheet
    // holds on to the palette it was polished with.
    const QPalette& around = b->parentWidget() ? b->parentWidget()->palette() : b->palette();
    const QColor c = tinted ? Color::briselPrimary(around) : Theme::color(Theme::Role::label, around);
    b->setIcon(SymbolIcon::icon(symbol, c));
    b->setText(text);
    // Without a text the button shrinks to its symbol, so an unset filter takes little room.
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // The text gets the same colour as the icon. The icon's colour is fixed when it is made, so a
    // new colour means calling this function again.
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, c);
    b->setPalette(p);
}

// A company's name as stored, literally: an "&" in it is no keyboard mark.
QString companyTitle(const Customer& company) { return ButtonTitle::plain(company.name()); }

// Adds a checkable entry. Entries sharing a group exclude each other, as a QActionGroup is
// exclusive by default; with a null group the entry is checked on its own.
QAction* choice(QMenu* menu, QActionGroup* group, const QString& title, bool checked)
{
    QAction* a = menu->addAction(title);
    a->setCheckable(true);
    a->setChecked(checked);
    if (group)
        group->addAction(a);
    return a;
}
}

LibraryToolbar::LibraryToolbar(LibraryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("libraryToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    add_ = menuButton(QStringLiteral("libraryAddMenu"), this);
    add_->setToolTip(localized("Neue Aufnahme oder Import"));
    QMenu* addMenu = add_->menu();
    connect(addMenu->addAction(SymbolIcon::icon(QStringLiteral("mic.fill")), localized("Neue Aufnahme")), &QAction::triggered, this,
        &LibraryToolbar::newRecordingRequested);
    addMenu->addSeparator();
    connect(addMenu->addAction(SymbolIcon::icon(QStringLiteral("doc.badge.plus")), localized("Audio importieren")), &QAction::triggered,
        this, &LibraryToolbar::importAudioRequested);
    connect(addMenu->addAction(SymbolIcon::icon(QStringLiteral("mic.badge.plus")), localized("Sprachmemo importieren")),
        &QAction::triggered, this, &LibraryToolbar::importVoiceMemoRequested);

    company_ = menuButton(QStringLiteral("libraryCompanyFilter"), this);
    status_ = menuButton(QStringLiteral("libraryStatusFilter"), this);
    status_->setToolTip(localized("Status"));
    sort_ = menuButton(QStringLiteral("librarySortMenu"), this);
    sort_->setToolTip(localized("Sortieren"));
    // Filling on aboutToShow means a menu reads companies, filters and sort order at the moment it
    // opens, so nothing has to refresh a closed one.
    connect(company_->menu(), &QMenu::aboutToShow, this, &LibraryToolbar::fillCompanyMenu);
    connect(status_->menu(), &QMenu::aboutToShow, this, &LibraryToolbar::fillStatusMenu);
    connect(sort_->menu(), &QMenu::aboutToShow, this, &LibraryToolbar::fillSortMenu);
    // The companies are asked for when their menu opens: a menu entry for
    // each of hundreds would be made before the library's first paint.
    fillStatusMenu();
    // The status and sort menus list fixed choices, so filling them early costs little, unlike the
    // companies.
    fillSortMenu();

    for (QToolButton* b : {add_, company_, status_, sort_})
        row->addWidget(b);
    connect(&model_, &LibraryViewModel::filtersChanged, this, &LibraryToolbar::updateLabels);
    // A renamed or deleted company shows in the label at once.
    connect(&model_.context().events<Customer>(), &EntityEvents::objectChanged, this, &LibraryToolbar::updateLabels);
    connect(&model_.context().events<Customer>(), &EntityEvents::removed, this, &LibraryToolbar::updateLabels);
    // Icons and text hold colours computed from the palette, so a new palette needs the labels
    // made again.
    KitPalette::follow(*this, [this] { updateLabels(); });
}

// Reads the whole state afresh from the model and keeps no copy, so any signal may call it, in any
// order.
void LibraryToolbar::updateLabels()
{
    setLabel(add_, QStringLiteral("plus"), {}, false);

    // The label follows the company found, not the id in the filter: when the lookup finds none,
    // the button shows the outline symbol without text or accent.
    std::shared_ptr<Customer> company;
    if (const auto id = model_.customerFilter())
        company = model_.context().find<Customer>(*id);
    setLabel(company_, company ? QStringLiteral("building.2.fill") : QStringLiteral("building.2"), company ? companyTitle(*company) : QString(),
        company != nullptr);

    // Any status but `all` counts as an active filter: filled symbol, the status as text, and the
    // accent colour.
    const bool statusActive = model_.statusFilter() != LibraryStatusFilter::all;
    setLabel(status_,
        statusActive ? QStringLiteral("line.3.horizontal.decrease.circle.fill") : QStringLiteral("line.3.horizontal.decrease.circle"),
        statusActive ? LibraryStatusFilters::title(model_.statusFilter()) : QString(), statusActive);

    // The sort button is never tinted, since some order is always in force and none of them hides
    // a row.
    setLabel(sort_, QStringLiteral("arrow.up.arrow.down"), LibrarySortFields::title(model_.sortField()), false);
}

void LibraryToolbar::fillCompanyMenu()
{
    QMenu* menu = company_->menu();
    menu->clear();
    auto* group = new QActionGroup(menu);
    // An empty filter checks "Alle Unternehmen" and no company, because an empty optional equals
    // no id. With an id set it is the other way round.
    const std::optional<QUuid> selected = model_.customerFilter();
    connect(choice(menu, group, localized("Alle Unternehmen"), !selected), &QAction::triggered, this,
        [this] { model_.setCustomerFilter(std::nullopt); });
    menu->addSeparator();
    // Sorted by the localized comparison; "< 0" makes it the strict ordering a sort needs, so
    // equal names count as neither before the other.
    auto companies = model_.context().fetch<Customer>(
        {}, [](const Customer& a, const Customer& b) { return TextRules::localizedStandardCompare(a.name(), b.name()) < 0; });
    for (const auto& c : companies) {
        // The action captures the id rather than the company, so a menu left filled keeps no
        // company object alive.
        const QUuid id = c->id();
        connect(choice(menu, group, companyTitle(*c), selected == id), &QAction::triggered, this, [this, id] { model_.setCustomerFilter(id); });
    }
}

void LibraryToolbar::fillStatusMenu()
{
    QMenu* menu = status_->menu();
    menu->clear();
    auto* group = new QActionGroup(menu);
    for (LibraryStatusFilter f : LibraryStatusFilters::all)
        connect(choice(menu, group, LibraryStatusFilters::title(f), model_.statusFilter() == f), &QAction::triggered, this,
            [this, f] { model_.setStatusFilter(f); });
}

// Field and direction are separate choices in one menu, so each has its own group. In a shared
// group, picking "Absteigend" would uncheck the chosen field.
void LibraryToolbar::fillSortMenu()
{
    QMenu* menu = sort_->menu();
    menu->clear();
    auto* fields = new QActionGroup(menu);
    for (LibrarySortField f : LibrarySortFields::all)
        connect(choice(menu, fields, LibrarySortFields::title(f), model_.sortField() == f), &QAction::triggered, this,
            [this, f] { model_.setSortField(f); });
    menu->addSeparator();
    auto* direction = new QActionGroup(menu);
    connect(choice(menu, direction, localized("Aufsteigend"), model_.sortAscending()), &QAction::triggered, this,
        [this] { model_.setSortAscending(true); });
    connect(choice(menu, direction, localized("Absteigend"), !model_.sortAscending()), &QAction::triggered, this,
        [this] { model_.setSortAscending(false); });
}
