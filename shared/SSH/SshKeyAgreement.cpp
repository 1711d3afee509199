#include "shared/SSH/SshKeyAgreement.h"

#include "shared/Security/SSLUtils.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/params.h>

#include <memory>

namespace sshkex {

namespace {

SshSecretResult failure(const wchar_t* text, bool withReason)
{
    std::wstring message(text);
    if (withReason)
        message += L": " + CSSLUtils::getErrorString(ERR_get_error());
    return {std::move(message), std::nullopt};
}

} // namespace

SshSecretResult deriveSharedSecret(EVP_PKEY* ownKey, EVP_PKEY* peerKey, const AgreementTexts& texts)
{
    unsigned int pad = 1;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_EXCHANGE_PARAM_PAD, &pad), OSSL_PARAM_construct_end()};

    std::unique_ptr<EVP_PKEY_CTX, OpenSSL_deleter> context(EVP_PKEY_CTX_new_from_pkey(nullptr, ownKey, nullptr));
    if (!context)
        return {std::wstring(texts.noContext), std::nullopt};
    if (EVP_PKEY_derive_init_ex(context.get(), params) <= 0)
        return {std::wstring(texts.initFailed), std::nullopt};
    if (EVP_PKEY_derive_set_peer_ex(context.get(), peerKey, 1) <= 0)
        return failure(texts.peerFailed, texts.withReason);
    if (EVP_PKEY_pairwise_check(context.get()) <= 0)
        return failure(texts.pairwiseFailed, texts.withReason);

    size_t length = 0;
    if (EVP_PKEY_derive(context.get(), nullptr, &length) <= 0 || length == 0)
        return failure(texts.lengthFailed, texts.withReason);
    std::vector<std::uint8_t> secret(length, 0);
    if (EVP_PKEY_derive(context.get(), secret.data(), &length) <= 0)
        return failure(texts.deriveFailed, texts.withReason);
    secret.resize(length);
    return {std::nullopt, std::move(secret)};
}

} // namespace sshkex
