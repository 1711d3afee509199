#include "shared/SSH/SshUtils.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/RsaSignaturePadding.h"
#include "shared/Security/Buffer.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/dsa.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>

#include <algorithm>

namespace {

constexpr std::size_t kDsaHalf = 20;

log4cxx::LoggerPtr signatureLogger()
{
    return log4cxx::XLogger::getLogger(L"ssh");
}

std::wstring openSslErrorText()
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return convert::Utf8ToWide(text);
}

struct SigDeleter {
    void operator()(DSA_SIG* p) const noexcept { DSA_SIG_free(p); }
    void operator()(ECDSA_SIG* p) const noexcept { ECDSA_SIG_free(p); }
};

// The DER form of a signature object (i2d_DSA_SIG / i2d_ECDSA_SIG).
template <typename Sig, typename Encode>
CSshUtils::Bytes derOf(const Sig* sig, Encode encode)
{
    const int length = encode(sig, nullptr);
    if (length <= 0)
        return {};
    CSshUtils::Bytes der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    encode(sig, &out);
    return der;
}

} // namespace

bool CSshUtils::signData(const Bytes& data, Bytes& signature, const EVP_MD* md, EVP_PKEY* privateKey)
{
    const log4cxx::LoggerPtr logger = signatureLogger();
    const openssl_unique_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) {
        XLOG_ERROR(logger, L"signData: EVP_MD_CTX_create failed: " << openSslErrorText());
        return false;
    }
    const int keyType = privateKey != nullptr ? EVP_PKEY_get_base_id(privateKey) : 0;
    const bool edwards = keyType == EVP_PKEY_ED25519 || keyType == EVP_PKEY_ED448;
    if (EVP_DigestSignInit(context.get(), nullptr, edwards ? nullptr : md, nullptr, privateKey) != 1) {
        XLOG_ERROR(logger, L"signData: EVP_DigestSignInit failed: " << openSslErrorText());
        return false;
    }
    std::size_t length = 0;
    if (EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) != 1) {
        XLOG_ERROR(logger, L"signData: EVP_DigestSign (length check) failed: " << openSslErrorText());
        return false;
    }
    signature.assign(length, 0);
    if (EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) != 1) {
        XLOG_ERROR(logger, L"signData: EVP_DigestSign failed: " << openSslErrorText());
        return false;
    }
    switch (keyType) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_ED25519:
    case EVP_PKEY_ED448:
        signature.resize(length);
        return true;
    case EVP_PKEY_DSA:
        return formatSignatureDSA(signature);
    case EVP_PKEY_EC:
        return formatSignatureECC(signature);
    default:
        return false;
    }
}

bool CSshUtils::formatSignatureDSA(Bytes& signature)
{
    const unsigned char* in = signature.data();
    const std::unique_ptr<DSA_SIG, SigDeleter> sig(d2i_DSA_SIG(nullptr, &in, static_cast<long>(signature.size())));
    if (!sig) {
        XLOG_ERROR(signatureLogger(), L"signData: d2i_DSA_SIG failed: " << openSslErrorText());
        return false;
    }
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    DSA_SIG_get0(sig.get(), &r, &s);
    const int rLength = BN_num_bytes(r);
    const int sLength = BN_num_bytes(s);
    if (rLength > static_cast<int>(kDsaHalf) || sLength > static_cast<int>(kDsaHalf)) {
        XLOG_ERROR(signatureLogger(), L"Sign DSA: Bad signature size " << rLength << L", " << sLength
                                                                        << L" - SSH2 DSA keys cannot be larger than 1024 bits");
        return false;
    }
    signature.assign(2 * kDsaHalf, 0);
    BN_bn2bin(r, signature.data() + kDsaHalf - static_cast<std::size_t>(rLength));
    BN_bn2bin(s, signature.data() + 2 * kDsaHalf - static_cast<std::size_t>(sLength));
    return true;
}

bool CSshUtils::formatSignatureECC(Bytes& signature)
{
    const unsigned char* in = signature.data();
    const std::unique_ptr<ECDSA_SIG, SigDeleter> sig(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(signature.size())));
    if (!sig) {
        XLOG_ERROR(signatureLogger(), L"signData: d2i_ECDSA_SIG failed: " << openSslErrorText());
        return false;
    }
    signature.clear();
    CBuffer::putMpint(signature, ECDSA_SIG_get0_r(sig.get()));
    CBuffer::putMpint(signature, ECDSA_SIG_get0_s(sig.get()));
    return true;
}

bool CSshUtils::digestData(const std::uint8_t* data, std::size_t length, const EVP_MD* md, Bytes& digest)
{
    const log4cxx::LoggerPtr logger = signatureLogger();
    const int size = md != nullptr ? EVP_MD_get_size(md) : 0;
    digest.assign(size > 0 ? static_cast<std::size_t>(size) : 0, 0);
    const openssl_unique_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) {
        XLOG_ERROR(logger, L"digestData: EVP_MD_CTX_create failed: " << openSslErrorText());
        return false;
    }
    if (EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
        XLOG_ERROR(logger, L"digestData: EVP_DigestInit failed");
        return false;
    }
    if (EVP_DigestUpdate(context.get(), data, length) != 1) {
        XLOG_ERROR(logger, L"digestData: EVP_DigestUpdate failed");
        return false;
    }
    if (EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) != 1) {
        XLOG_ERROR(logger, L"digestData: EVP_DigestFinal failed");
        return false;
    }
    return true;
}

