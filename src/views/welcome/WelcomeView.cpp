/*
 * Builds the start page once, in the constructor, and afterwards changes texts, visibility and the
 * account border's colour. Two paths keep it current: the statistics store signals new figures and
 * showStats rereads them, and the account service signals a change and showAccount rereads its
 * state. Counting is asked for at construction, after a save in the database and at a repeated
 * show of the page. The section builders fill the widget pointers that both show methods write to,
 * so they have to run first. The buttons call the window's view model or open a dialog.
 */
#include "views/welcome/WelcomeView.h"

#include "app/AppState.h"
#include "core/AppVersion.h"
#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/settings/Changelog.h"
#include "presentation/welcome/WelcomeRules.h"
#include "presentation/welcome/WelcomeStatsStore.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "views/LoginSheetView.h"
#include "views/settings/WhatsNewDialog.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCard.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"
#include "views/welcome/CardBorder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {
// The label comes back without a parent; the layout it is added to hands it to the widget that
// layout manages. An empty name leaves the object name unset.
KitLabel* text(const QString& value, qreal size, QFont::Weight weight, Theme::Role role, const QString& name = {})
{
    auto* l = new KitLabel(value);
    l->setFont(Theme::font(size, weight));
    l->setColorRole(role);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// The small capitals over a card's content.
KitLabel* cardHeader(const QString& title)
{
    KitLabel* l = text(title.toUpper(), 13, QFont::DemiBold, Theme::Role::secondaryLabel);
    // The spacing goes into a copy of the label's font, which has to be set again to take effect.
    // It is absolute, so 0.3 pixels are added between letters whatever the font size.
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    l->setFont(f);
    return l;
}

// Hands out a function instead of a colour: the border calls it with its current palette at each
// paint, so a change of palette needs no new provider.
CardBorder::ColorProvider separator()
{
    return [](const QPalette& p) { return Theme::color(Theme::Role::separator, p); };
}

QWidget* divider(Qt::Orientation orientation)
{
    auto* line = new TintedBox([](const QPalette& p) { return Theme::color(Theme::Role::separator, p); }, 0);
    // A vertical rule is fixed both ways, 1 by 36; a horizontal one fixes just its height and
    // leaves the width to the layout.
    if (orientation == Qt::Vertical)
        line->setFixedSize(1, 36);
    else
        line->setFixedHeight(1);
    return line;
}

// Passing the owner to the constructor installs the layout on it, so the owner must not have one
// yet. One padding serves all four sides: column(content, 14, 16) leaves 16 around the content and
// 14 between its items.
QVBoxLayout* column(QWidget* owner, int spacing, int padding)
{
    auto* l = new QVBoxLayout(owner);
    l->setContentsMargins(padding, padding, padding, padding);
    l->setSpacing(spacing);
    return l;
}

QIcon applicationIcon()
{
    // An icon set on the application wins; the bundled drawing stands in when there is none.
    const QIcon own = QApplication::windowIcon();
    return own.isNull() ? QIcon(QStringLiteral(":/shell/halvora.svg")) : own;
}
}

