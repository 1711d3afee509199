#include "shared/Security/SslContext.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/CertificateStore.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/SslText.h"
#include "shared/Security/SystemCertStore.h"
#include "shared/Security/TlsSessionBinding.h"

#include <openssl/err.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace {

// Longest subject text in the import log lines.
constexpr std::size_t kImportNameBytes = 511;

log4cxx::LoggerPtr contextLogger()
{
    return log4cxx::XLogger::getLogger(L"ssl");
}

// A configuration step that failed; its text is what the caller sees.
class ConfigureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failStep(const std::string& text)
{
    throw ConfigureError(text);
}

[[noreturn]] void failStepWithLibraryText(const std::string& prefix)
{
    failStep(prefix + sslerror::nextFullText(ssltext::kErrorTextBytes - 1));
}

std::string nativePath(const std::wstring& path)
{
    return convert::WideToMb(path, CP_ACP);
}

// One protocol or preference switch of the settings and the library option
// it drives. Protocol rows set their "no" option while the switch is off;
// preference rows set theirs while it is on.
struct OptionRow {
    std::int32_t bit;
    std::uint64_t libraryOption;
    bool setWhenBitSet;
};

constexpr std::array<OptionRow, 7> kOptionRows{{
    {CSslSettings::AllowSSL3, SSL_OP_NO_SSLv3, false},
    {CSslSettings::AllowTLS1_0, SSL_OP_NO_TLSv1, false},
    {CSslSettings::AllowTLS1_1, SSL_OP_NO_TLSv1_1, false},
    {CSslSettings::AllowTLS1_2, SSL_OP_NO_TLSv1_2, false},
    {CSslSettings::AllowTLS1_3, SSL_OP_NO_TLSv1_3, false},
    {CSslSettings::ServerChachaPreference, SSL_OP_PRIORITIZE_CHACHA, true},
    {CSslSettings::ServerCipherPreference, SSL_OP_CIPHER_SERVER_PREFERENCE, true},
}};

void applyProtocolOptions(SSL_CTX* context, const CSslSettings& settings)
{
    std::uint64_t toSet = SSL_OP_IGNORE_UNEXPECTED_EOF;
    std::uint64_t toClear = 0;
    for (const OptionRow& row : kOptionRows) {
        const bool bitSet = settings.hasOptions(row.bit);
        (bitSet == row.setWhenBitSet ? toSet : toClear) |= row.libraryOption;
    }
    SSL_CTX_clear_options(context, toClear);
    SSL_CTX_set_options(context, toSet);

    SSL_CTX_clear_options(context, SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION);
    // Connecting to servers without secure renegotiation is off by default in
    // this library; the setting switches it on explicitly.
    if (settings.hasOptions(CSslSettings::AllowUnsafeLegacyConnect))
        SSL_CTX_set_options(context, SSL_OP_LEGACY_SERVER_CONNECT);
    else
        SSL_CTX_clear_options(context, SSL_OP_LEGACY_SERVER_CONNECT);
}

std::wstring subjectText(X509* certificate)
{
    const std::optional<std::string> text = ssltext::nameRfc2253(X509_get_subject_name(certificate), kImportNameBytes);
    return text ? convert::Utf8ToWide(*text) : std::wstring(L"unknown");
}

// The context's copy of its key password, wiped when the context goes.
struct KeyPassword {
    explicit KeyPassword(std::string text) : value(std::move(text)) {}
    ~KeyPassword() { OPENSSL_cleanse(value.data(), value.size()); }
    KeyPassword(const KeyPassword&) = delete;
    KeyPassword& operator=(const KeyPassword&) = delete;
    std::string value;
};

void freeKeyPassword(void*, void* held, CRYPTO_EX_DATA*, int, long, void*)
{
    std::unique_ptr<KeyPassword> adopted(static_cast<KeyPassword*>(held));
}

int keyPasswordIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeKeyPassword);
    return index;
}

