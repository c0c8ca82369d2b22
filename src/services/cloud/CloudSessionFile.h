#pragma once

#include "platform/OutsideFile.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// "cloud_session.json" in the data folder: a JSON object whose values are all
// texts (access_token, refresh_token, email, user_id, linked_providers). It
// holds tokens, so it only ever exists with permissions 0600.
namespace CloudSessionFile {
QString path();
// The bytes as a JSON object whose values are all texts; nullopt otherwise.
std::optional<QMap<QString, QString>> parse(const QByteArray& data);
// The object when the file is a readable JSON object of texts; nullopt otherwise.
// Read through OutsideFile: a FIFO, a device or a file beyond maxBytes at its
// path is never read (the read runs on the main thread at start).
std::optional<QMap<QString, QString>> read();
constexpr qint64 maxBytes = 1024 * 1024;
// Why the file at path() cannot be read now (refusal: notRegular, tooLarge or
// unreadable; problem for the log); nothing when it can or when there is none.
// Looks through the same door as read(), and reads nothing.
struct Unreadable {
    OutsideFile::Refusal refusal;
    QString problem;
};
std::optional<Unreadable> problem();
// Writes pretty-printed JSON through a temporary file that is created 0600,
// synced and renamed over the old file, so no reader ever sees the tokens
// with wider permissions or half-written. Returns false on failure.
bool write(const QMap<QString, QString>& values);
void remove();
}