// A null auth is replaced by the shared service here, so the other methods can use auth_ without
// asking. The store is a child of the page and is deleted with it, while state and window are held
// as references and must outlive the page. The sections are built first, then the signals are
// connected, then both show methods set a first state. The count is started last, so its
// figuresChanged finds showStats connected.
WelcomeView::WelcomeView(AppState& state, MainWindowViewModel& window, CloudAuthService* auth, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , window_(window)
    , auth_(auth ? auth : &CloudAuthService::shared())
    , stats_(new WelcomeStatsStore(this))
{
    setObjectName(QStringLiteral("welcomeView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("welcomeScroll"));
    // The page is resized along with the viewport, and the stretch at its end takes up the height
    // left over in a tall window. With the horizontal bar switched off, long texts have to wrap or
    // be elided, since nobody could scroll to the rest.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("welcomePage"));
    page->setBackgroundRole(QPalette::Window);
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(heroSection());

    // Two nested widgets, because hiding means two things here: the hidden inner card keeps its
    // place, while the hidden outer row gives that place up together with the margin of 32 above
    // it.
    statsRow_ = new QWidget();
    statsRow_->setObjectName(QStringLiteral("statsRowSection"));
    auto* statsLayout = new QVBoxLayout(statsRow_);
    statsLayout->setContentsMargins(48, 32, 48, 0);
    statsCard_ = statsRow();
    // Until the library is counted, the figures' place is kept empty: the
    // count of a large library may come after the window showed, and a row
    // arriving then would push the cards down and have the page laid out and
    // painted anew while the user may already be reaching for it.
    QSizePolicy keepPlace = statsCard_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    statsCard_->setSizePolicy(keepPlace);
    statsLayout->addWidget(statsCard_);
    layout->addWidget(statsRow_);

    auto* cards = new QWidget();
    cards->setObjectName(QStringLiteral("cardsRow"));
    auto* cardsLayout = new QHBoxLayout(cards);
    cardsLayout->setContentsMargins(48, 32, 48, 0);
    cardsLayout->setSpacing(20);
    // Equal stretch gives both cards the same share of the width, and the top alignment lets each
    // keep its own height instead of being drawn out to that of the taller one.
    cardsLayout->addWidget(cloudAccountCard(), 1, Qt::AlignTop);
    cardsLayout->addWidget(newsCard(), 1, Qt::AlignTop);
    layout->addWidget(cards);

    KitLabel* version = text(WelcomeRules::versionLine(AppVersion::version(), AppVersion::build()), 11, QFont::Normal,
        Theme::Role::secondaryLabel, QStringLiteral("versionLine"));
    version->setAlignment(Qt::AlignHCenter);
    layout->addSpacing(40);
    layout->addWidget(version);
    layout->addSpacing(40);
    layout->addStretch(1);
    scroll->setWidget(page);

    connect(stats_, &WelcomeStatsStore::figuresChanged, this, &WelcomeView::showStats);
    // A save anywhere in the program may change the figures.
    connect(&DatabaseService::shared().modelContext(), &ModelContext::didSave, this, &WelcomeView::refreshStats);
    // Four signals share one slot. Since showAccount rereads the whole state, their order doesn't
    // matter, and a sign-in that also changes the address and the balance merely runs it several
    // times.
    connect(auth_, &CloudAuthService::isRestoringSessionChanged, this, &WelcomeView::showAccount);
    connect(auth_, &CloudAuthService::isLoggedInChanged, this, &WelcomeView::showAccount);
    connect(auth_, &CloudAuthService::userEmailChanged, this, &WelcomeView::showAccount);
    connect(auth_, &CloudAuthService::balanceCentsChanged, this, &WelcomeView::showAccount);
    showStats();
    showAccount();
    // Counted while the window is still being built, the figures are in
    // place at its first paint more often than not: arriving after it, they
    // push the cards down, and the page is laid out anew and its scroll bar
    // painted again, tens of milliseconds on a busy machine right after the
    // window showed.
    refreshStats();
}

// exchange returns the former value and stores true: at the first show it gives false and nothing
// is counted again, from the second on it gives true and refreshStats runs.
void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first show finds the count the page began with; a later one may
    // come after changes no save told of.
    if (std::exchange(shownBefore_, true))
        refreshStats();
}

// Touches no widget itself; new figures reach the page when the store emits figuresChanged and
// showStats runs.
void WelcomeView::refreshStats()
{
    stats_->refresh(DatabaseService::shared().modelContainer());
}

// The nested layouts give three different gaps: 12 between icon and texts, 6 between greeting and
// subtitle, and 20 down to the button. The subtitle starts empty and gets its text from showStats.
QWidget* WelcomeView::heroSection()
{
    auto* hero = new QWidget();
    hero->setObjectName(QStringLiteral("heroSection"));
    auto* l = new QVBoxLayout(hero);
    l->setContentsMargins(0, 48, 0, 0);
    l->setSpacing(20);

    auto* icon = new KitLabel();
    icon->setObjectName(QStringLiteral("appIcon"));
    // The pixmap is asked for at the screen's pixel ratio so that it stays sharp: at a ratio of 2,
    // the 72 by 72 icon is requested with 144 by 144 pixels. The label is fixed at 72, and a
    // pixmap of another size is scaled to fit it.
    icon->setPixmap(applicationIcon().pixmap(QSize(72, 72), devicePixelRatioF()));
    icon->setFixedSize(72, 72);
    icon->setScaledContents(true);
    auto* top = new QVBoxLayout();
    top->setSpacing(12);
    top->addWidget(icon, 0, Qt::AlignHCenter);
    l->addLayout(top);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    // The hour, 0 to 23, is taken in local time and read once while the page is built.
    const int hour = Clock::shared().now().toLocalTime().time().hour();
    KitLabel* greeting = text(WelcomeRules::greetingText(hour), 26, QFont::Bold, Theme::Role::label,
        QStringLiteral("greetingText"));
    greeting->setAlignment(Qt::AlignHCenter);
    texts->addWidget(greeting);
    subtitle_ = text(QString(), 15, QFont::Normal, Theme::Role::secondaryLabel, QStringLiteral("heroSubtitle"));
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setWordWrap(true);
    // Its line is kept while it waits for its text, so nothing below moves.
    subtitle_->setMinimumHeight(subtitle_->fontMetrics().lineSpacing());
    texts->addWidget(subtitle_);
    top->addLayout(texts);

    // The page doesn't open the recorder itself but passes the request to the window's view model.
    // The button becomes a descendant of the page, so the captured pointer lives as long as the
    // button does.
    auto* record = new BriselButton(localized("Neue Aufnahme"), QStringLiteral("mic.fill"),
        BriselButton::ButtonStyle::primary, false, [this] { window_.requestRecorder(); });
    record->setObjectName(QStringLiteral("newRecordingButton"));
    l->addWidget(record, 0, Qt::AlignHCenter);
    return hero;
}

// Returns the item and, through the two reference parameters, the labels that showStats fills
// later; the caller passes its members for them. Their object names derive from the item's:
// statMinutes gives statMinutesValue and statMinutesLabel.
QWidget* WelcomeView::statItem(const QString& name, KitLabel*& value, KitLabel*& label)
{
    auto* item = new QWidget();
    item->setObjectName(name);
    auto* l = column(item, 4, 0);
    value = text(QString(), 18, QFont::Bold, Theme::Role::label, name + QStringLiteral("Value"));
    value->setAlignment(Qt::AlignHCenter);
    label = text(QString(), 11, QFont::Normal, Theme::Role::secondaryLabel, name + QStringLiteral("Label"));
    label->setAlignment(Qt::AlignHCenter);
    l->addWidget(value);
    l->addWidget(label);
    return item;
}

QWidget* WelcomeView::statsRow()
{
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(0);
    // The items share the width equally through their stretch of 1, while the dividers keep their
    // fixed width. When the words item is hidden, the other three divide its share among
    // themselves.
    row->addWidget(statItem(QStringLiteral("statTranscripts"), transcriptsValue_, transcriptsLabel_), 1);
    row->addWidget(divider(Qt::Vertical), 0, Qt::AlignVCenter);
    row->addWidget(statItem(QStringLiteral("statMinutes"), minutesValue_, minutesLabel_), 1);
    row->addWidget(divider(Qt::Vertical), 0, Qt::AlignVCenter);
    row->addWidget(statItem(QStringLiteral("statCustomers"), customersValue_, customersLabel_), 1);
    // The last divider is kept in a member, unlike the two before it, because it has to vanish
    // together with the words item; otherwise a rule would stand at the end of the row.
    wordsDivider_ = divider(Qt::Vertical);
    wordsDivider_->setObjectName(QStringLiteral("statWordsDivider"));
    row->addWidget(wordsDivider_, 0, Qt::AlignVCenter);
    wordsItem_ = statItem(QStringLiteral("statWords"), wordsValue_, wordsLabel_);
    row->addWidget(wordsItem_, 1);
    // This caption doesn't depend on a figure, so it is set once here; showStats sets the other
    // three.
    minutesLabel_->setText(localized("aufgenommen"));

    auto* card = new BriselCard(content);
    card->setObjectName(QStringLiteral("statsRow"));
    // No pointer is kept, as this border's colour provider is never replaced; the card is its
    // parent and deletes it.
    new CardBorder(card, separator());
    return card;
}

// Rereads all figures from the store at each call, so it needs no knowledge of what changed. It
// also runs once before the library is counted, when it sets up the empty state.
void WelcomeView::showStats()
{
    const int count = stats_->transcriptCount();
    // Neither line before the library is counted: the invitation to a first
    // recording would greet a large library wrongly for a moment.
    subtitle_->setText(stats_->counted() ? WelcomeRules::heroSubtitle(count) : QString());
    // Three states follow from these two lines. Not yet counted and with a count of 0, the row
    // shows but the card is hidden, which leaves a blank of the card's height. Counted with 0, the
    // row goes and the cards below move up. Counted with 12, both show.
    statsRow_->setVisible(!stats_->counted() || count > 0);
    statsCard_->setVisible(count > 0);
    transcriptsValue_->setText(QString::number(count));
    transcriptsLabel_->setText(WelcomeRules::transcriptLabel(count));
    minutesValue_->setText(WelcomeRules::recordedText(stats_->totalSeconds()));
    customersValue_->setText(QString::number(stats_->customerCount()));
    customersLabel_->setText(WelcomeRules::customerLabel(stats_->customerCount()));
    wordsLabel_->setText(WelcomeRules::wordLabel(stats_->totalWords()));
    // Without words the item and its divider go together, and a total of 0 is not displayed. The
    // texts are set all the same, since they cost nothing while hidden.
    const bool words = stats_->totalWords() > 0;
    wordsValue_->setText(WelcomeRules::formattedWordCount(stats_->totalWords()));
    wordsItem_->setVisible(words);
    wordsDivider_->setVisible(words);
}

// Called once for each value, so both rows exist side by side and showAccount merely switches
// between them. The call with true is the one that sets email_ and balance_, which showAccount
// writes to even when nobody is signed in.
QWidget* WelcomeView::accountRow(bool signedIn)
{
    auto* row = new QWidget();
    row->setObjectName(signedIn ? QStringLiteral("signedInRow") : QStringLiteral("signedOutRow"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);

    // One tint colours both the symbol and, at 12 percent opacity, the box behind it. The lambdas
    // capture by value because they are called after this method has returned.
    const auto tint = [signedIn](const QPalette& p) { return signedIn ? Color::briselSuccess() : Color::briselPrimary(p); };
    auto* avatar = new TintedBox([tint](const QPalette& p) { return Theme::withOpacity(tint(p), 0.12); }, 20);
    avatar->setObjectName(QStringLiteral("accountAvatar"));
    avatar->setFixedSize(40, 40);
    auto* avatarLayout = new QHBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new SymbolView(
        signedIn ? QStringLiteral("person.crop.circle.badge.checkmark") : QStringLiteral("person.crop.circle"), 18);
    symbol->setColorProvider(tint);
    avatarLayout->addWidget(symbol, 0, Qt::AlignCenter);
    l->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    if (signedIn) {
        email_ = text(QString(), 13, QFont::Medium, Theme::Role::label, QStringLiteral("accountEmail"));
        // An address has no good place to break, so it stays on one line and is cut at its right
        // end; the balance below may wrap.
        email_->setElideMode(Qt::ElideRight);
        balance_ = text(QString(), 12, QFont::Normal, Theme::Role::secondaryLabel, QStringLiteral("accountBalance"));
        balance_->setWordWrap(true);
        texts->addWidget(email_);
        texts->addWidget(balance_);
    } else {
        KitLabel* title = text(localized("Nicht angemeldet"), 13, QFont::Medium, Theme::Role::label,
            QStringLiteral("accountSignedOutTitle"));
        title->setWordWrap(true);
        texts->addWidget(title);
        KitLabel* hint = text(localized("Für Transkription & KI-Analyse"), 12, QFont::Normal,
            Theme::Role::secondaryLabel, QStringLiteral("accountSignedOutHint"));
        hint->setWordWrap(true);
        texts->addWidget(hint);
    }
    // The texts take the free width, which pushes the checkmark or the button to the right edge.
    l->addLayout(texts, 1);

    if (signedIn) {
        auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 20);
        check->setObjectName(QStringLiteral("accountCheckmark"));
        check->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
        l->addWidget(check, 0, Qt::AlignVCenter);
    } else {
        auto* signIn = new BriselButton(localized("Anmelden"), QString(), BriselButton::ButtonStyle::secondary, false,
            [this] { openLoginSheet(); });
        signIn->setObjectName(QStringLiteral("signInButton"));
        // The texts beside it wrap first; the button keeps its whole title.
        signIn->setMinimumWidth(signIn->sizeHint().width());
        l->addWidget(signIn, 0, Qt::AlignVCenter);
    }
    return row;
}

// The loading row and the two account rows stand in one column. A hidden widget takes no space in
// a layout, so the card looks as if it had a single row once showAccount has picked one.
QWidget* WelcomeView::cloudAccountCard()
{
    auto* content = new QWidget();
    QVBoxLayout* l = column(content, 14, 16);
    KitLabel* accountHeader = cardHeader(localized("Cloud-Konto"));
    accountHeader->setObjectName(QStringLiteral("accountCardHeader"));
    l->addWidget(accountHeader);

    loadingRow_ = new QWidget();
    loadingRow_->setObjectName(QStringLiteral("accountLoadingRow"));
    // Equals the avatar's height of 40, so the loading row is no lower than the avatar that takes
    // its place.
    loadingRow_->setMinimumHeight(40);
    auto* loading = new QHBoxLayout(loadingRow_);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(10);
    auto* busy = new QProgressBar();
    busy->setObjectName(QStringLiteral("accountLoadingIndicator"));
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage, as the length
    // of the wait is unknown.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(36, 6);
    loading->addWidget(busy, 0, Qt::AlignVCenter);
    loading->addWidget(text(localized("Wird geladen…"), 13, QFont::Normal, Theme::Role::secondaryLabel));
    loading->addStretch(1);
    l->addWidget(loadingRow_);

    signedInRow_ = accountRow(true);
    signedOutRow_ = accountRow(false);
    l->addWidget(signedInRow_);
    l->addWidget(signedOutRow_);

    auto* card = new BriselCard(content);
    card->setObjectName(QStringLiteral("cloudAccountCard"));
    // This border is kept in a member because showAccount changes its colour with the sign-in.
    accountBorder_ = new CardBorder(card, separator());
    return card;
}

void WelcomeView::showAccount()
{
    const bool restoring = auth_->isRestoringSession();
    const bool signedIn = auth_->isLoggedIn();
    // The conditions exclude one another, so exactly one row is visible. While the session is
    // restored, the loading row wins even if isLoggedIn is already true; afterwards signedIn
    // decides between the other two.
    loadingRow_->setVisible(restoring);
    signedInRow_->setVisible(!restoring && signedIn);
    signedOutRow_->setVisible(!restoring && !signedIn);
    email_->setText(auth_->userEmailText());
    balance_->setText(WelcomeRules::balanceText(auth_->balanceCents()));
    // The border already follows the sign-in while the session is restored.
    if (signedIn)
        accountBorder_->setColorProvider([](const QPalette&) { return Theme::withOpacity(Color::briselSuccess(), 0.2); });
    else
        accountBorder_->setColorProvider(separator());
}

// Builds one release: a head with version and date, then one line for each change. Position 0
// counts as the newest, which relies on the changelog beginning with the latest release; that
// entry gets the badge and the stronger colours.
QWidget* WelcomeView::newsEntry(int position)
{
    // The position must lie within the changelog; newsCard bounds its loop by the changelog's
    // size.
    const ChangelogEntry& entry = Changelog::changelog().at(position);
    const bool newest = position == 0;
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("newsEntry%1").arg(position));
    QVBoxLayout* l = column(box, 8, 14);

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(text(QStringLiteral("v") + entry.version, 13, QFont::Bold, Theme::Role::label,
        QStringLiteral("newsVersion%1").arg(position)));
    head->addWidget(text(WelcomeRules::releaseDateText(entry.date), 11, QFont::Normal, Theme::Role::secondaryLabel,
        QStringLiteral("newsDate%1").arg(position)));
    if (newest) {
        auto* badge = new TintedBox([](const QPalette& p) { return Color::briselPrimary(p); }, 3);
        badge->setObjectName(QStringLiteral("newsNewBadge"));
        auto* badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(5, 2, 5, 2);
        KitLabel* label = text(localized("NEU"), 9, QFont::Bold, Theme::Role::label);
        // White whatever the palette, because the text stands on the badge's filled colour and not
        // on the card.
        label->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
        badgeLayout->addWidget(label);
        head->addWidget(badge, 0, Qt::AlignVCenter);
    }
    head->addStretch(1);
    l->addLayout(head);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    for (const QString& change : entry.changes) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        // newest is captured by value, as the box may ask for its colour long after this method
        // has returned.
        auto* dot = new TintedBox(
            [newest](const QPalette& p) {
                return newest ? Color::briselPrimary(p)
                              : Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, p), 0.4);
            },
            2);
        dot->setFixedSize(4, 4);
        auto* dotColumn = new QVBoxLayout();
        // The margin places the dot, 4 high, from 6 to 10 below the top of the line, beside the
        // first row of text. The stretch under it keeps it there when the change wraps over
        // several rows.
        dotColumn->setContentsMargins(0, 6, 0, 0);
        dotColumn->addWidget(dot);
        dotColumn->addStretch(1);
        line->addLayout(dotColumn);
        KitLabel* changeText = text(localized(change), 12, QFont::Normal,
            newest ? Theme::Role::label : Theme::Role::secondaryLabel);
        changeText->setWordWrap(true);
        line->addWidget(changeText, 1);
        lines->addLayout(line);
    }
    l->addLayout(lines);
    return box;
}

