#pragma once
// The key agreement steps shared by ECDH and X25519/X448: derive a padded
// secret from the own key pair and a validated peer key. Only the failure
// texts differ between the two callers.

#include "shared/SSH/SshCryptoResult.h"

#include <openssl/evp.h>

namespace sshkex {

struct AgreementTexts {
    const wchar_t* noContext;
    const wchar_t* initFailed;
    const wchar_t* peerFailed;
    const wchar_t* pairwiseFailed;
    const wchar_t* lengthFailed;
    const wchar_t* deriveFailed;
    // Whether the library's reason text follows the last four texts.
    bool withReason;
};

SshSecretResult deriveSharedSecret(EVP_PKEY* ownKey, EVP_PKEY* peerKey, const AgreementTexts& texts);

} // namespace sshkex