// Keeps the password with the context for as long as the context lives and
// hands it to the library's password callback.
void keepKeyPassword(SSL_CTX* context, const std::string& password)
{
    SSL_CTX_set_default_passwd_cb(context, &CSslContext::passwordCallback);
    SSL_CTX_set_default_passwd_cb_userdata(context, nullptr);
    const int index = keyPasswordIndex();
    if (index < 0)
        return;
    auto copy = std::make_unique<KeyPassword>(password);
    std::unique_ptr<KeyPassword> previous(static_cast<KeyPassword*>(SSL_CTX_get_ex_data(context, index)));
    if (SSL_CTX_set_ex_data(context, index, copy.get()) != 1) {
        previous.release(); // still held by the context, which frees it
        return;
    }
    SSL_CTX_set_default_passwd_cb_userdata(context, copy.release()->value.data());
}

void loadVerifyLocations(SSL_CTX* context, const std::wstring& file)
{
    if (file.empty())
        return;
    if (SSL_CTX_load_verify_locations(context, nativePath(file).c_str(), nullptr) != 1)
        failStepWithLibraryText("Unable to verify file location for trusted CA certificates: ");
}

void ensureFipsMode(const CSslSettings& settings)
{
    if (!settings.isFipsMode() || CSSLUtils::isFIPSModeEnabled())
        return;
    if (CSSLUtils::enableFIPS_140_2_Mode(true))
        return;
    if (CSSLUtils::fipsModuleSearchPath().empty())
        failStep("Unable to set FIPS 140-2 mode: Can't find FIPS functions in crypto library");
    failStep("Unable to set FIPS 140-2 mode");
}

void configureServer(SSL_CTX* context, const CSslSettings& settings, const CSSLKeyPair* keyPair)
{
    SSL_CTX_set_info_callback(context, &CSslContext::infoCallback);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER | SSL_SESS_CACHE_UPDATE_TIME);
    const unsigned int idLength = static_cast<unsigned int>(std::strlen(CSslContext::kSessionIdContext));
    if (SSL_CTX_set_session_id_context(context, reinterpret_cast<const unsigned char*>(CSslContext::kSessionIdContext),
                                       idLength) != 1)
        failStep("Unable to set session ctx ID");
    // Tickets resume only connections that carry the issuer's binding token.
    if (!tlsbinding::installTicketBinding(context))
        failStep("Unable to set session ticket callbacks");
    // One TLS 1.3 ticket per handshake: a client resumes one session at a
    // time, and every further ticket costs the handshake a round of work.
    if (SSL_CTX_set_num_tickets(context, CSslContext::kTls13TicketsPerHandshake) != 1)
        failStep("Unable to set the number of session tickets");

    std::wstring keyError;
    if (!CSslContext::loadKeyPair(context, keyPair, convert::WideToUtf8(settings.getPrivateKeyPassword()), keyError))
        failStep(convert::WideToUtf8(keyError));

    if (!settings.getCAFile().empty()) {
        const std::string caFile = nativePath(settings.getCAFile());
        if (SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1)
            failStepWithLibraryText("Unable to verify file location for trusted CA certificates: ");
        STACK_OF(X509_NAME)* clientCAs = SSL_load_client_CA_file(caFile.c_str());
        if (clientCAs == nullptr)
            failStepWithLibraryText("Unable to load client CA file : ");
        SSL_CTX_set_client_CA_list(context, clientCAs);
    }

    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (int i = 0; i < keyPair->chainCount(); ++i) {
        X509* chainCertificate = keyPair->chainAt(i);
        if (X509_STORE_add_cert(store, chainCertificate) != 1)
            failStep("Cannot add certificate to certificate chain");
        if (SSL_CTX_add_client_CA(context, chainCertificate) != 1)
            failStep("Cannot add certificate to client CA list");
    }

    if (settings.hasOptions(CSslSettings::ClientVerify)) {
        if (!settings.getCRLFile().empty()) {
            X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_file());
            if (lookup == nullptr)
                failStep("Error creating X509_LOOKUP object");
            if (!CCertificateStore::loadRevocationLists(lookup, nativePath(settings.getCRLFile())))
                failStep("Error loading the CRL file");
            X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        }
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE,
                           &CCertificateStore::verify_callback);
    } else {
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    }
    SSL_CTX_set_verify_depth(context, settings.getClientVerifyDepth() + 1);
}

