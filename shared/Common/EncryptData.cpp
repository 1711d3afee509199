#include "shared/Common/EncryptData.h"

#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace {

// Built-in protection key material, shared by every installation that does
// not set its own. The key is the first 15 characters of the key text
// followed by a zero byte; the IV is made the same way from the IV text.
// Changing either text makes every stored protected value unreadable, and
// protected values travel between the server, the console and backup
// servers, so these never change.
constexpr std::string_view kBuiltInKeyText =
    "Z8zbxzb9zwF4kJ74ysFo7EaoIlZBftUq19x4APw46iqE2jQN8jLDvSFGZyfNHbsy";
constexpr std::string_view kBuiltInIvText =
    "Slz0Ht8O8Jt4u14PfGlk8bEyny9XBYOkpcrpsbZGdw4CSnPaDPL/osDz";

// Deployment setting that replaces the built-in material: 64 hexadecimal
// digits, the 16 key bytes followed by the 16 IV bytes. Read once per
// process; unset or empty means the built-in material. Every program of a
// deployment (server, console, backup servers) must be given the same value.
// A malformed value disables protection (every operation fails) rather than
// falling back to the built-in key, so that no value is ever written under a
// key the administrator did not choose.
constexpr const char* kProtectionKeyVariable = "QUILLMAR_PROTECTION_KEY";

constexpr size_t kMaterialBytes = 16;
constexpr int kPbkdf2Iterations = 3000;
constexpr size_t kCipherSlack = 32; // room for the padding block
constexpr size_t kErrorTextSize = 512;

const wchar_t* const kLoggerName = L"SSL";

struct ProtectionMaterial {
    std::string key; // kMaterialBytes bytes; empty when the setting is malformed
    std::string iv;  // kMaterialBytes bytes; empty when the setting is malformed
};

// The first (size - 1) bytes of text, then zero bytes up to size.
std::string truncatingCopy(std::string_view text, size_t size)
{
    std::string out(size, '\0');
    if (size > 0)
        std::copy_n(text.begin(), std::min(size - 1, text.size()), out.begin());
    return out;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly 4 * kMaterialBytes hexadecimal digits (key bytes, then IV bytes);
// no value otherwise.
std::optional<ProtectionMaterial> parseProtectionSetting(std::string_view text)
{
    if (text.size() != 4 * kMaterialBytes)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(2 * kMaterialBytes);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return ProtectionMaterial{bytes.substr(0, kMaterialBytes), bytes.substr(kMaterialBytes)};
}

ProtectionMaterial loadProtectionMaterial()
{
    const char* setting = std::getenv(kProtectionKeyVariable);
    if (setting == nullptr || *setting == '\0')
        return ProtectionMaterial{truncatingCopy(kBuiltInKeyText, kMaterialBytes),
                                  truncatingCopy(kBuiltInIvText, kMaterialBytes)};
    if (auto parsed = parseProtectionSetting(setting))
        return *parsed;
    auto logger = log4cxx::XLogger::getLogger(kLoggerName);
    XLOG_ERROR(logger, L"The setting QUILLMAR_PROTECTION_KEY is not 64 hexadecimal digits"
                       L" (key and IV); protected values cannot be read or written");
    return ProtectionMaterial{};
}

// Read-only after the first use; initialisation of a function-local static
// is thread-safe.
const ProtectionMaterial& protectionMaterial()
{
    static const ProtectionMaterial material = loadProtectionMaterial();
    return material;
}

std::vector<unsigned char> sizedCopy(const std::string& bytes, int length)
{
    std::vector<unsigned char> out(static_cast<size_t>(std::max(length, 0)), 0);
    std::copy_n(bytes.begin(), std::min(out.size(), bytes.size()), out.begin());
    return out;
}

// The earliest queued crypto library error as text; the queue is emptied so
// that a later failure is not reported with this one's reason.
std::wstring takeLibraryError()
{
    char text[kErrorTextSize] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    ERR_clear_error();
    return convert::Utf8ToWide(text);
}

} // namespace

CEncryptData::CEncryptData(const EVP_CIPHER* cipher) : m_cipher(cipher)
{
    const ProtectionMaterial& material = protectionMaterial();
    m_key = sizedCopy(material.key, EVP_CIPHER_get_key_length(cipher));
    m_iv = sizedCopy(material.iv, EVP_CIPHER_get_iv_length(cipher));
    if (!material.key.empty())
        m_ctx.reset(EVP_CIPHER_CTX_new());
}

CEncryptData::CEncryptData(const EVP_CIPHER* cipher, std::vector<unsigned char> key,
                           std::vector<unsigned char> iv)
    : m_cipher(cipher), m_ctx(EVP_CIPHER_CTX_new()), m_key(std::move(key)), m_iv(std::move(iv))
{
}

