// The blob side of CSshKeySerializer: public keys to SSH key blobs and back.
// The text side (key files, key lines, exports, fingerprints) is in
// SshKeySerializerText.cpp.

#include "shared/SSH/SshKeySerializer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/BufferReader.h"
#include "shared/SSH/SshEcUtils.h"
#include "shared/SSH/SshEdUtils.h"
#include "shared/Security/Buffer.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>

#include <array>
#include <exception>
#include <stdexcept>

namespace {

// RFC 6187 certificate and OCSP response lists hold at most this many items.
constexpr std::uint32_t kMaxX509ListCount = 32;

constexpr std::array<const char*, 4> kRsaTypeNames{"ssh-rsa", "rsa-sha2-256", "rsa-sha2-512", "rsa"};
constexpr std::array<const char*, 2> kDsaTypeNames{"ssh-dss", "dss"};
constexpr std::array<const char*, 3> kEcdsaTypeNames{"ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                                                     "ecdsa-sha2-nistp521"};
constexpr std::array<const char*, 2> kEdTypeNames{"ssh-ed25519", "ssh-ed448"};
constexpr std::array<const char*, 6> kX509TypeNames{"x509v3-ssh-dss",
                                                    "x509v3-ssh-rsa",
                                                    "x509v3-rsa2048-sha256",
                                                    "x509v3-ecdsa-sha2-nistp256",
                                                    "x509v3-ecdsa-sha2-nistp384",
                                                    "x509v3-ecdsa-sha2-nistp521"};

template <std::size_t N>
bool isOneOf(const std::string& name, const std::array<const char*, N>& names)
{
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

// The text of the oldest queued library error.
std::wstring opensslErrorText()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return convert::Utf8ToWide(text);
}

// ---- writing

using BlobResult = CSshKeySerializer::BlobResult;
using Bytes = CSshKeySerializer::Bytes;

BlobResult blobFailure(const wchar_t* text)
{
    return {false, std::wstring(text)};
}

openssl_unique_ptr<BIGNUM> fetchBigNumber(EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        return {};
    return openssl_unique_ptr<BIGNUM>(value);
}

BlobResult putRsaBlob(Bytes& blob, EVP_PKEY* key)
{
    auto e = fetchBigNumber(key, OSSL_PKEY_PARAM_RSA_E);
    if (!e)
        return blobFailure(L"Unable to get EVP_PKEY RSA e for SSH key");
    auto n = fetchBigNumber(key, OSSL_PKEY_PARAM_RSA_N);
    if (!n)
        return blobFailure(L"Unable to get EVP_PKEY RSA n for SSH key");
    CBuffer::putString(blob, "ssh-rsa");
    CBuffer::putMpint(blob, e.get());
    CBuffer::putMpint(blob, n.get());
    return {true, std::nullopt};
}

BlobResult putDsaBlob(Bytes& blob, EVP_PKEY* key)
{
    auto p = fetchBigNumber(key, OSSL_PKEY_PARAM_FFC_P);
    if (!p)
        return blobFailure(L"Unable to get EVP_PKEY DSA p for SSH key");
    auto g = fetchBigNumber(key, OSSL_PKEY_PARAM_FFC_G);
    if (!g)
        return blobFailure(L"Unable to get EVP_PKEY DSA g for SSH key");
    auto q = fetchBigNumber(key, OSSL_PKEY_PARAM_FFC_Q);
    if (!q)
        return blobFailure(L"Unable to get EVP_PKEY DSA q for SSH key");
    auto pub = fetchBigNumber(key, OSSL_PKEY_PARAM_PUB_KEY);
    if (!pub)
        return blobFailure(L"Unable to get EVP_PKEY DSA pub for SSH key");
    CBuffer::putString(blob, "ssh-dss");
    CBuffer::putMpint(blob, p.get());
    CBuffer::putMpint(blob, q.get());
    CBuffer::putMpint(blob, g.get());
    CBuffer::putMpint(blob, pub.get());
    return {true, std::nullopt};
}

BlobResult putEcdsaBlob(Bytes& blob, EVP_PKEY* key)
{
    size_t nameLength = 0;
    if (EVP_PKEY_get_group_name(key, nullptr, 0, &nameLength) != 1)
        return blobFailure(L"Unable to get size of EVP_PKEY group name for SSH key");
    std::string groupName(nameLength + 1, '\0');
    if (EVP_PKEY_get_group_name(key, groupName.data(), groupName.size(), &nameLength) != 1)
        return blobFailure(L"Unable to get EVP_PKEY group name for SSH key");
    groupName.resize(nameLength);

    size_t pointLength = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &pointLength) != 1)
        return blobFailure(L"Unable to get size of EVP_PKEY EC public key for SSH key");
    Bytes point(pointLength, 0);
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(),
                                        &pointLength) != 1)
        return blobFailure(L"Unable to get EVP_PKEY EC public key for SSH key");
    point.resize(pointLength);

    const char* curveName = nullptr;
    const int nid = OBJ_txt2nid(groupName.c_str());
    if (nid == NID_undef) {
        const int bits = EVP_PKEY_get_bits(key);
        curveName = bits <= 256 ? "nistp256" : bits <= 384 ? "nistp384" : "nistp521";
    } else {
        curveName = CSshEcUtils::key_curve_nid_to_name(nid);
        if (curveName == nullptr)
            return {false, std::nullopt};
    }
    CBuffer::putString(blob, std::string("ecdsa-sha2-") + curveName);
    CBuffer::putString(blob, curveName);
    CBuffer::putStringBuffer(blob, point);
    return {true, std::nullopt};
}

