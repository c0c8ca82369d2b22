#include "platform/audio/SoundServerIdentity.h"

#include <QByteArray>

void SoundServerIdentity::install()
{
    static const QByteArray ours = "application.name='Halvora' application.icon_name='halvora' application.id='halvora'";
    const QByteArray own = qgetenv("PULSE_PROP_OVERRIDE");
    if (own.startsWith(ours))
        return;
    // Of two entries with the same key the later wins: the user's come after ours.
    qputenv("PULSE_PROP_OVERRIDE", own.isEmpty() ? ours : ours + ' ' + own);
}