void configureClient(SSL_CTX* context, const CSslSettings& settings)
{
    if (!settings.hasOptions(CSslSettings::ServerVerify)) {
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        return;
    }
    loadVerifyLocations(context, settings.getCAFile());
    loadVerifyLocations(context, settings.getTrustedCAFile());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &CCertificateStore::verify_callback);
    SSL_CTX_set_verify_depth(context, settings.getServerVerifyDepth() + 1);
    if (settings.hasOptions(CSslSettings::UseSystemTrustStores)) {
        CSslContext::importTrustedCertsFromSystemStore(context, kRootStore);
        CSslContext::importTrustedCertsFromSystemStore(context, kIntermediateStore);
    }
}

void applyCiphers(SSL_CTX* context, const CSslSettings& settings)
{
    if (settings.allowsCipherListProtocol()) {
        const std::wstring& configured = settings.getCipherListString();
        const std::string list = convert::WideToMb(configured.empty() ? CSslSettings::kDefaultCipherList : configured, CP_ACP);
        if (SSL_CTX_set_cipher_list(context, list.c_str()) != 1)
            failStepWithLibraryText("Unable to select any usable ciphers for SSL - Check your cipher list string : ");
    } else {
        // No protocol uses the list; the library refuses an empty one.
        SSL_CTX_set_cipher_list(context, "");
        ERR_clear_error();
    }

    if (settings.hasOptions(CSslSettings::AllowTLS1_3)) {
        const std::wstring& configured = settings.getCipherSuiteString();
        const std::string suites = configured.empty() ? std::string(OSSL_default_ciphersuites()) : convert::WideToUtf8(configured);
        if (SSL_CTX_set_ciphersuites(context, suites.c_str()) != 1)
            failStepWithLibraryText("Unable to select any usable ciphersuites for SSL - Check your cipher suite string : ");
    } else if (SSL_CTX_set_ciphersuites(context, "") != 1) {
        failStepWithLibraryText("Unable to select any usable ciphersuites for SSL - Check your cipher suite string : ");
    }
}

} // namespace

bool CSslContext::initializeContext(SslContextMode mode, const CSslSettings& settings, const CSSLKeyPair* keyPair,
                                    std::wstring& error)
{
    isServer = (mode == SslContextMode::Server);
    try {
        // The mode must be in force before the context exists: a context
        // takes its algorithms from the library's properties at creation.
        ensureFipsMode(settings);
    } catch (const ConfigureError& failure) {
        ERR_clear_error();
        XLOG_ERROR(contextLogger(), convert::Utf8ToWide(failure.what()));
        error = convert::Utf8ToWide(failure.what());
        return false;
    }
    SSL_CTX* made = SSL_CTX_new(isServer ? TLS_method() : TLS_client_method());
    if (made == nullptr) {
        const std::string text = "SSL_CTX_new Error: " + sslerror::nextFullText(ssltext::kErrorTextBytes - 1);
        ERR_clear_error();
        XLOG_ERROR(contextLogger(), convert::Utf8ToWide(text));
        error = convert::Utf8ToWide(text);
        return false;
    }
    context = std::shared_ptr<SSL_CTX>(made, OpenSSL_deleter());
    return initializeContext(made, mode, settings, keyPair, error);
}

bool CSslContext::initializeContext(SSL_CTX* context, SslContextMode mode, const CSslSettings& settings,
                                    const CSSLKeyPair* keyPair, std::wstring& error)
{
    try {
        if (context == nullptr)
            failStep("SSL_CTX_new Error: no context");
        ensureFipsMode(settings);
        SSL_CTX_set_dh_auto(context, 1);
        applyProtocolOptions(context, settings);
        if (mode == SslContextMode::Server)
            configureServer(context, settings, keyPair);
        else
            configureClient(context, settings);
        SSL_CTX_set_security_level(context, 0);
        applyCiphers(context, settings);
    } catch (const ConfigureError& failure) {
        ERR_clear_error();
        XLOG_ERROR(contextLogger(), convert::Utf8ToWide(failure.what()));
        error = convert::Utf8ToWide(failure.what());
        return false;
    }
    return true;
}

