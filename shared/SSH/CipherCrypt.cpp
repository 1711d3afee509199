// Keying and applying the packet cipher of one direction.

#include "shared/SSH/Cipher.h"

#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <array>
#include <cstring>

namespace {

constexpr std::size_t kChaChaKeyLength = 32;
constexpr std::size_t kChaChaPolyKeyLength = 32;
constexpr std::size_t kChaChaNonceBlockLength = 16;

log4cxx::LoggerPtr cipherLogger()
{
    return log4cxx::XLogger::getLogger(L"ssh");
}

// The key bytes [from, from + 32), cut or zero-padded to 32 bytes.
CCipher::Bytes chachaKeyPart(const CCipher::Bytes& key, std::size_t from)
{
    CCipher::Bytes part(kChaChaKeyLength, 0);
    for (std::size_t i = 0; i < kChaChaKeyLength && from + i < key.size(); ++i)
        part[i] = key[from + i];
    return part;
}

// The 16-byte IV of OpenSSL's ChaCha20 for one packet: the 64-bit block
// counter little-endian, then the 64-bit packet sequence number big-endian.
std::array<std::uint8_t, kChaChaNonceBlockLength> chachaNonceBlock(std::uint32_t counter, std::uint32_t sequence)
{
    std::array<std::uint8_t, kChaChaNonceBlockLength> block{};
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<std::uint8_t>(counter >> (8 * i));
    for (int i = 0; i < 4; ++i)
        block[12 + i] = static_cast<std::uint8_t>(sequence >> (8 * (3 - i)));
    return block;
}

// Wipes a key copy when it goes.
struct WipedBytes {
    CCipher::Bytes bytes;
    ~WipedBytes()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

} // namespace

bool CCipher::init(const Bytes& key, const Bytes& iv, int mode)
{
    const log4cxx::LoggerPtr logger = cipherLogger();
    XLOG_DEBUG(logger, L"CCipher::init : " << (m_definition ? 1 : 0));
    if (!m_definition)
        return false;
    const CCipherDef& def = *m_definition;
    m_mode = mode;
    const bool chacha = (def.flags & kCipherFlagChaChaPoly) != 0;
    WipedBytes keyCopy{key};

    if (def.number == kCipherNumberDes) {
        XLOG_WARN(logger, L"Warning: use of DES is strongly discouraged due to cryptographic weaknesses");
        if (keyCopy.bytes.size() > def.keyLength)
            keyCopy.bytes.resize(def.keyLength);
    }
    if (chacha && keyCopy.bytes.size() < def.keyLength) {
        XLOG_ERROR(logger, L"CCipher::init: CHACHA20_POLY1305 lacks required keydata: " << keyCopy.bytes.size());
        return false;
    }
    if (keyCopy.bytes.size() < def.keyLength) {
        XLOG_ERROR(logger, L"CCipher::init: key length " << keyCopy.bytes.size() << L" is insufficient for " << def.name);
        return false;
    }
    WipedBytes cipherKey{chacha ? chachaKeyPart(keyCopy.bytes, 0) : keyCopy.bytes};
    if (!chacha && cipherKey.bytes.size() > def.keyLength)
        cipherKey.bytes.resize(def.keyLength);

    const std::size_t ivNeeded = def.ivLength != 0 ? def.ivLength : (chacha ? 0 : def.blockSize);
    if (iv.size() < ivNeeded) {
        XLOG_ERROR(logger, L"CCipher::init: iv length " << iv.size() << L" is insufficient for " << def.name);
        return false;
    }
    Bytes ivCopy(iv.begin(), iv.begin() + static_cast<std::ptrdiff_t>(ivNeeded));

    if (def.evpCipher == nullptr) {
        XLOG_ERROR(logger, L"CCipher::init: Cipher type was NULL");
        return false;
    }
    const EVP_CIPHER* cipher = def.evpCipher();
    if (isNone() && CSSLUtils::isFIPSModeEnabled()) {
        m_fetchedCipher.reset(EVP_CIPHER_fetch(nullptr, "NULL", "fips=no"));
        cipher = m_fetchedCipher.get();
    }
    if (cipher == nullptr) {
        XLOG_ERROR(logger, L"Unable to load cipher in fips mode");
        return false;
    }

    m_context.reset(EVP_CIPHER_CTX_new());
    if (!m_context) {
        XLOG_ERROR(logger, L"Unable to allocate EVP_CIPHER_CTX");
        return false;
    }
    const int encrypt = mode == kEncrypt ? 1 : 0;
    if (EVP_CipherInit_ex(m_context.get(), cipher, nullptr, nullptr, ivCopy.empty() ? nullptr : ivCopy.data(),
                          encrypt) != 1) {
        XLOG_ERROR(logger, L"CCipher::init: EVP_CipherInit failed for " << def.name);
        return false;
    }
    if (def.authLength != 0 && !chacha &&
        EVP_CIPHER_CTX_ctrl(m_context.get(), EVP_CTRL_GCM_SET_IV_FIXED, -1, ivCopy.data()) != 1) {
        XLOG_ERROR(logger, L"CCipher::init: EVP_CTRL_GCM_SET_IV_FIXED failed for " << def.name);
        return false;
    }
    setKeyLength(cipherKey.bytes);
    if (EVP_CipherInit_ex(m_context.get(), nullptr, nullptr, cipherKey.bytes.empty() ? nullptr : cipherKey.bytes.data(),
                          nullptr, -1) != 1) {
        XLOG_ERROR(logger, L"CCipher::init: EVP_CipherInit: Set key failed for " << def.name);
        return false;
    }
    if (def.discardLength > 0 && !discardKeystream())
        return false;
    if (chacha && !initChaChaHeader(cipher, keyCopy.bytes))
        return false;
    return true;
}

void CCipher::setKeyLength(const Bytes& key)
{
    const int contextLength = EVP_CIPHER_CTX_get_key_length(m_context.get());
    const int wanted = static_cast<int>(key.size());
    if (contextLength <= 0 || contextLength == wanted)
        return;
    const log4cxx::LoggerPtr logger = cipherLogger();
    XLOG_DEBUG(logger, L"CCipher::init: Set key length (" << contextLength << L" -> " << wanted << L")");
    if (EVP_CIPHER_CTX_set_key_length(m_context.get(), wanted) != 1)
        XLOG_DEBUG(logger, L"CCipher::init: Set key length failed (" << contextLength << L" -> " << wanted << L") : "
                                                                      << CSSLUtils::getErrorString(ERR_get_error()));
}

bool CCipher::discardKeystream()
{
    // RFC 4345: the first 1536 bytes of the RC4 key stream are thrown away.
    WipedBytes zeros{Bytes(m_definition->discardLength, 0)};
    WipedBytes junk{Bytes(m_definition->discardLength, 0)};
    if (EVP_Cipher(m_context.get(), junk.bytes.data(), zeros.bytes.data(),
                   static_cast<unsigned int>(zeros.bytes.size())) <= 0) {
        XLOG_ERROR(cipherLogger(), L"CCipher::init: EVP_Cipher failed during discard");
        return false;
    }
    XLOG_INFO(cipherLogger(), L"Discarding encrypted junk");
    return true;
}

bool CCipher::initChaChaHeader(const EVP_CIPHER* cipher, const Bytes& key)
{
    const WipedBytes headerKey{chachaKeyPart(key, kChaChaKeyLength)};
    m_headerContext.reset(EVP_CIPHER_CTX_new());
    if (!m_headerContext) {
        XLOG_ERROR(cipherLogger(), L"CCipher::init: Unable to allocate EVP_CIPHER_CTX for ChaCha header");
        return false;
    }
    if (EVP_CipherInit_ex(m_headerContext.get(), cipher, nullptr, headerKey.bytes.data(), nullptr,
                          m_mode == kEncrypt ? 1 : 0) != 1) {
        XLOG_ERROR(cipherLogger(),
                   L"CCipher::init: ChaCha header EVP_CipherInit: Set key failed for " << m_definition->name);
        return false;
    }
    return true;
}

bool CCipher::crypt(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t length, std::uint32_t aadLength,
                    std::uint32_t tagLength, std::uint32_t sequence)
{
    const log4cxx::LoggerPtr logger = cipherLogger();
    if (!m_context) {
        XLOG_ERROR(logger, L"CCipher::crypt: cipher not keyed");
        return false;
    }
    const CCipherDef& def = *m_definition;
    const bool chacha = (def.flags & kCipherFlagChaChaPoly) != 0;
    if (length % def.blockSize != 0) {
        XLOG_ERROR(logger, L"CCipher::crypt: Bad plaintext length " << length);
        return false;
    }
    if (chacha) {
        if (m_mode == kEncrypt) {
            if (!putChaChaLength(sequence, dst, src, aadLength))
                return false;
        } else {
            const auto packetLength = static_cast<std::uint32_t>(length);
            for (int i = 0; i < 4; ++i)
                dst[i] = static_cast<std::uint8_t>(packetLength >> (8 * (3 - i)));
        }
        if (!setChaChaIV(sequence))
            return false;
    } else if (!cryptGcmPrologue(src, length, aadLength, tagLength, dst)) {
        return false;
    }

    const int result = EVP_Cipher(m_context.get(), dst + aadLength, src + aadLength, static_cast<unsigned int>(length));
    if (result < 0 || (result == 0 && length > 0)) {
        XLOG_ERROR(logger, L"CCipher::crypt: EVP_Cipher failed");
        return false;
    }
    XLOG_TRACE(logger, L"CCipher::crypt: EVP_Cipher success");
    if (!chacha && tagLength > 0)
        return cryptGcmEpilogue(dst, length, aadLength, tagLength);
    return true;
}

bool CCipher::cryptGcmPrologue(const std::uint8_t* src, std::uint64_t length, std::uint32_t aadLength,
                               std::uint32_t tagLength, std::uint8_t* dst)
{
    const log4cxx::LoggerPtr logger = cipherLogger();
    if (aadLength > 0) {
        std::uint8_t lastInvocation = 0;
        if (EVP_CIPHER_CTX_ctrl(m_context.get(), EVP_CTRL_GCM_IV_GEN, 1, &lastInvocation) != 1) {
            XLOG_ERROR(logger, L"CCipher::crypt: EVP_CTRL_GCM_IV_GEN");
            return false;
        }
    }
    if (tagLength > 0) {
        if (tagLength != m_definition->authLength) {
            XLOG_ERROR(logger, L"CCipher::crypt: authlen mismatch " << tagLength);
            return false;
        }
        if (m_mode == kDecrypt &&
            EVP_CIPHER_CTX_ctrl(m_context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength),
                                const_cast<std::uint8_t*>(src + aadLength + length)) != 1) {
            XLOG_ERROR(logger, L"CCipher::crypt: EVP_CTRL_GCM_SET_TAG");
            return false;
        }
    }
    if (aadLength > 0) {
        if (EVP_Cipher(m_context.get(), nullptr, src, aadLength) < 0) {
            XLOG_ERROR(logger, L"CCipher::crypt: EVP_Cipher(aad) failed");
            return false;
        }
        std::memmove(dst, src, aadLength);
    }
    return true;
}

