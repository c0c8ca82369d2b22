/*
 * Builds the whole tab in its constructor: a scrolling column with a header, then either a notice
 * that there are no transcripts or one TranscriptionMiniRow per meeting. The count state picks the
 * header text and can hold back the notice. Nothing is updated afterwards, so a changed list needs
 * a new tab.
 */
#include "views/mainwindow/participants/ParticipantTranscriptionsTab.h"

#include "localization/L10n.h"
#include "models/Transcription.h"
#include "localization/LocalizationService.h"
#include "views/mainwindow/participants/TranscriptionMiniRow.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

ParticipantTranscriptionsTab::ParticipantTranscriptionsTab(const QList<Transcription*>& transcriptions, Count count, bool isDemoMode,
    std::function<void(Transcription*)> onOpen, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("participantTranscriptionsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 16);
    column->setSpacing(8);
    const QString counted = count == Count::reading ? localized("Transkripte werden gelesen …")
        : count == Count::unread                    ? localized("Transkripte nicht gelesen")
                                                    : L10n::transcriptCount(int(transcriptions.size()));
    auto* header = new BriselSectionHeader(counted, QStringLiteral("waveform"), body);
    header->setObjectName(QStringLiteral("transcriptCountHeader"));
    column->addWidget(header);
    // An empty list during reading is not a result yet: the else branch then runs and adds no
    // rows.
    if (transcriptions.isEmpty() && count != Count::reading) {
        auto* none = new KitLabel(localized("Keine Transkripte"), body);
        none->setObjectName(QStringLiteral("noTranscripts"));
        none->setFont(Theme::font(12));
        none->setColorRole(Theme::Role::secondaryLabel);
        none->setContentsMargins(16, 8, 16, 8);
        column->addWidget(none);
    } else {
        auto* rows = new QVBoxLayout;
        rows->setContentsMargins(12, 0, 12, 0);
        rows->setSpacing(1);
        for (Transcription* t : transcriptions) {
            // A meeting can be deleted while its row is still shown. The QPointer then turns null
            // and the click does nothing, where a plain pointer would dangle. onOpen itself must
            // be callable, since calling an empty std::function throws.
            QPointer<Transcription> guarded(t);
            rows->addWidget(new TranscriptionMiniRow(t, isDemoMode, [onOpen, guarded] {
                if (guarded)
                    onOpen(guarded);
            }, body));
        }
        column->addLayout(rows);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(body);
}
