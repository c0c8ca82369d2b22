#pragma once

#include <QString>

// Proof Key for Code Exchange: the verifier stays in this process, only its
// challenge travels in the sign-in address. Whoever catches the callback's
// code cannot turn it into a session without the verifier.
namespace PKCE {
// 43 characters of the base64url alphabet from 32 random bytes of the system's generator.
QString generateVerifier();
// base64url(SHA-256(verifier)) without padding (the "S256" method).
QString challenge(const QString& verifier);
// An unguessable value for the callback's "state" (22 base64url characters).
QString generateState();
}
