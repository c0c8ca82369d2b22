/*
 * Keeps a label's text and visibility in step with the player's model: one function reads the
 * model's state afresh and sets both, at construction and on every unplayableChanged.
 */
#include "views/shared/UnplayableRecordingLabel.h"

#include "localization/LocalizationService.h"
#include "presentation/AudioPlayerViewModel.h"
#include "views/shared/Theme.h"

UnplayableRecordingLabel::UnplayableRecordingLabel(AudioPlayerViewModel& player, QWidget* parent)
    : KitLabel(localized("Die Aufnahme kann nicht abgespielt werden: Sie enthält mehrere Tonspuren oder Abschnitte, und sie "
                         "konnte nicht in eine einzige umgewandelt werden."),
          parent)
    , player_(player)
{
    setObjectName(QStringLiteral("unplayableLabel"));
    setFont(Theme::font(11));
    setColorRole(Theme::Role::secondaryLabel);
    setWordWrap(true);
    connect(&player_, &AudioPlayerViewModel::unplayableChanged, this, &UnplayableRecordingLabel::sync);
    // The signal tells only of later changes, so a state the model already has must be read here.
    sync();
}

void UnplayableRecordingLabel::sync()
{
    if (player_.isPreparing())
        setText(localized("Die Aufnahme wird für die Wiedergabe vorbereitet …"));
    else
        setText(localized("Die Aufnahme kann nicht abgespielt werden: Sie enthält mehrere Tonspuren oder Abschnitte, und sie "
                          "konnte nicht in eine einzige umgewandelt werden."));
    // Preparing is asked first above, so its text wins if both states hold; with neither, the
    // failure text is set but stays hidden.
    setVisible(player_.isUnplayable() || player_.isPreparing());
}
