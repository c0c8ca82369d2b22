/*
 * Lets the user name the main speaker of a keynote, by typing a name or picking a stored person.
 * Typed text goes to the model first, then rebuildMatches asks the model for its matches and
 * builds a row for each, and syncConfirm sets the confirm button. A click on a row hands the
 * person's id to the model and writes the name into the field. The sheet keeps no choice of its
 * own: the header, "Später frei zuordnen" and the confirm button only call the model. The
 * constructor must have made the field, the list and the confirm button before its first
 * rebuildMatches.
 */
#include "views/speakers/MainSpeakerPromptSheet.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
KitLabel* kitText(const QString& t, qreal size, QFont::Weight weight, Theme::Role role, QWidget* parent)
{
    auto* l = new KitLabel(t, parent);
    l->setFont(Theme::font(size, weight));
    l->setColorRole(role);
    return l;
}

// The list of matching names: a rounded box on the control background with a
// thin separator outline.
class MatchList : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen 1 px wide is centred on the path, so half a pixel of inset puts the outline on
        // whole pixels at the edge, where it is neither cut off nor blurred over two pixels.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
        p.setPen(QPen(Theme::color(Theme::Role::separator, palette()), 1));
        p.drawPath(path);
    }
};

// One match: a person symbol and the name, clickable across the whole row;
// under the name, on a line of its own, what tells the person apart from
// another of that name (their company or e-mail), wrapped rather than cut.
class MatchRow : public QAbstractButton {
public:
    MatchRow(const QString& name, const QString& mark, QWidget* parent)
        : QAbstractButton(parent)
    {
        // The row never paints this text, as paintEvent is its own; it names the button for
        // accessibility, while the label below shows it.
        setText(name);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(6);
        auto* symbol = new SymbolView(QStringLiteral("person.fill"), 11, this);
        symbol->setColorRole(Theme::Role::secondaryLabel);
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout();
        lines->setSpacing(1);
        auto* label = kitText(name, 12, QFont::Normal, Theme::Role::label, this);
        label->setObjectName(QStringLiteral("matchName"));
        // The mouse passes through the texts, so that a press and its release land on the row and
        // count as one click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(label);
        if (!mark.isEmpty()) {
            auto* under = kitText(mark, 11, QFont::Normal, Theme::Role::secondaryLabel, this);
            under->setObjectName(QStringLiteral("matchMark"));
            under->setWordWrap(true);
            under->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(under);
        }
        row->addLayout(lines, 1);
    }
    // The height follows the layout, so a row with a mark is taller than one with a name alone.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the hover tint is painted here; the symbol and the texts are child widgets and draw
        // themselves.
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, palette()), 0.08));
    }
};
}

