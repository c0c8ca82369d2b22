/*
 * Hands out the keychain set by setShared, or else one QtLegacyKeychain kept for the whole
 * process.
 */
#include "platform/LegacyKeychain.h"

#include "platform/QtLegacyKeychain.h"

namespace {
LegacyKeychain* g_keychain = nullptr;
}

LegacyKeychain& LegacyKeychain::shared()
{
    static QtLegacyKeychain system;
    return g_keychain ? *g_keychain : system;
}

void LegacyKeychain::setShared(LegacyKeychain* keychain) { g_keychain = keychain; }
