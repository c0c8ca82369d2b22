#pragma once

#include <QByteArray>
#include <QIODevice>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// A request body that can be read once and never rewound. Qt's HTTP layer
// silently sends a request again when the connection drops before the answer,
// POSTs included; a start whose answer was lost would start a second, charged
// job. With a body it cannot rewind, Qt fails the request instead
// (ContentReSendError) and our own retry rules decide.
class SendOnceBody : public QIODevice {
public:
    // Takes ownership of an open, readable device.
    SendOnceBody(QIODevice* inner, QObject* parent = nullptr);

    // How long a connection may stay idle and still carry such a request.
    static constexpr int idleReuseSeconds = 2;

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override;

    // Sends `verb` with `body` (possibly empty) so that the transport cannot
    // repeat it. The body device becomes the reply's child.
    static QNetworkReply* send(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb,
        QIODevice* body);
    static QNetworkReply* send(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& verb,
        const QByteArray& body);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* inner_;
};
