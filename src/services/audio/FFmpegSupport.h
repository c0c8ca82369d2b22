#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <optional>

// Shared by the ffmpeg-driving services: their callbacks run on the main thread, and
// ffmpeg's error stream is taken only when it is valid UTF-8.
namespace FFmpegSupport {

inline void onMain(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

inline std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}
