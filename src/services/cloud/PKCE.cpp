/*
 * Produces the random values and the hash for the sign-in. Verifier and state share one helper and
 * differ only in length, while the challenge is computed from the verifier.
 */
#include "services/cloud/PKCE.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
QString randomBase64Url(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // The upper bound is exclusive, so each byte covers 0 to 255.
    for (char& c : data)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
}

namespace PKCE {

QString generateVerifier() { return randomBase64Url(32); }

QString challenge(const QString& verifier)
{
    // Hashes the verifier's text, not the bytes behind it, since the text is what the exchange
    // sends.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString generateState() { return randomBase64Url(16); }

}