bool CCipher::cryptGcmEpilogue(std::uint8_t* dst, std::uint64_t length, std::uint32_t aadLength,
                               std::uint32_t tagLength)
{
    const log4cxx::LoggerPtr logger = cipherLogger();
    if (EVP_Cipher(m_context.get(), nullptr, nullptr, 0) < 0) {
        if (m_mode == kEncrypt)
            XLOG_ERROR(logger, L"CCipher::crypt: EVP_Cipher(final) failed");
        else
            XLOG_ERROR(logger, L"CCipher::crypt: Decryption integrity check failed");
        return false;
    }
    if (m_mode == kEncrypt &&
        EVP_CIPHER_CTX_ctrl(m_context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength),
                            dst + aadLength + length) != 1) {
        XLOG_ERROR(logger, L"CCipher::crypt: EVP_CTRL_GCM_GET_TAG");
        return false;
    }
    return true;
}

bool CCipher::getChaChaLength(std::uint32_t sequence, const std::uint8_t* src, std::uint32_t& length)
{
    if (!m_headerContext) {
        XLOG_ERROR(cipherLogger(), L"CCipher::getChaChaLength: EVP_CipherInit failed");
        return false;
    }
    const auto nonce = chachaNonceBlock(0, sequence);
    if (EVP_CipherInit_ex(m_headerContext.get(), nullptr, nullptr, nullptr, nonce.data(), 0) != 1) {
        XLOG_ERROR(cipherLogger(), L"CCipher::getChaChaLength: EVP_CipherInit failed");
        return false;
    }
    std::uint8_t plain[4] = {};
    if (EVP_Cipher(m_headerContext.get(), plain, src, sizeof plain) <= 0) {
        XLOG_ERROR(cipherLogger(), L"CCipher::getChaChaLength: EVP_Cipher failed");
        return false;
    }
    length = (std::uint32_t{plain[0]} << 24) | (std::uint32_t{plain[1]} << 16) | (std::uint32_t{plain[2]} << 8) |
             std::uint32_t{plain[3]};
    return true;
}

