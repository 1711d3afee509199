#include "shared/SSH/SshEcUtils.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/SshKeyAgreement.h"

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

struct NistCurve {
    KeyExchangeType kexType;
    const char* curveName; // the SSH curve identifier
    const char* keyTypeName; // the ECDSA key type on this curve
    int nid;
    unsigned bits;
};

constexpr std::array<NistCurve, 3> kNistCurves{{
    {KeyExchangeType::EcdhNistp256, "nistp256", "ecdsa-sha2-nistp256", NID_X9_62_prime256v1, 256},
    {KeyExchangeType::EcdhNistp384, "nistp384", "ecdsa-sha2-nistp384", NID_secp384r1, 384},
    {KeyExchangeType::EcdhNistp521, "nistp521", "ecdsa-sha2-nistp521", NID_secp521r1, 521},
}};

const NistCurve* nistCurveByNid(int nid)
{
    for (const NistCurve& curve : kNistCurves)
        if (curve.nid == nid)
            return &curve;
    return nullptr;
}

constexpr sshkex::AgreementTexts kEcAgreementTexts{
    L"Unable to obtain EC context from host key",
    L"Unable start EC secret wtih params",
    L"Unable set EC peer public key",
    L"EC Peer and Host keys do not have the correct relationship",
    L"Unable get EC secret length",
    L"Unable create EC secret",
    true,
};

bool checkKey(EVP_PKEY* key, int (*check)(EVP_PKEY_CTX*))
{
    if (key == nullptr)
        return false;
    std::unique_ptr<EVP_PKEY_CTX, OpenSSL_deleter> context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context)
        return false;
    return check(context.get()) > 0;
}

} // namespace

int CSshEcUtils::key_type_to_nid(KeyExchangeType type)
{
    for (const NistCurve& curve : kNistCurves)
        if (curve.kexType == type)
            return curve.nid;
    XLOG_ERROR(loggers::ssh(), L"Unsupported Kex type '" << static_cast<std::int32_t>(type) << L"'");
    return 0;
}

int CSshEcUtils::key_curve_name_to_nid(const char* name)
{
    if (name != nullptr) {
        for (const NistCurve& curve : kNistCurves) {
            if (std::strcmp(name, curve.curveName) == 0 || std::strcmp(name, curve.keyTypeName) == 0)
                return curve.nid;
        }
    }
    XLOG_ERROR(loggers::ssh(),
               L"Unsupported EC curve name '" << convert::Utf8ToWide(name != nullptr ? name : "") << L"'");
    return -1;
}

unsigned CSshEcUtils::key_curve_nid_to_bits(int nid)
{
    if (const NistCurve* curve = nistCurveByNid(nid))
        return curve->bits;
    XLOG_ERROR(loggers::ssh(), L"Unsupported EC curve nid '" << nid << L"'");
    return 0;
}

const char* CSshEcUtils::key_curve_nid_to_name(int nid)
{
    if (const NistCurve* curve = nistCurveByNid(nid))
        return curve->curveName;
    XLOG_ERROR(loggers::ssh(), L"Unsupported EC curve nid '" << nid << L"'");
    return nullptr;
}

const EVP_MD* CSshEcUtils::key_ec_nid_to_evpmd(int nid)
{
    const unsigned bits = key_curve_nid_to_bits(nid);
    if (bits == 0) {
        XLOG_ERROR(loggers::ssh(), L"Invalid nid '" << nid << L"'");
        return EVP_sha256();
    }
    if (bits <= 256)
        return EVP_sha256();
    if (bits <= 384)
        return EVP_sha384();
    return EVP_sha512();
}

bool CSshEcUtils::checkPublicKey(EVP_PKEY* key)
{
    return checkKey(key, EVP_PKEY_public_check);
}

bool CSshEcUtils::checkPrivateKey(EVP_PKEY* key)
{
    return checkKey(key, EVP_PKEY_private_check);
}

SshKeyResult CSshEcUtils::createPeerKey(const EC_GROUP* group, const char* curveName, const EC_POINT* point)
{
    const size_t length = EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, nullptr);
    if (length == 0)
        return {L"Unable to get EC point size", nullptr};
    std::vector<unsigned char> octets(length, 0);
    if (EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, octets.data(), octets.size(), nullptr) == 0)
        return {L"Unable to get EC point conversion", nullptr};

    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(curveName), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, octets.data(), octets.size()),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, OpenSSL_deleter> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!context)
        return {L"Unable to create EC context", nullptr};
    if (EVP_PKEY_fromdata_init(context.get()) <= 0)
        return {L"Unable init EC key", nullptr};
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) <= 0)
        return {L"Unable import EC key", nullptr};
    return {std::nullopt, std::unique_ptr<EVP_PKEY, OpenSSL_deleter>(key)};
}

SshPointResult CSshEcUtils::getPublicPoint(const EC_GROUP* group, EVP_PKEY* key)
{
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &length) == 0 || length == 0)
        return {L"Unable to get EC point size", nullptr};
    std::vector<unsigned char> octets(length, 0);
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, octets.data(), octets.size(), &length) == 0)
        return {L"Unable to get EC point", nullptr};
    std::unique_ptr<EC_POINT, OpenSSL_deleter> point(EC_POINT_new(group));
    if (!point)
        return {L"Unable to get dup EC point", nullptr};
    std::unique_ptr<BN_CTX, OpenSSL_deleter> bnContext(BN_CTX_new());
    if (!bnContext)
        return {L"Unable to get EC point BN Context", nullptr};
    if (EC_POINT_oct2point(group, point.get(), octets.data(), length, bnContext.get()) == 0)
        return {L"Unable to get EC point conversion", nullptr};
    return {std::nullopt, std::move(point)};
}

SshSecretResult CSshEcUtils::computeSharedSecret(EVP_PKEY* ownKey, EVP_PKEY* peerKey)
{
    return sshkex::deriveSharedSecret(ownKey, peerKey, kEcAgreementTexts);
}
