/*
 * Builds a read-only sample transcript as a column of labels in a scroll area. The constructor
 * fetches the sample once from ExampleTranscript::make(), sets the header and a thin divider above
 * the scroll area, and calls row() for each utterance in the order the sample holds them. The
 * sample is a local of the constructor, so the finished sheet works from its labels alone.
 */
#include "views/mainwindow/library/ExampleTranscriptSheet.h"

#include "localization/LocalizationService.h"
#include "presentation/library/ExampleTranscript.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/Theme.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// One utterance as two lines: time stamp and speaker in a header line, the spoken words below. The
// name is looked up through `example`, as the utterance itself holds just its speaker.
QWidget* row(const ExampleTranscript& example, const Utterance& u, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("exampleUtterance"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* time = new KitLabel(ExampleTranscript::timeStamp(u.start), box);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    time->setFont(mono);
    time->setColorRole(Theme::Role::secondaryLabel);
    auto* name = new KitLabel(example.shownName(u.speaker), box);
    name->setObjectName(QStringLiteral("exampleSpeaker"));
    name->setFont(Theme::font(13, QFont::Bold));
    name->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    // The stamp is 11 px and the name 13, so both sit on a shared baseline; centring them would
    // set the smaller text off the line.
    head->addWidget(time, 0, Qt::AlignBaseline);
    head->addWidget(name, 0, Qt::AlignBaseline);
    head->addStretch(1);
    column->addLayout(head);
    auto* text = new KitLabel(u.text, box);
    text->setObjectName(QStringLiteral("exampleText"));
    text->setFont(Theme::font(13));
    text->setColorRole(Theme::Role::label);
    // Without wrapping, a long utterance would run out of sight, because the scroll area has no
    // horizontal bar.
    text->setWordWrap(true);
    column->addWidget(text);
    return box;
}
}

ExampleTranscriptSheet::ExampleTranscriptSheet(QWidget* parent)
    : BriselSheet(parent)
{
    setObjectName(QStringLiteral("exampleTranscriptSheet"));
    setMinimumSize(480, 420);
    const ExampleTranscript example = ExampleTranscript::make();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new BriselSheetHeader(localized("Beispiel-Transkript"), {}, dismissAction(), this));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("exampleScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which gives the wrapping labels a width to wrap to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto* noteText = new KitLabel(localized("Nur ein Beispiel — dieses Transkript wird nicht gespeichert."), content);
    noteText->setObjectName(QStringLiteral("exampleNote"));
    noteText->setFont(Theme::font(12));
    noteText->setColorRole(Theme::Role::secondaryLabel);
    noteText->setWordWrap(true);
    column->addLayout(KitLayout::iconLabelRow(QStringLiteral("info.circle"), 12, noteText, 6, KitLayout::RowEnd::labelFills));
    for (const Utterance& u : example.utterances)
        column->addWidget(row(example, u, content));
    // Takes up spare height, so a short sample stays at the top instead of spreading its rows.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    resize(560, 520);
}