bool CSslContext::loadKeyPair(SSL_CTX* context, const CSSLKeyPair* keyPair, const std::string& password,
                              std::wstring& error)
{
    std::string failure;
    keepKeyPassword(context, password);
    if (keyPair == nullptr)
        failure = "No key pair was supplied";
    else if (SSL_CTX_use_certificate(context, keyPair->certificate.get()) != 1)
        failure = "SSL_CTX_use_certificate Error: " + sslerror::nextFullText(ssltext::kErrorTextBytes - 1);
    else if (SSL_CTX_use_PrivateKey(context, keyPair->privateKey.get()) != 1)
        failure = "SSL_CTX_use_PrivateKey Error: " + sslerror::nextFullText(ssltext::kErrorTextBytes - 1);
    else if (SSL_CTX_check_private_key(context) != 1)
        failure = "SSL_CTX_check_private_key Error: " + sslerror::nextFullText(ssltext::kErrorTextBytes - 1);
    if (failure.empty())
        return true;
    ERR_clear_error();
    error = convert::Utf8ToWide(failure);
    XLOG_ERROR(contextLogger(), L"Unable to load SSL context: " << error);
    return false;
}

void CSslContext::importToCertStore(SSL_CTX* context, X509* certificate)
{
    const log4cxx::LoggerPtr logger = contextLogger();
    if (certificate == nullptr) {
        XLOG_ERROR(logger, L"Attempted to import null certificate");
        return;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    // The library accepts a certificate it already holds without a word;
    // look first so the log says so.
    bool present = false;
    if (openssl_unique_ptr<X509_OBJECT> wanted(X509_OBJECT_new()); wanted && X509_OBJECT_set1_X509(wanted.get(), certificate) == 1) {
        X509_STORE_lock(store);
        present = X509_OBJECT_retrieve_match(X509_STORE_get0_objects(store), wanted.get()) != nullptr;
        X509_STORE_unlock(store);
    }
    if (!present && X509_STORE_add_cert(store, certificate) == 1) {
        XLOG_DEBUG(logger, L"Successfully imported cert: [ " << subjectText(certificate) << L" ]");
        return;
    }
    const int reason = present ? X509_R_CERT_ALREADY_IN_HASH_TABLE : ERR_GET_REASON(ERR_peek_last_error());
    ERR_clear_error();
    if (reason == X509_R_CERT_ALREADY_IN_HASH_TABLE) {
        XLOG_DEBUG(logger, L"Certificate already in store [ " << subjectText(certificate) << L" ]");
        return;
    }
    XLOG_ERROR(logger, L"Failed to import cert [ " << subjectText(certificate) << L" ] " << L"reason code [ " << reason << L" ]");
}

void CSslContext::importTrustedCertsFromSystemStore(SSL_CTX* context, const std::wstring& storeName)
{
    CSystemCertStore(storeName).foreach_CertInStore([context](X509* certificate) { importToCertStore(context, certificate); });
}

void CSslContext::infoCallback(const SSL* connection, int where, int /*value*/)
{
    if ((where & SSL_CB_HANDSHAKE_DONE) != 0 && connection != nullptr)
        SSL_set_options(const_cast<SSL*>(connection), SSL_OP_NO_RENEGOTIATION);
}

int CSslContext::passwordCallback(char* buffer, int size, int /*rwflag*/, void* userData)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    const char* password = static_cast<const char*>(userData);
    const std::size_t length = password != nullptr ? std::min(std::strlen(password), static_cast<std::size_t>(size - 1)) : 0;
    if (length > 0)
        std::memcpy(buffer, password, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
