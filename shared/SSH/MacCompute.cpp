// Keying and computing the packet MAC of one direction.

#include "shared/SSH/Mac.h"

#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::size_t kMaxErrorTextLength = 512;

log4cxx::LoggerPtr macLogger()
{
    return log4cxx::XLogger::getLogger(L"ssh");
}

std::wstring lastOpenSslError()
{
    std::wstring text = CSSLUtils::getErrorString(ERR_get_error());
    if (text.size() > kMaxErrorTextLength)
        text.resize(kMaxErrorTextLength);
    return text;
}

} // namespace

CMac::~CMac()
{
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
}

bool CMac::setKey(const Bytes& key)
{
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
    m_key.assign(m_keyLength, 0);
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), m_keyLength), m_key.begin());
    init();
    return m_initialised;
}

bool CMac::takeKey(Bytes key)
{
    if (!m_key.empty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
    m_key = std::move(key);
    return true;
}

bool CMac::init()
{
    if (m_initialised)
        return true;
    const log4cxx::LoggerPtr logger = macLogger();
    if (m_key.empty() && m_keyLength != 0)
        XLOG_ERROR(logger, L"MAC setup failed: No key selected for MAC");
    const char* macName = nullptr;
    if (m_type == kMacTypeHmac)
        macName = OSSL_MAC_NAME_HMAC;
    else if (m_type == kMacTypePoly1305)
        macName = OSSL_MAC_NAME_POLY1305;
    else
        return false;
    if (m_digest == nullptr) {
        XLOG_ERROR(logger, L"MAC setup failed: No MAC algorithm selected");
        return false;
    }
    const openssl_unique_ptr<EVP_MAC> mac(EVP_MAC_fetch(nullptr, macName, nullptr));
    if (!mac) {
        XLOG_ERROR(logger, L"Mac setup failed: Unable to fetch " << macName);
        return false;
    }
    m_context.reset(EVP_MAC_CTX_new(mac.get()));
    if (!m_context) {
        XLOG_ERROR(logger, L"Mac setup failed: Unable to get MAC Context");
        return false;
    }
    const char* shortName = OBJ_nid2sn(EVP_MD_get_type(m_digest));
    m_digestName = shortName != nullptr ? shortName : "";
    m_initialised = true;
    return true;
}

bool CMac::compute(std::uint32_t sequence, const std::uint8_t* data, std::uint64_t length, std::uint8_t* output,
                   std::uint32_t capacity)
{
    const log4cxx::LoggerPtr logger = macLogger();
    if (capacity < m_macLength) {
        XLOG_ERROR(logger, L"MAC compute failed: MAC too long " << m_macLength << L" " << capacity);
        return false;
    }
    if (!m_context) {
        XLOG_ERROR(logger, L"MAC compute failed: MAC not initialised");
        return false;
    }
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    std::size_t written = 0;
    if (m_type == kMacTypeHmac) {
        const std::array<std::uint8_t, 4> sequenceBytes = {
            static_cast<std::uint8_t>(sequence >> 24), static_cast<std::uint8_t>(sequence >> 16),
            static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence)};
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, m_digestName.data(), 0), OSSL_PARAM_construct_end()};
        if (EVP_MAC_init(m_context.get(), m_key.data(), m_key.size(), params) != 1 ||
            EVP_MAC_update(m_context.get(), sequenceBytes.data(), sequenceBytes.size()) != 1 ||
            EVP_MAC_update(m_context.get(), data, length) != 1 ||
            EVP_MAC_final(m_context.get(), digest.data(), &written, digest.size()) != 1) {
            XLOG_ERROR(logger, L"MAC compute failed: " << lastOpenSslError());
            return false;
        }
    } else if (m_type == kMacTypePoly1305) {
        if (EVP_MAC_init(m_context.get(), m_key.data(), m_key.size(), nullptr) != 1 ||
            EVP_MAC_update(m_context.get(), data, length) != 1 ||
            EVP_MAC_final(m_context.get(), digest.data(), &written, digest.size()) != 1) {
            XLOG_ERROR(logger, L"Poly1305 compute failed: " << lastOpenSslError());
            return false;
        }
    } else {
        XLOG_ERROR(logger, L"MAC compute failed: unknown MAC type");
        return false;
    }
    std::memcpy(output, digest.data(), std::min<std::size_t>(written, capacity));
    OPENSSL_cleanse(digest.data(), digest.size());
    return true;
}
