#include "shared/Security/DhParameters.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/BigNum.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/SslText.h"

#include <openssl/core_names.h>
#include <openssl/err.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kGenerator = "2";

log4cxx::LoggerPtr dhLogger()
{
    return log4cxx::XLogger::getLogger(L"SSL");
}

bool fail(const wchar_t* message)
{
    ERR_clear_error();
    XLOG_ERROR(dhLogger(), message);
    return false;
}

openssl_unique_ptr<BIGNUM> bigNumParam(const EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    if (key == nullptr || EVP_PKEY_get_bn_param(key, name, &value) != 1)
        return {};
    return openssl_unique_ptr<BIGNUM>(value);
}

// A byte buffer that is wiped before it is released.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t size) : bytes(size) {}
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }

private:
    std::vector<unsigned char> bytes;
};

} // namespace

CDhParameters::CDhParameters(openssl_unique_ptr<EVP_PKEY> parameters) : key(std::move(parameters)) {}

std::shared_ptr<CDhParameters> CDhParameters::fromPrime(PrimeSource primeSource, const std::string& generator)
{
    openssl_unique_ptr<BIGNUM> prime(primeSource != nullptr ? primeSource(nullptr) : nullptr);
    if (!prime)
        return {};
    BIGNUM* parsed = nullptr;
    if (BN_dec2bn(&parsed, generator.c_str()) == 0) {
        ERR_clear_error();
        return {};
    }
    openssl_unique_ptr<BIGNUM> base(parsed);

    openssl_unique_ptr<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, prime.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, base.get()) != 1) {
        ERR_clear_error();
        return {};
    }
    openssl_unique_ptr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    openssl_unique_ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* made = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        ERR_clear_error();
        return {};
    }
    return std::make_shared<CDhParameters>(openssl_unique_ptr<EVP_PKEY>(made));
}

std::shared_ptr<CDhParameters> CDhParameters::group1()
{
    return fromPrime(&BN_get_rfc2409_prime_1024, kGenerator);
}

std::shared_ptr<CDhParameters> CDhParameters::group14()
{
    return fromPrime(&BN_get_rfc3526_prime_2048, kGenerator);
}

std::shared_ptr<CDhParameters> CDhParameters::group15()
{
    return fromPrime(&BN_get_rfc3526_prime_3072, kGenerator);
}

std::shared_ptr<CDhParameters> CDhParameters::group16()
{
    return fromPrime(&BN_get_rfc3526_prime_4096, kGenerator);
}

std::shared_ptr<CDhParameters> CDhParameters::group17()
{
    return fromPrime(&BN_get_rfc3526_prime_6144, kGenerator);
}

std::shared_ptr<CDhParameters> CDhParameters::group18()
{
    return fromPrime(&BN_get_rfc3526_prime_8192, kGenerator);
}

std::shared_ptr<CDhParameters> CDhParameters::selectGroupExchangeGroup(int minimumBits, int preferredBits)
{
    const int bits = std::max(minimumBits, preferredBits);
    if (bits <= 2048)
        return group14();
    if (bits <= 4096)
        return group16();
    if (bits <= 6144)
        return group17();
    return group18();
}