BlobResult putEdBlob(Bytes& blob, EVP_PKEY* key, const char* typeName)
{
    size_t length = 0;
    if (EVP_PKEY_get_raw_public_key(key, nullptr, &length) != 1)
        return blobFailure(L"Unable to get size of EVP_PKEY ED public key for SSH key");
    Bytes raw(length, 0);
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1)
        return blobFailure(L"Unable to get EVP_PKEY ED public key for SSH key");
    raw.resize(length);
    CBuffer::putString(blob, typeName);
    CBuffer::putStringBuffer(blob, raw);
    return {true, std::nullopt};
}

// ---- reading

using KeyParameters = CSshKeySerializer::KeyParameters;
using KeyOwner = std::unique_ptr<CSslPKey>;

openssl_unique_ptr<BIGNUM> readMpint(CBufferReader& reader, const char* fieldName)
{
    openssl_unique_ptr<BIGNUM> value(BN_new());
    if (!value)
        throw std::runtime_error("out of memory");
    reader.getMpint(value.get(), fieldName);
    // Key numbers are positive: a negative value is a malformed field.
    if (BN_is_negative(value.get()))
        throw std::out_of_range(fieldName);
    return value;
}

KeyOwner readRsaKey(CBufferReader& reader)
{
    KeyParameters parameters;
    parameters.emplace_back(OSSL_PKEY_PARAM_RSA_E, readMpint(reader, "RSA E"));
    parameters.emplace_back(OSSL_PKEY_PARAM_RSA_N, readMpint(reader, "RSA N"));
    return CSshKeySerializer::createPublicKey("RSA", parameters);
}

KeyOwner readDsaKey(CBufferReader& reader)
{
    auto p = readMpint(reader, "DSA P");
    auto q = readMpint(reader, "DSA Q");
    auto g = readMpint(reader, "DSA G");
    auto y = readMpint(reader, "DSA Y");
    KeyParameters parameters;
    parameters.emplace_back(OSSL_PKEY_PARAM_FFC_P, std::move(p));
    parameters.emplace_back(OSSL_PKEY_PARAM_FFC_Q, std::move(q));
    parameters.emplace_back(OSSL_PKEY_PARAM_FFC_G, std::move(g));
    parameters.emplace_back(OSSL_PKEY_PARAM_PUB_KEY, std::move(y));
    return CSshKeySerializer::createPublicKey("DSA", parameters);
}

KeyOwner readEcdsaKey(CBufferReader& reader, const std::string& typeName)
{
    // The curve follows the key type; the identifier field is read past.
    std::string identifier;
    reader.getString(identifier, "Curve Name");
    const int nid = CSshEcUtils::key_curve_name_to_nid(typeName.c_str());
    if (nid <= 0) {
        XLOG_ERROR(loggers::ssh(), L"getSshKeyFromString: Unrecognized EC curve nid");
        return {};
    }
    const char* opensslName = OSSL_EC_curve_nid2name(nid);
    if (opensslName == nullptr) {
        XLOG_ERROR(loggers::ssh(), L"Unable to get OSSL EC curve name");
        return {};
    }
    openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name_ex(nullptr, nullptr, nid));
    if (!group) {
        XLOG_ERROR(loggers::ssh(), L"Unable to get EC group name");
        return {};
    }
    Bytes point;
    if (reader.getEcpointOctetString(group.get(), point) == CBuffer::kFailed) {
        XLOG_ERROR(loggers::ssh(), L"getSshKeyFromString: can't read ecdsa key point");
        return {};
    }
    KeyParameters parameters;
    parameters.emplace_back(OSSL_PKEY_PARAM_GROUP_NAME, std::string(opensslName));
    parameters.emplace_back(OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, std::string("uncompressed"));
    parameters.emplace_back(OSSL_PKEY_PARAM_EC_FIELD_TYPE, std::string("prime-field"));
    parameters.emplace_back(OSSL_PKEY_PARAM_PUB_KEY, std::move(point));
    return CSshKeySerializer::createPublicKey("EC", parameters);
}

