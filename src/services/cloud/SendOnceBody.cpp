#include "services/cloud/SendOnceBody.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

SendOnceBody::SendOnceBody(QIODevice* inner, QObject* parent)
    : QIODevice(parent)
    , inner_(inner)
{
    inner_->setParent(this);
    open(QIODevice::ReadOnly);
}

qint64 SendOnceBody::bytesAvailable() const { return inner_->bytesAvailable() + QIODevice::bytesAvailable(); }

qint64 SendOnceBody::readData(char* data, qint64 maxSize) { return inner_->read(data, maxSize); }

QNetworkReply* SendOnceBody::send(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb,
    QIODevice* body)
{
    auto* once = new SendOnceBody(body);
    // Without a length Qt would buffer the whole body first, and a buffered
    // body is one it can rewind.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size() - body->pos());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // Such a request fails where Qt would have sent it again, so it must not
    // go out on a kept-alive connection that the server is closing just then.
    // Servers close one after a few idle seconds (five is common), the very
    // pace of the status polls: a late poll met the close and failed without
    // an answer. A connection idle for longer than this is not reused.
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, idleReuseSeconds);
    QNetworkReply* reply = network.sendCustomRequest(request, verb, once);
    once->setParent(reply);
    return reply;
}

QNetworkReply* SendOnceBody::send(QNetworkAccessManager& network, const QNetworkRequest& request,
    const QByteArray& verb, const QByteArray& body)
{
    auto* buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    return send(network, request, verb, buffer);
}