QWidget* WelcomeView::newsCard()
{
    auto* content = new QWidget();
    QVBoxLayout* l = column(content, 14, 16);
    l->addWidget(cardHeader(localized("Neuigkeiten")));

    auto* entries = new QVBoxLayout();
    entries->setSpacing(0);
    // The two numbers differ in type, so the comparison is made in qsizetype. Five releases give
    // 2, a single one gives 1, and an empty changelog gives 0, which leaves just the heading and
    // the button.
    const int count = int(std::min<qsizetype>(newsEntryCount, Changelog::changelog().size()));
    for (int i = 0; i < count; ++i) {
        entries->addWidget(newsEntry(i));
        // The rule follows the first entry, and only if another comes after it. Its side margins
        // of 14 match the padding inside an entry, so it lines up with the texts.
        if (i == 0 && count > 1) {
            auto* rule = new QHBoxLayout();
            rule->setContentsMargins(14, 0, 14, 0);
            rule->addWidget(divider(Qt::Horizontal));
            entries->addLayout(rule);
        }
    }
    auto* more = new BriselButton(localized("Alle anzeigen"), QStringLiteral("list.bullet"),
        BriselButton::ButtonStyle::secondary, false, [this] { openAllNews(); });
    more->setObjectName(QStringLiteral("showAllNewsButton"));
    auto* moreRow = new QHBoxLayout();
    moreRow->setContentsMargins(14, 4, 14, 0);
    moreRow->addWidget(more);
    moreRow->addStretch(1);
    entries->addLayout(moreRow);
    l->addLayout(entries);

    auto* card = new BriselCard(content);
    card->setObjectName(QStringLiteral("newsCard"));
    new CardBorder(card, separator());
    return card;
}

// window() is the top-level widget the page sits in, not the view model in window_. No pointer to
// the sheet is kept, so it has to delete itself on closing. Nothing is read back from it either: a
// sign-in reaches the page through the signals of auth_, the same service the sheet was given.
void WelcomeView::openLoginSheet()
{
    auto* sheet = new LoginSheetView(window(), auth_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// A new dialog is made for each click and freed when it closes, as with the login sheet.
void WelcomeView::openAllNews()
{
    // Without a last-seen version the dialog lists every release.
    auto* dialog = new WhatsNewDialog(AppVersion::version(), std::nullopt, window());
    dialog->setObjectName(QStringLiteral("allNewsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