bool CSshUtils::digestData(const Bytes& data, const EVP_MD* md, Bytes& digest)
{
    return digestData(data.data(), data.size(), md, digest);
}

bool CSshUtils::verifySignature(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey)
{
    if (publicKey == nullptr) {
        XLOG_ERROR(signatureLogger(), L"Error validating signature: Public key was null");
        return false;
    }
    switch (EVP_PKEY_get_base_id(publicKey)) {
    case EVP_PKEY_DSA:
        return verifySignatureDSA(data, length, signature, signatureLength, md, publicKey);
    case EVP_PKEY_EC:
        return verifySignatureECC(data, length, signature, signatureLength, md, publicKey);
    case EVP_PKEY_ED25519:
    case EVP_PKEY_ED448:
        return verifySignatureEVP(data, length, signature, signatureLength, md, publicKey);
    case EVP_PKEY_RSA:
        return verifySignatureRSA(data, length, signature, signatureLength, md, publicKey);
    default:
        return false;
    }
}

bool CSshUtils::verifySignatureEVP(const std::uint8_t* data, std::uint64_t length, const std::uint8_t* signature,
                                   std::uint64_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey)
{
    const log4cxx::LoggerPtr logger = signatureLogger();
    const openssl_unique_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) {
        XLOG_ERROR(logger, L"verifySignatureEVP: EVP_MD_CTX_create failed: " << openSslErrorText());
        return false;
    }
    const int keyType = EVP_PKEY_get_base_id(publicKey);
    const bool edwards = keyType == EVP_PKEY_ED25519 || keyType == EVP_PKEY_ED448;
    if (EVP_DigestVerifyInit(context.get(), nullptr, edwards ? nullptr : md, nullptr, publicKey) != 1) {
        XLOG_ERROR(logger, L"verifySignatureEVP: EVP_DigestVerifyInit failed: " << openSslErrorText());
        return false;
    }
    if (EVP_DigestVerify(context.get(), signature, signatureLength, data, length) != 1) {
        XLOG_ERROR(logger, L"verifySignatureEVP: EVP_DigestVerify failed:" << openSslErrorText());
        return false;
    }
    return true;
}

bool CSshUtils::verifySignatureDSA(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                   std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey)
{
    const log4cxx::LoggerPtr logger = signatureLogger();
    if (signatureLength != 2 * kDsaHalf) {
        XLOG_ERROR(logger, L"verifySignatureDSA: Bad signature length " << signatureLength << L" != " << 2 * kDsaHalf);
        return false;
    }
    std::unique_ptr<DSA_SIG, SigDeleter> sig(DSA_SIG_new());
    if (!sig) {
        XLOG_ERROR(logger, L"verifySignatureDSA: DSA_SIG_new failed");
        return false;
    }
    BIGNUM* r = BN_bin2bn(signature, kDsaHalf, nullptr);
    BIGNUM* s = BN_bin2bn(signature + kDsaHalf, kDsaHalf, nullptr);
    if (r == nullptr || s == nullptr || DSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        XLOG_ERROR(logger, L"verifySignatureDSA: BN_bin2bn failed");
        return false;
    }
    const Bytes der = derOf(sig.get(), i2d_DSA_SIG);
    return verifySignatureEVP(data, length, der.data(), der.size(), md, publicKey);
}

bool CSshUtils::verifySignatureECC(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                   std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey)
{
    const log4cxx::LoggerPtr logger = signatureLogger();
    std::unique_ptr<ECDSA_SIG, SigDeleter> sig(ECDSA_SIG_new());
    if (!sig) {
        XLOG_ERROR(logger, L"verifySignatureECC: ECC_SIG_new failed");
        return false;
    }
    openssl_unique_ptr<BIGNUM> r(BN_new());
    openssl_unique_ptr<BIGNUM> s(BN_new());
    if (!r || !s) {
        XLOG_ERROR(logger, L"verifySignatureECC: BN_new failed");
        return false;
    }
    const Bytes blob(signature, signature + signatureLength);
    std::uint64_t at = CBuffer::getMpint(blob, 0, r.get());
    at = CBuffer::getMpint(blob, at, s.get());
    if (at == CBuffer::kFailed || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) {
        XLOG_ERROR(logger, L"verifySignatureECC: getMpint failed");
        return false;
    }
    (void)r.release(); // now owned by sig
    (void)s.release();
    const Bytes der = derOf(sig.get(), i2d_ECDSA_SIG);
    return verifySignatureEVP(data, length, der.data(), der.size(), md, publicKey);
}

bool CSshUtils::verifySignatureRSA(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* signature,
                                   std::uint32_t signatureLength, const EVP_MD* md, EVP_PKEY* publicKey)
{
    const int size = EVP_PKEY_get_size(publicKey);
    XLOG_DEBUG(signatureLogger(), L"RSA modulus length: " << size << L", Signature length: " << signatureLength);
    if (getCheckSignaturePaddingOnRSA() && size > 0 && signatureLength < static_cast<std::uint32_t>(size)) {
        Bytes padded(static_cast<std::size_t>(size), 0);
        std::copy_n(signature, signatureLength, padded.end() - signatureLength);
        return verifySignatureEVP(data, length, padded.data(), padded.size(), md, publicKey);
    }
    return verifySignatureEVP(data, length, signature, signatureLength, md, publicKey);
}