bool CCipher::putChaChaLength(std::uint32_t sequence, std::uint8_t* dst, const std::uint8_t* src, std::uint32_t count)
{
    const auto nonce = chachaNonceBlock(0, sequence);
    if (!m_headerContext || EVP_CipherInit_ex(m_headerContext.get(), nullptr, nullptr, nullptr, nonce.data(), 1) != 1) {
        XLOG_ERROR(cipherLogger(), L"CCipher::putChaChaLength: EVP_CipherInit failed");
        return false;
    }
    if (EVP_Cipher(m_headerContext.get(), dst, src, count) <= 0) {
        XLOG_ERROR(cipherLogger(), L"CCipher::putChaChaLength: EVP_Cipher failed");
        return false;
    }
    return true;
}

bool CCipher::setChaChaIV(std::uint32_t sequence)
{
    const auto nonce = chachaNonceBlock(1, sequence);
    if (EVP_CipherInit_ex(m_context.get(), nullptr, nullptr, nullptr, nonce.data(), -1) != 1) {
        XLOG_ERROR(cipherLogger(), L"CCipher::setChaChaIV: EVP_CipherInit for ChaCha key failed");
        return false;
    }
    return true;
}

std::pair<bool, CCipher::Bytes> CCipher::genChaChaPolyMacKey(std::uint32_t sequence)
{
    Bytes key(kChaChaPolyKeyLength, 0);
    const auto nonce = chachaNonceBlock(0, sequence);
    if (!m_context || EVP_CipherInit_ex(m_context.get(), nullptr, nullptr, nullptr, nonce.data(), -1) != 1) {
        XLOG_ERROR(cipherLogger(), L"CCipher::checkChaChaPoly: EVP_CipherInit for Poly1305 key failed");
        return {false, key};
    }
    const Bytes zeros(kChaChaPolyKeyLength, 0);
    if (EVP_Cipher(m_context.get(), key.data(), zeros.data(), static_cast<unsigned int>(zeros.size())) <= 0) {
        XLOG_ERROR(cipherLogger(), L"CCipher::checkChaChaPoly: EVP_Cipher Poly1305 key failed");
        return {false, key};
    }
    return {true, key};
}
