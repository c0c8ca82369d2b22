/*
 * Builds the row for one open question about a transcript: what was asked, the passage it comes
 * from, and the buttons that answer it. The constructor reads the item from the model once and
 * picks one of three looks: a note about a rule, a field for typing a correction, or the suspected
 * name. The row never updates itself; an answer changes the model, and the row is replaced. For
 * that reason answers are queued on the model and run after the click or key press has been
 * handled, carrying copies of what they need. The text being typed lives in the model, so that a
 * new row can pick it up again.
 */
#include "views/mainwindow/analysis/ReviewItemRow.h"

#include "localization/LocalizationService.h"
#include "presentation/analysis/AnalysisReviewModel.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselPill.h"
#include "views/shared/Color.h"
#include "views/shared/FlowLayout.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {
constexpr qreal kCornerRadius = 12;
constexpr int kFieldMaxWidth = 260;
// Room for a first and last name as typed.
constexpr int kFieldMinWidth = 180;

// A run this long without a space is no word a line can hold at a narrow width.
constexpr int kLongestUnbrokenRun = 30;

// Outside text (a name, a company) may run for hundreds of letters without a
// space: such a run may break anywhere, so that its label wraps instead of
// widening the row past its buttons.
QString breakable(const QString& text)
{
    QString out;
    // Counts graphemes, not QChars, so a letter with combining marks or an emoji counts once and
    // is never split by a break.
    qsizetype run = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    // toNextBoundary() returns -1 past the end, which ends the loop; an empty text yields an empty
    // result.
    for (qsizetype to = graphemes.toNextBoundary(); to >= 0; to = graphemes.toNextBoundary()) {
        const QStringView piece = QStringView(text).mid(from, to - from);
        const bool space = piece.size() == 1 && piece.front().isSpace();
        run = space ? 0 : run + 1;
        // The 31st grapheme of a run and each one after it get a zero width space in front. A run
        // of 30 stays as it is, one of 32 gets two break points, and the next space starts the
        // count at 0 again.
        if (run > kLongestUnbrokenRun)
            out += QChar(0x200B);
        out += piece;
        from = to;
    }
    return out;
}

// A label on the one line of names: shortened when it is wider than the row,
// its whole text in the tooltip.
void fitToRow(KitLabel* label)
{
    label->setElideMode(Qt::ElideRight);
    // Takes the text as it is at this moment, so the label must already have its text; a later
    // change would leave the old tooltip.
    label->setToolTip(label->text());
}

// Both are handed over as functions of the palette, not as finished colours, so a widget can ask
// again for the palette it has.
QColor primary(const QPalette& p) { return Color::briselPrimary(p); }
QColor secondary(const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }

