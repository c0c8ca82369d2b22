/*
 * Stores a new revision before signalling it, and stays silent when the value is unchanged.
 */
#include "services/speakers/SpeakerConfirmationTicker.h"

SpeakerConfirmationTicker::SpeakerConfirmationTicker(QObject* parent)
    : QObject(parent)
{
}

void SpeakerConfirmationTicker::setRevision(int revision)
{
    if (revision_ == revision)
        return;
    revision_ = revision;
    emit revisionChanged(revision_);
}
