#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Answer records of the account, balance and payment endpoints.

struct AuthResponse {
    QString accessToken;
    QString refreshToken;
    QString email;
    QString userId;
};

struct UnlinkGoogleUserDTO {
    QString id;
    QString email;
};

struct UnlinkGoogleResponseDTO {
    bool success = false;
    QStringList providers_remaining;
    UnlinkGoogleUserDTO user;
};

// One booking of the credit account; amountCents is positive for credit added.
struct CloudTransaction {
    QString id;
    QString type;
    qint64 amountCents = 0;
    std::optional<QString> description;
    QString createdAt;
};