KeyOwner readEdKey(CBufferReader& reader, const std::string& typeName)
{
    const int nid = CSshEdUtils::key_curve_name_to_nid(typeName.c_str());
    if (nid <= 0) {
        XLOG_ERROR(loggers::ssh(), L"getSshKeyFromString: Unrecognized ED curve nid");
        return {};
    }
    std::uint32_t length = 0;
    if (reader.getUint32(length) == CBuffer::kFailed || length != CSshEdUtils::key_nid_to_size(nid)) {
        XLOG_ERROR(loggers::ssh(), L"getSshKeyFromString: bad ED key length");
        return {};
    }
    Bytes raw;
    if (reader.getBytes(length, raw) == CBuffer::kFailed) {
        XLOG_ERROR(loggers::ssh(), L"getSshKeyFromString: can't read ED key");
        return {};
    }
    KeyParameters parameters;
    parameters.emplace_back(OSSL_PKEY_PARAM_PUB_KEY, std::move(raw));
    return CSshKeySerializer::createPublicKey(CSshEdUtils::key_curve_nid_to_name(nid), parameters);
}

openssl_unique_ptr<X509> decodeCertificate(const std::string& der)
{
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    return openssl_unique_ptr<X509>(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// RFC 6187: certificates (the user's own first), then OCSP responses. The
// key is that of the first certificate that decodes; nothing is verified.
KeyOwner readX509Key(CBufferReader& reader)
{
    std::uint32_t certificateCount = 0;
    reader.getUint32(certificateCount, "Certificate Count");
    if (certificateCount > kMaxX509ListCount)
        return {};
    std::vector<std::string> certificates(certificateCount);
    for (std::string& certificate : certificates)
        reader.getString(certificate, "Certificate");

    std::uint32_t responseCount = 0;
    reader.getUint32(responseCount, "OCSP Response Count");
    if (responseCount > kMaxX509ListCount)
        return {};
    for (std::uint32_t i = 0; i < responseCount; ++i) {
        std::string response;
        reader.getString(response, "OCSP Response");
    }

    KeyOwner key;
    for (const std::string& der : certificates) {
        auto certificate = decodeCertificate(der);
        if (certificate && !key)
            key = CSSLUtils::getPublicKey(certificate.get());
    }
    return key;
}

// Pushes one parameter value onto the builder.
bool pushParameter(OSSL_PARAM_BLD* builder, const char* name, const CSshKeySerializer::KeyParameterValue& value)
{
    if (const auto* number = std::get_if<openssl_unique_ptr<BIGNUM>>(&value))
        return *number && OSSL_PARAM_BLD_push_BN(builder, name, number->get()) == 1;
    if (const auto* text = std::get_if<std::string>(&value))
        return OSSL_PARAM_BLD_push_utf8_string(builder, name, text->c_str(), text->size()) == 1;
    const Bytes& octets = std::get<Bytes>(value);
    return OSSL_PARAM_BLD_push_octet_string(builder, name, octets.data(), octets.size()) == 1;
}

} // namespace

bool CSshKeySerializer::putSshKeyToBuffer(Bytes& blob, X509* certificate, const std::wstring& /*hostKeyAlgorithm*/)
{
    openssl_unique_ptr<EVP_PKEY> key(certificate != nullptr ? X509_get_pubkey(certificate) : nullptr);
    if (!key) {
        XLOG_ERROR(loggers::ssh(), L"Unable to get EVP_PKEY from X509 for SSH key");
        return false;
    }
    XLOG_DEBUG(loggers::ssh(), L"SSH key bits: " << EVP_PKEY_get_bits(key.get()));
    const auto [written, error] = putPublicKeyBlob(blob, key.get());
    if (!written) {
        XLOG_ERROR(loggers::ssh(), (error ? *error : std::wstring(L"Unknown Error")));
        return false;
    }
    return true;
}

CSshKeySerializer::BlobResult CSshKeySerializer::putPublicKeyBlob(Bytes& blob, EVP_PKEY* key)
{
    if (key == nullptr)
        return blobFailure(L"Missing EVP_PKEY");
    // Each writer fetches every value before it appends anything, so the
    // blob is left as it was on failure.
    const int type = EVP_PKEY_get_id(key);
    switch (type) {
    case EVP_PKEY_RSA:
        return putRsaBlob(blob, key);
    case EVP_PKEY_DSA:
        return putDsaBlob(blob, key);
    case EVP_PKEY_EC:
        return putEcdsaBlob(blob, key);
    case EVP_PKEY_ED25519:
        return putEdBlob(blob, key, "ssh-ed25519");
    case EVP_PKEY_ED448:
        return putEdBlob(blob, key, "ssh-ed448");
    default:
        return {false, L"Unknown key type: " + std::to_wstring(type)};
    }
}

std::unique_ptr<CSslPKey> CSshKeySerializer::getSshKeyFromString(const std::string& algorithm,
                                                                 const std::string& blob)
{
    if (algorithm == "x509v3-sign-rsa" || algorithm == "x509v3-sign-dsa") {
        auto certificate = decodeCertificate(blob);
        if (!certificate)
            return {};
        return CSSLUtils::getPublicKey(certificate.get());
    }

    try {
        CBufferReader reader(Bytes(blob.begin(), blob.end()));
        std::string typeName;
        if (reader.getString(typeName) == CBuffer::kFailed) {
            XLOG_DEBUG(loggers::ssh(), L"Unrecognized SSH key type");
            return {};
        }
        if (isOneOf(typeName, kRsaTypeNames))
            return readRsaKey(reader);
        if (isOneOf(typeName, kDsaTypeNames))
            return readDsaKey(reader);
        if (isOneOf(typeName, kEcdsaTypeNames))
            return readEcdsaKey(reader, typeName);
        if (isOneOf(typeName, kEdTypeNames))
            return readEdKey(reader, typeName);
        if (isOneOf(typeName, kX509TypeNames))
            return readX509Key(reader);
        return {};
    } catch (const std::exception& e) {
        XLOG_ERROR(loggers::ssh(), L"Error retrieving key values: " << convert::Utf8ToWide(e.what()));
        return {};
    }
}

std::unique_ptr<CSslPKey> CSshKeySerializer::createPublicKey(const std::string& keyType,
                                                             const KeyParameters& parameters)
{
    const std::wstring type = convert::Utf8ToWide(keyType);
    openssl_unique_ptr<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    if (!builder) {
        XLOG_ERROR(loggers::ssh(), L"createPublicKey: Unable to build parameters for " << type << L" key");
        return {};
    }
    bool allPushed = true;
    for (const auto& [name, value] : parameters) {
        if (!pushParameter(builder.get(), name, value)) {
            XLOG_ERROR(loggers::ssh(), L"createPublicKey: Failed to push " << convert::Utf8ToWide(name)
                                                                       << L" into param build for " << type
                                                                       << L" key");
            allPushed = false;
        }
    }
    if (!allPushed) {
        XLOG_ERROR(loggers::ssh(), L"createPublicKey: Failed to push all values for " << type << L" key");
        return {};
    }
    openssl_unique_ptr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    if (!params) {
        XLOG_ERROR(loggers::ssh(), L"createPublicKey: Failed to construct params from build for "
                                    << type << L" key: " << opensslErrorText());
        return {};
    }
    openssl_unique_ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, keyType.c_str(), nullptr));
    if (!context) {
        XLOG_ERROR(loggers::ssh(), L"createPublicKey: EVP_PKEY_CTX_new failed for " << type << L" key: "
                                                                                 << opensslErrorText());
        return {};
    }
    EVP_PKEY* rawKey = nullptr;
    if (EVP_PKEY_fromdata_init(context.get()) < 1 ||
        EVP_PKEY_fromdata(context.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params.get()) < 1) {
        XLOG_ERROR(loggers::ssh(), L"createPublicKey: EVP_PKEY_fromdata failed for " << type << L" key: "
                                                                                  << opensslErrorText());
        return {};
    }
    openssl_unique_ptr<EVP_PKEY> key(rawKey);
    openssl_unique_ptr<EVP_PKEY_CTX> checkContext(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!checkContext) {
        XLOG_ERROR(loggers::ssh(), L"createPublicKey: EVP_PKEY_CTX_new_from_pkey failed for "
                                    << type << L" key: " << opensslErrorText());
        return {};
    }
    if (EVP_PKEY_public_check(checkContext.get()) <= 0) {
        XLOG_ERROR(loggers::ssh(), L"createPublicKey: EVP_PKEY_public_check failed for " << type << L" key: "
                                                                                      << opensslErrorText());
        return {};
    }
    return std::make_unique<CSslPKey>(std::move(key));
}