CEncryptData::CEncryptData(const EVP_CIPHER* cipher, const std::wstring& password,
                           const std::string& ivText, const std::string& salt)
    : m_cipher(cipher)
{
    const int keyLength = EVP_CIPHER_get_key_length(cipher);
    const int ivLength = EVP_CIPHER_get_iv_length(cipher);
    m_key.assign(static_cast<size_t>(std::max(keyLength, 0)), 0);
    m_iv = sizedCopy(truncatingCopy(ivText, static_cast<size_t>(std::max(ivLength, 0))), ivLength);

    // An empty IV text only comes from unusable key material; refuse it
    // rather than cipher under an all-zero IV.
    if (ivText.empty()) {
        logFailure(true, L"no IV text for the password-derived key");
        return;
    }
    std::string passwordUtf8 = convert::WideToUtf8(password);
    const bool derived =
        PKCS5_PBKDF2_HMAC_SHA1(passwordUtf8.data(), static_cast<int>(passwordUtf8.size()),
                               reinterpret_cast<const unsigned char*>(salt.data()),
                               static_cast<int>(salt.size()), kPbkdf2Iterations, keyLength,
                               m_key.data()) == 1;
    OPENSSL_cleanse(passwordUtf8.data(), passwordUtf8.size());
    if (!derived) {
        logFailure(true, takeLibraryError());
        return;
    }
    m_ctx.reset(EVP_CIPHER_CTX_new());
}

CEncryptData::~CEncryptData()
{
    OPENSSL_cleanse(m_key.data(), m_key.size());
    OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

void CEncryptData::logFailure(bool encrypt, const std::wstring& reason) const
{
    auto logger = log4cxx::XLogger::getLogger(kLoggerName);
    XLOG_ERROR(logger, L"Unable to " << (encrypt ? L"encrypt" : L"decrypt") << L" setting: " << reason);
}

bool CEncryptData::cipher(const unsigned char* input, size_t length, std::vector<unsigned char>& out,
                          bool encrypt) const
{
    const int enc = encrypt ? 1 : 0;
    out.clear();
    if (!m_ctx) {
        logFailure(encrypt, L"no usable protection key");
        return false;
    }
    if (length > static_cast<size_t>(INT_MAX) - kCipherSlack) {
        logFailure(encrypt, L"value too long");
        return false;
    }
    // The library reads exactly the cipher's IV length from the IV.
    if (m_iv.size() < static_cast<size_t>(std::max(EVP_CIPHER_get_iv_length(m_cipher), 0))) {
        logFailure(encrypt, L"IV shorter than the cipher's IV length");
        return false;
    }
    static const unsigned char kNoInput = 0;
    if (input == nullptr)
        input = &kNoInput; // only with length 0

    ERR_clear_error();
    EVP_CIPHER_CTX* ctx = m_ctx.get();
    if (EVP_CipherInit_ex(ctx, m_cipher, nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(m_key.size())) != 1 ||
        EVP_CipherInit_ex(ctx, nullptr, nullptr, m_key.data(), m_iv.data(), enc) != 1) {
        logFailure(encrypt, takeLibraryError());
        return false;
    }

    out.resize(length + kCipherSlack, 0);
    int updated = 0;
    if (EVP_CipherUpdate(ctx, out.data(), &updated, input, static_cast<int>(length)) != 1) {
        out.clear();
        logFailure(encrypt, takeLibraryError());
        return false;
    }
    int finished = 0;
    const bool ok = EVP_CipherFinal_ex(ctx, out.data() + updated, &finished) == 1;
    out.resize(static_cast<size_t>(updated) + (ok ? static_cast<size_t>(finished) : 0));
    if (!ok)
        logFailure(encrypt, takeLibraryError());
    return ok;
}

std::optional<std::wstring> CEncryptData::cipherString(const std::wstring& text, bool encrypt) const
{
    std::string input = convert::WideToUtf8(text);
    if (!encrypt) {
        std::optional<std::string> decoded = base64Decode(input);
        if (!decoded) {
            logFailure(encrypt, L"the value is not Base64 text");
            return std::nullopt;
        }
        input = std::move(*decoded);
    }

    std::vector<unsigned char> output;
    if (!cipher(reinterpret_cast<const unsigned char*>(input.data()), input.size(), output, encrypt))
        return std::nullopt;

    const std::string_view bytes(reinterpret_cast<const char*>(output.data()), output.size());
    if (encrypt)
        return convert::Utf8ToWide(base64Encode(bytes));

    // Every protected value was UTF-8 text; anything else is damaged cipher
    // text that happened to end in valid padding, or the wrong key.
    const bool isText = convert::IsUtf8(bytes.data(), bytes.size());
    std::wstring result = isText ? convert::Utf8ToWide(bytes) : std::wstring();
    OPENSSL_cleanse(output.data(), output.size());
    if (!isText) {
        logFailure(encrypt, L"the deciphered value is not UTF-8 text");
        return std::nullopt;
    }
    return result;
}

std::wstring CEncryptData::processString(const std::wstring& text, int mode) const
{
    return cipherString(text, mode == 1).value_or(std::wstring());
}

std::string CEncryptData::protectionIvText()
{
    return protectionMaterial().iv;
}
