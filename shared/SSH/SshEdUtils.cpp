#include "shared/SSH/SshEdUtils.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/SshKeyAgreement.h"

#include <openssl/obj_mac.h>

#include <array>
#include <cstring>

namespace {

struct EdCurve {
    const char* sshName; // the key exchange method or key type name
    int nid;
    std::size_t rawKeySize;
    const char* algorithmName; // the library's name for keys of this kind
    bool isKeyExchange;
};

constexpr std::array<EdCurve, 4> kEdCurves{{
    {"curve25519-sha256", NID_X25519, 32, "X25519", true},
    {"curve448-sha512", NID_X448, 56, "X448", true},
    {"ssh-ed25519", NID_ED25519, 32, "ED25519", false},
    {"ssh-ed448", NID_ED448, 57, "ED448", false},
}};

const EdCurve* edCurveByNid(int nid)
{
    for (const EdCurve& curve : kEdCurves)
        if (curve.nid == nid)
            return &curve;
    return nullptr;
}

constexpr sshkex::AgreementTexts kEdAgreementTexts{
    L"Unable to obtain ED context from host key",
    L"Unable start ED secret wtih params",
    L"Unable set ED peer public key",
    L"ED Peer and Host keys do not have the correct relationship",
    L"Unable get ED secret length",
    L"Unable create ED secret",
    false,
};

} // namespace

int CSshEdUtils::key_type_to_nid(KeyExchangeType type)
{
    switch (type) {
    case KeyExchangeType::Curve25519Sha256:
        return NID_X25519;
    case KeyExchangeType::Curve448Sha512:
        return NID_X448;
    default:
        XLOG_ERROR(loggers::ssh(), L"Unsupported Kex type '" << static_cast<std::int32_t>(type) << L"'");
        return 0;
    }
}

int CSshEdUtils::key_curve_name_to_nid(const char* name)
{
    if (name != nullptr) {
        for (const EdCurve& curve : kEdCurves)
            if (std::strcmp(name, curve.sshName) == 0)
                return curve.nid;
    }
    XLOG_ERROR(loggers::ssh(),
               L"Unsupported ED curve name '" << convert::Utf8ToWide(name != nullptr ? name : "") << L"'");
    return -1;
}

std::size_t CSshEdUtils::key_nid_to_size(int nid)
{
    const EdCurve* curve = edCurveByNid(nid);
    return curve != nullptr ? curve->rawKeySize : 0;
}

const char* CSshEdUtils::key_curve_nid_to_name(int nid)
{
    if (const EdCurve* curve = edCurveByNid(nid))
        return curve->algorithmName;
    XLOG_ERROR(loggers::ssh(), L"Unsupported ED curve nid '" << nid << L"'");
    return nullptr;
}

const EVP_MD* CSshEdUtils::key_ed_nid_to_evpmd(int nid)
{
    if (nid == NID_X25519)
        return EVP_sha256();
    if (nid == NID_X448)
        return EVP_sha512();
    XLOG_ERROR(loggers::ssh(), L"Unsupported ED curve nid '" << nid << L"'");
    return nullptr;
}

std::vector<std::uint8_t> CSshEdUtils::getPublicKeyBuffer(int nid, EVP_PKEY* key)
{
    if (key == nullptr) {
        XLOG_ERROR(loggers::ssh(), L"ED Peer public key was empty");
        return {};
    }
    const std::size_t size = key_nid_to_size(nid);
    if (size == 0) {
        XLOG_ERROR(loggers::ssh(), L"Unable to identify ED keysize for type " << nid);
        return {};
    }
    std::vector<std::uint8_t> raw(size, 0);
    size_t length = raw.size();
    // The key must be of exactly this size: a shorter or longer key of
    // another type is refused rather than sent half-filled.
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != size) {
        XLOG_ERROR(loggers::ssh(), L"Unable to get ED peer public key");
        return {};
    }
    return raw;
}

SshKeyResult CSshEdUtils::createPeerKey(int nid, std::vector<std::uint8_t> rawKey)
{
    std::unique_ptr<EVP_PKEY, OpenSSL_deleter> key(
        EVP_PKEY_new_raw_public_key(nid, nullptr, rawKey.data(), rawKey.size()));
    if (!key)
        return {L"Unable generate ED peer public key", nullptr};
    return {std::nullopt, std::move(key)};
}

SshSecretResult CSshEdUtils::computeSharedSecret(EVP_PKEY* ownKey, EVP_PKEY* peerKey)
{
    return sshkex::deriveSharedSecret(ownKey, peerKey, kEdAgreementTexts);
}
