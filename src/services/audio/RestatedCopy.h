#pragma once

#include <QString>
#include <QStringList>

// A copy of an audio file that states what it holds: its first audio
// stream's packets copied as they are (no new encoding) into a file of the
// same kind, whose writer states the length the packets reach. Made for the
// upload of a file cut off after it was written (an aborted copy or
// download), whose header still promises the whole: a backend that trusts
// the header would charge for sound that is not there.
namespace RestatedCopy {
// ffmpeg's arguments for the copy of `source` into `target` (same extension).
QStringList arguments(const QString& source, const QString& target);
// Blocking, on the finished copy. ffmpeg's FLAC writer takes the source's
// STREAMINFO block over as it was, with the sample count and the checksum of
// the whole; the count is set to what the copy's packets reach and the
// checksum cleared (0 means none). Other kinds need nothing. False when a
// FLAC copy could not be put right.
bool settle(const QString& copy);
}