SymbolButton* action(const QString& symbol, const QString& tip, SymbolButton::ColorProvider color, const QString& name,
    QWidget* parent)
{
    auto* b = new SymbolButton(symbol, 18, std::move(color), parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
}

// The whole row is laid out here, in the order texts, note, buttons. The model is captured by
// address in the handlers, so it has to outlive the direct connections of this row.
ReviewItemRow::ReviewItemRow(AnalysisReviewModel& model, int row, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewItemRow"));
    const QModelIndex at = model.index(row);
    // The item's own index in the model, which the answers below use. It is read from the role
    // because it need not equal the row number.
    const int index = at.data(AnalysisReviewModel::IndexRole).toInt();
    index_ = index;
    const bool isTerm = at.data(AnalysisReviewModel::IsTermRole).toBool();
    const QString observed = at.data(AnalysisReviewModel::ObservedRole).toString();
    // An answered item whose rule waits for a yes, or was refused, shows the
    // rule and that note in place of the answers.
    const QString ruleQuestion = at.data(AnalysisReviewModel::RuleQuestionRole).toString();
    const bool nameQuestion = at.data(AnalysisReviewModel::NameQuestionRole).toBool();
    const QString ruleRefusal = at.data(AnalysisReviewModel::RuleRefusalRole).toString();
    // Either text is enough to switch to the note look. The flag is used three times below: for
    // the rule label, to leave out field and suspected name, and to replace the usual buttons.
    const bool noted = !ruleQuestion.isEmpty() || !ruleRefusal.isEmpty();

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 16, 16, 16);
    line->setSpacing(10);

    auto* kind = new SymbolView(isTerm ? QStringLiteral("textformat.abc") : QStringLiteral("person.crop.circle.badge.questionmark"), 14, this);
    kind->setObjectName(QStringLiteral("reviewItemKind"));
    kind->setColorRole(Theme::Role::secondaryLabel);
    kind->setToolTip(isTerm ? localized("Begriff") : localized("Person"));
    line->addWidget(kind, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* question = new KitLabel(breakable(at.data(AnalysisReviewModel::QuestionRole).toString()), this);
    question->setObjectName(QStringLiteral("reviewItemQuestion"));
    question->setFont(Theme::font(13));
    question->setWordWrap(true);
    texts->addWidget(question);
    auto* quote = new KitLabel(breakable(QStringLiteral("„") + at.data(AnalysisReviewModel::QuoteRole).toString() + QStringLiteral("“")), this);
    quote->setObjectName(QStringLiteral("reviewItemQuote"));
    QFont italic = Theme::font(11);
    italic.setItalic(true);
    quote->setFont(italic);
    quote->setColorRole(Theme::Role::secondaryLabel);
    quote->setWordWrap(true);
    // At most two lines of the passage.
    quote->setMaximumHeight(QFontMetrics(italic).lineSpacing() * 2 + 2);
    texts->addWidget(quote);

    // The heard word, the answer and the vocabulary pill wrap as one line:
    // in a narrow detail column the pill moves below rather than squeezing
    // the field.
    auto* namesBox = new QWidget(this);
    namesBox->setObjectName(QStringLiteral("reviewItemNames"));
    auto* names = new FlowLayout(6, namesBox);
    names->setContentsMargins(0, 0, 0, 0);
    if (noted) {
        auto* rule = new KitLabel(at.data(AnalysisReviewModel::RuleRole).toString(), namesBox);
        rule->setObjectName(QStringLiteral("reviewItemRule"));
        rule->setFont(Theme::font(12, QFont::DemiBold));
        rule->setColorProvider(primary);
        // The name labels are shortened instead of being made breakable, because they stand side
        // by side in the flow layout and should each stay on one line.
        fitToRow(rule);
        names->addWidget(rule);
    } else if (!observed.isEmpty()) {
        auto* heard = new KitLabel(observed, namesBox);
        heard->setObjectName(QStringLiteral("reviewItemObserved"));
        heard->setFont(Theme::font(12));
        heard->setColorRole(Theme::Role::secondaryLabel);
        fitToRow(heard);
        names->addWidget(heard);
        auto* arrow = new SymbolView(QStringLiteral("arrow.right"), 10, namesBox);
        arrow->setColorRole(Theme::Role::secondaryLabel);
        names->addWidget(arrow);
    }
    if (noted) {
        // No answer is open any more: the rule above stands in its place.
    } else if (at.data(AnalysisReviewModel::CorrectingRole).toBool()) {
        // Starts with the model's text, so what was typed so far comes back when the row is
        // rebuilt during a correction.
        field_ = new QLineEdit(model.correctionText(), namesBox);
        field_->setObjectName(QStringLiteral("reviewCorrectionField"));
        field_->setPlaceholderText(localized("Richtiger Name"));
        field_->setFont(Theme::font(12));
        field_->setMinimumWidth(kFieldMinWidth);
        field_->setMaximumWidth(kFieldMaxWidth);
        // Stored directly and not queued, so the model is up to date with each key press.
        // textEdited is sent for the user's typing only, not for text set by code.
        connect(field_, &QLineEdit::textEdited, this, [&model](const QString& text) { model.setCorrectionText(text); });
        AnalysisReviewModel* m = &model;
        // The row is rebuilt by what these trigger: act after the key press.
        connect(field_, &QLineEdit::returnPressed, this, [m, index, this] {
            // Read now, because the field may be gone by the time the queued call runs.
            const QString text = field_->text();
            QMetaObject::invokeMethod(m, [m, index, text] { m->correctReviewItem(index, text); }, Qt::QueuedConnection);
        });
        auto* escape = new QAction(field_);
        escape->setShortcut(QKeySequence(Qt::Key_Escape));
        // Limits Escape to the time when the field itself has the focus, so that the key keeps its
        // usual meaning elsewhere in the window.
        escape->setShortcutContext(Qt::WidgetShortcut);
        field_->addAction(escape);
        connect(escape, &QAction::triggered, m, [m] { QMetaObject::invokeMethod(m, [m] { m->cancelCorrection(); }, Qt::QueuedConnection); });
        names->addWidget(field_);
    } else {
        auto* suspected = new KitLabel(at.data(AnalysisReviewModel::SuspectedNameRole).toString(), namesBox);
        suspected->setObjectName(QStringLiteral("reviewItemSuspectedName"));
        suspected->setFont(Theme::font(12, QFont::DemiBold));
        suspected->setColorProvider(primary);
        fitToRow(suspected);
        names->addWidget(suspected);
    }
    texts->addWidget(namesBox);
    AnalysisReviewModel* m = &model;
    // Turns an answer into a handler that only queues it. The queued call belongs to the model,
    // not to the row: it still runs when the row has been deleted, and is dropped when the model
    // is. The answer is therefore copied into it, and must capture values such as the index
    // instead of this.
    auto later = [m](std::function<void(AnalysisReviewModel*)> fn) {
        // Every answer rebuilds the section and with it this row.
        return [m, fn = std::move(fn)] { QMetaObject::invokeMethod(m, [m, fn] { fn(m); }, Qt::QueuedConnection); };
    };
    // Refusal and question are checked separately, so both are shown, the refusal first, if the
    // model supplies both.
    if (!ruleRefusal.isEmpty()) {
        auto* refusal = new KitLabel(breakable(ruleRefusal), this);
        refusal->setObjectName(QStringLiteral("reviewRuleRefusal"));
        refusal->setFont(Theme::font(11));
        refusal->setColorProvider([](const QPalette&) { return Color::briselError(); });
        refusal->setWordWrap(true);
        texts->addWidget(refusal);
    }
    if (!ruleQuestion.isEmpty()) {
        auto* question = new KitLabel(breakable(ruleQuestion), this);
        question->setObjectName(QStringLiteral("reviewRuleQuestion"));
        question->setFont(Theme::font(11));
        question->setWordWrap(true);
        texts->addWidget(question);
        // Tells the user that the answer has not been applied yet, and what the two buttons do
        // with it. The wording depends on whether a name or a rule is in question, and has to
        // match the button texts below.
        auto* waits = new KitLabel(nameQuestion
                ? localized("Deine Antwort wird erst hiermit übernommen. Ihr ganzer Name bleibt, wie er dasteht; mit × bleibt der Text unverändert.")
                : localized("Deine Antwort wird erst hiermit übernommen: mit „Trotzdem hinzufügen“ samt Regel, mit × ohne sie."),
            this);
        waits->setObjectName(QStringLiteral("reviewRuleWaits"));
        waits->setFont(Theme::font(11));
        waits->setColorRole(Theme::Role::secondaryLabel);
        waits->setWordWrap(true);
        texts->addWidget(waits);
        // The press carries the question it answers: a second one queued
        // behind a first that asked again finds another question.
        auto* anyway = new BriselButton(nameQuestion ? localized("Trotzdem ändern") : localized("Trotzdem hinzufügen"), QString(), BriselButton::ButtonStyle::primary, false,
            later([index, ruleQuestion](AnalysisReviewModel* r) { r->addRuleAnyway(index, ruleQuestion); }), this);
        anyway->setObjectName(QStringLiteral("reviewAddRuleAnywayButton"));
        // The row's leading button is kept in first_: this one if a question is open, the close
        // button if there is only a refusal, and the confirm button in the usual look.
        first_ = anyway;
        texts->addWidget(anyway, 0, Qt::AlignLeft);
    }
    // The stretch of 1 gives the texts all the free width, which keeps the buttons at the right
    // edge at their own size.
    line->addLayout(texts, 1);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    if (noted) {
        // Closing applies the answer without the rule, or takes the refusal away.
        const QString closeText = ruleQuestion.isEmpty() ? localized("Schließen")
            : nameQuestion                                 ? localized("Nicht ändern")
                                                           : localized("Ohne Regel übernehmen");
        auto* close = action(QStringLiteral("xmark.circle.fill"), closeText,
            secondary, QStringLiteral("reviewCloseRuleNoteButton"), this);
        connect(close, &QAbstractButton::clicked, this, later([index](AnalysisReviewModel* r) { r->closeRuleNote(index); }));
        actions->addWidget(close);
        if (!first_)
            first_ = close;
        line->addLayout(actions);
        line->setAlignment(actions, Qt::AlignTop);
        // Leaves early, so a row with a note offers no confirming, correcting or dismissing: the
        // note has to be settled first.
        return;
    }
    auto* confirm = action(QStringLiteral("checkmark.circle.fill"), localized("Bestätigen"), primary, QStringLiteral("reviewConfirmButton"), this);
    connect(confirm, &QAbstractButton::clicked, this, later([index](AnalysisReviewModel* r) { r->confirmReviewItem(index); }));
    actions->addWidget(confirm);
    first_ = confirm;
    auto* correct = action(QStringLiteral("pencil.circle.fill"), localized("Korrigieren"), primary, QStringLiteral("reviewCorrectButton"), this);
    // A toggle, so pressing the pencil again while the field is open asks the model to end the
    // correction. The field itself appears only in the row built afterwards.
    connect(correct, &QAbstractButton::clicked, this, later([index](AnalysisReviewModel* r) { r->toggleCorrection(index); }));
    actions->addWidget(correct);
    const QString pillText = at.data(AnalysisReviewModel::ObservedIsCorrectRole).toString();
    // An empty text means that the pill does not apply to this item, so none is created.
    if (!pillText.isEmpty()) {
        auto* pill = new BriselPill(pillText, QStringLiteral("text.book.closed"), BriselPill::Variant::action, false, namesBox);
        pill->setObjectName(QStringLiteral("reviewObservedIsCorrectPill"));
        pill->setToolTip(
            localized("Gehörtes Wort ins Vokabular der Firma übernehmen — keine Korrekturregel, das Transkript bleibt unverändert"));
        pill->setCursor(Qt::PointingHandCursor);
        connect(pill, &QAbstractButton::clicked, this, later([index](AnalysisReviewModel* r) { r->acceptObservedReviewItem(index); }));
        // The names layout was filled further up, so the pill lands behind the suspected name or
        // the field and wraps below them when space runs out.
        names->addWidget(pill);
    }
    auto* dismiss = action(QStringLiteral("xmark.circle.fill"), localized("Verwerfen"), secondary, QStringLiteral("reviewDismissButton"), this);
    // Dismissing sets the item's state through the general setter, while the other answers have
    // methods of their own.
    connect(dismiss, &QAbstractButton::clicked, this, later([index](AnalysisReviewModel* r) {
        r->setReviewItemState(index, TranscriptReviewItem::State::Dismissed);
    }));
    actions->addWidget(dismiss);
    line->addLayout(actions);
    line->setAlignment(actions, Qt::AlignTop);
}

void ReviewItemRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // Fills the rounded shape only; the corners outside it keep whatever the parent has drawn
    // there.
    p.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
}