bool CDhParameters::computeKey(CBigNum& sharedSecret, CBigNum& serverPublic, const CBigNum& peerPublic)
{
    if (!key)
        return fail(L"Unable to compute DH Key : DH parameter was NULL");

    openssl_unique_ptr<EVP_PKEY_CTX> keygen(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!keygen)
        return fail(L"Unable to compute DH Key : get context");
    if (EVP_PKEY_keygen_init(keygen.get()) != 1)
        return fail(L"Unable to compute DH Key : keygen init");
    EVP_PKEY* generated = nullptr;
    if (EVP_PKEY_generate(keygen.get(), &generated) != 1) {
        const std::string reason = sslerror::nextFullText(ssltext::kErrorTextBytes - 1);
        ERR_clear_error();
        XLOG_ERROR(dhLogger(), L"Unable to generate DH key: " << convert::Utf8ToWide(reason));
        return false;
    }
    key.reset(generated);
    keygen.reset();

    openssl_unique_ptr<BIGNUM> ownPublic = bigNumParam(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
    if (!ownPublic)
        return fail(L"Unable to compute DH Key : unable to get host public key");

    openssl_unique_ptr<EVP_PKEY> peer(EVP_PKEY_new());
    if (!peer || EVP_PKEY_copy_parameters(peer.get(), key.get()) != 1)
        return fail(L"Unable to compute DH Key : copy parameters");

    const int peerLength = peerPublic.isEmpty() ? 0 : BN_num_bytes(peerPublic.get());
    if (peerLength <= 0)
        return fail(L"Unable to compute DH Key : prepare peer public key");
    std::vector<unsigned char> peerBytes(static_cast<std::size_t>(peerLength));
    if (BN_bn2bin(peerPublic.get(), peerBytes.data()) != peerLength)
        return fail(L"Unable to compute DH Key : prepare peer public key");
    if (EVP_PKEY_set1_encoded_public_key(peer.get(), peerBytes.data(), peerBytes.size()) != 1)
        return fail(L"Unable to compute DH Key : set peer public key");

    openssl_unique_ptr<EVP_PKEY_CTX> derive(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!derive || EVP_PKEY_derive_init(derive.get()) != 1)
        return fail(L"Unable to compute DH Key : derive init");
    if (EVP_PKEY_derive_set_peer_ex(derive.get(), peer.get(), 1) != 1)
        return fail(L"Unable to compute DH Key : set and verify peer public key");
    std::size_t secretLength = 0;
    if (EVP_PKEY_derive(derive.get(), nullptr, &secretLength) != 1 || secretLength == 0)
        return fail(L"Unable to compute DH Key : size shared secret");
    SecretBytes secretBytes(secretLength);
    if (EVP_PKEY_derive(derive.get(), secretBytes.data(), &secretLength) != 1 || secretLength > secretBytes.size())
        return fail(L"Unable to compute DH Key : derive shared secret");
    openssl_unique_ptr<BIGNUM> secret(BN_bin2bn(secretBytes.data(), static_cast<int>(secretLength), nullptr));
    if (!secret)
        return fail(L"Unable to compute DH Key : format shared secret");

    sharedSecret = secret.get();
    serverPublic = ownPublic.get();
    XLOG_INFO(dhLogger(), L"DH Key sizes: Server Public '" << CSSLUtils::getKeyBits(key.get()) << L"', Client Public '"
                                                           << CSSLUtils::getKeyBits(peer.get()) << L"'");
    return true;
}

bool CDhParameters::getParameters(CBigNum& p, CBigNum& g) const
{
    openssl_unique_ptr<BIGNUM> prime = bigNumParam(key.get(), OSSL_PKEY_PARAM_FFC_P);
    if (!prime)
        return fail(L"Unable to get DH Parameters PG: p");
    openssl_unique_ptr<BIGNUM> base = bigNumParam(key.get(), OSSL_PKEY_PARAM_FFC_G);
    if (!base)
        return fail(L"Unable to get DH Parameters PG: g");
    p = prime.get();
    g = base.get();
    return true;
}

bool CDhParameters::getParameters(CBigNum& p, CBigNum& g, CBigNum& q) const
{
    openssl_unique_ptr<BIGNUM> prime = bigNumParam(key.get(), OSSL_PKEY_PARAM_FFC_P);
    if (!prime)
        return fail(L"Unable to get DH Parameters PGQ: p");
    openssl_unique_ptr<BIGNUM> base = bigNumParam(key.get(), OSSL_PKEY_PARAM_FFC_G);
    if (!base)
        return fail(L"Unable to get DH Parameters PGQ : g");
    p = prime.get();
    g = base.get();
    openssl_unique_ptr<BIGNUM> pMinusOne(BN_new());
    if (!pMinusOne || BN_sub(pMinusOne.get(), prime.get(), BN_value_one()) != 1) {
        const std::string reason = sslerror::nextFullText(ssltext::kErrorTextBytes - 1);
        ERR_clear_error();
        XLOG_ERROR(dhLogger(), L"Unable to create q Diffie-Hellman parameter: " << convert::Utf8ToWide(reason));
        return false;
    }
    q = pMinusOne.get();
    return true;
}