MainSpeakerPromptSheet::MainSpeakerPromptSheet(SpeakerAssignmentViewModel& model, QWidget* parent)
    : BriselSheet(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("mainSpeakerPromptSheet"));
    setWindowTitle(localized("Hauptsprecher der Keynote"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The sheet is held at its content's size, so it grows and shrinks as matches come and go.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Closing only lowers the model's flag. The window hears that change in syncSheets and
    // dismisses the sheet.
    column->addWidget(new BriselSheetHeader(localized("Hauptsprecher der Keynote"), {}, [this] { model_.setShowMainSpeakerPrompt(false); }, this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(8);
    auto* question = kitText(localized("Wer hat den Hauptteil dieser Keynote gesprochen?"), 13, QFont::Normal, Theme::Role::secondaryLabel, this);
    question->setWordWrap(true);
    // 420 plus the body's margins of 20 on each side makes the sheet's 460. With the width fixed,
    // the wrapped question also has a definite height.
    question->setFixedWidth(420);
    body->addWidget(question);

    const auto& shares = model_.percentages();
    if (!shares.isEmpty()) {
        // Without shares, or without a label that has the largest one, the line is left out. It is
        // for reading only: nothing here writes the suggestion into the name field.
        if (const auto label = SpeakerAssignmentViewModel::largestShareLabel(model_.labels(), shares)) {
            auto* suggestion = new QHBoxLayout();
            suggestion->setSpacing(6);
            suggestion->setContentsMargins(0, 0, 0, 4);
            suggestion->addWidget(kitText(localized("Vorgeschlagen (höchster Redeanteil):"), 12, QFont::Normal, Theme::Role::secondaryLabel, this));
            auto* who = kitText(L10n::speakerLabel(*label), 12, QFont::DemiBold, Theme::Role::label, this);
            who->setObjectName(QStringLiteral("suggestedSpeaker"));
            suggestion->addWidget(who);
            suggestion->addWidget(kitText(L10n::speakingShare(shares.value(*label)), 12, QFont::Normal, Theme::Role::secondaryLabel, this));
            suggestion->addStretch(1);
            body->addLayout(suggestion);
        }
    }

    // The field starts with the name the model holds. The text is set before textChanged is
    // connected, so it is not sent back to the model.
    name_ = new QLineEdit(model_.promptSelectedMainName(), this);
    name_->setObjectName(QStringLiteral("promptNameField"));
    name_->setPlaceholderText(localized("Name des Hauptsprechers"));
    name_->setMaximumWidth(360);
    body->addWidget(name_);

    matches_ = new MatchList(this);
    matches_->setObjectName(QStringLiteral("promptSuchTreffer"));
    matches_->setMaximumWidth(360);
    matchesLayout_ = new QVBoxLayout(matches_);
    matchesLayout_->setContentsMargins(0, 2, 0, 2);
    matchesLayout_->setSpacing(2);
    body->addWidget(matches_);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    confirm_ = new BriselButton(localized("Als Hauptsprecher übernehmen"), QStringLiteral("person.wave.2"),
        BriselButton::ButtonStyle::primary, false, [this] { model_.confirmMainSpeakerPrompt(); }, this);
    confirm_->setObjectName(QStringLiteral("confirmMainSpeakerButton"));
    buttons->addWidget(confirm_);
    auto* later = new BriselButton(localized("Später frei zuordnen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { model_.setShowMainSpeakerPrompt(false); }, this);
    later->setObjectName(QStringLiteral("laterButton"));
    buttons->addWidget(later);
    buttons->addStretch(1);
    body->addLayout(buttons);
    column->addLayout(body);

    // The store may turn out damaged while the sheet is open.
    connect(&model_, &SpeakerAssignmentViewModel::meetingChanged, this, &MainSpeakerPromptSheet::syncConfirm);
    // The model must have the new text before rebuildMatches runs, as promptSearchMatches takes no
    // argument and searches by what the model holds.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) {
        model_.setPromptSelectedMainName(t);
        rebuildMatches();
    });
    rebuildMatches();
}

// Replaces the rows with the model's current matches, hides the box when there are none and then
// checks the confirm button again. Runs at the start, on each change of the text and after a row
// was chosen.
void MainSpeakerPromptSheet::rebuildMatches()
{
    // This may be running inside the clicked signal of one of these rows, so the old rows must not
    // be destroyed on the spot.
    KitLayout::hideAndClearLater(matchesLayout_);
    const auto found = model_.promptSearchMatches();
    for (StoredParticipant* p : found) {
        auto* row = new MatchRow(p->name(), model_.nameMark(*p), matches_);
        // The handler keeps copies of the name and the id rather than the pointer, so a later
        // click does not depend on that object still being there.
        const QString name = p->name();
        const QUuid id = p->id();
        connect(row, &QAbstractButton::clicked, this, [this, name, id] {
            // The order counts. The id is chosen first; setText then fires textChanged if the text
            // differs, which sends the name to the model and rebuilds. If the field already reads
            // exactly like the match, setText is silent, and the explicit rebuildMatches is the
            // one that refreshes the list.
            model_.choosePromptMainSpeaker(id);
            name_->setText(name);
            rebuildMatches();
        });
        matchesLayout_->addWidget(row);
    }
    matches_->setVisible(!found.isEmpty());
    syncConfirm();
}

// Whether the button works and why it does not are two separate questions to the model. Without a
// refusal the tool tip is emptied, so an earlier reason does not linger.
void MainSpeakerPromptSheet::syncConfirm()
{
    const auto refusal = model_.mainSpeakerPromptRefusal();
    confirm_->setEnabled(model_.canConfirmMainSpeakerPrompt());
    confirm_->setToolTip(refusal ? *refusal : QString());
}
