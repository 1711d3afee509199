#include "shared/Security/SSLUtils.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"

#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>

namespace {

const wchar_t* const kLoggerName = L"ssl";

// FIPS provider module beside the executable, and the folder handed to the
// library as provider search path.
constexpr const char* kFipsModuleFolder = "ossl-modules";
constexpr const char* kFipsModuleFile = "fips.so";

// Integrity values of the FIPS provider module shipped with the program. A
// release that ships a module defines both from that module's build; the
// zero values make the provider refuse to start, so FIPS mode can never be
// entered with an unverified module.
#ifndef QUILLMAR_FIPS_MODULE_MAC
#define QUILLMAR_FIPS_MODULE_MAC                                                            \
    "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:" \
    "00:00:00:00"
#endif
#ifndef QUILLMAR_FIPS_INSTALL_MAC
#define QUILLMAR_FIPS_INSTALL_MAC "0000000000000000000000000000000000000000000000000000000000000000"
#endif

constexpr const char* kConfAppName = "quillmar";
constexpr std::string_view kConfFirstBlock = "quillmar=openssl_init\n"
                                             "[openssl_init]\n"
                                             "providers=providers_sect\n"
                                             "[providers_sect]\n"
                                             "default=default_sect\n"
                                             "fips=fips_sect\n"
                                             "[default_sect]\n";
constexpr std::string_view kConfFipsBlockHead = "[fips_sect]\n"
                                                "conditional-errors=1\n"
                                                "security-checks=1\n"
                                                "module-mac=";
constexpr const char* kInstallStatus = "INSTALL_SELF_TEST_KATS_RUN";

constexpr int kSeedBlockSize = 256;
constexpr int kRandFallbackRounds = 50;

// Process-wide crypto state. The flags are atomic so any thread may read
// them; the search path and the provider handle are changed only on the
// start-up and FIPS switching paths, which never run concurrently.
std::atomic<bool> g_cryptoInitialized{false};
std::atomic<bool> g_fipsModulePresent{false};
std::string g_fipsSearchPath;
OSSL_PROVIDER* g_fipsProvider = nullptr; // owned; unloaded on replacement, disable and cleanup

log4cxx::LoggerPtr sslLogger()
{
    return log4cxx::XLogger::getLogger(kLoggerName);
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ConfFree {
    void operator()(CONF* conf) const { NCONF_free(conf); }
};

void replaceFipsProvider(OSSL_PROVIDER* provider)
{
    if (g_fipsProvider != nullptr)
        OSSL_PROVIDER_unload(g_fipsProvider);
    g_fipsProvider = provider;
}

std::wstring libraryErrorText(unsigned long code)
{
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof(text));
    return convert::Utf8ToWide(text);
}

// 256 bytes from the operating system's cryptographic generator; false when
// it cannot deliver them all.
bool readOsRandomBlock(unsigned char* block, size_t size)
{
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(block + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

void seedFromOs()
{
    unsigned char block[kSeedBlockSize];
    if (readOsRandomBlock(block, sizeof(block)))
        RAND_seed(block, sizeof(block));
    OPENSSL_cleanse(block, sizeof(block));
}

void seedFromRandomDevice()
{
    std::random_device device;
    std::mt19937 twister(device());
    std::uniform_int_distribution<int> byteValue(0, 255);
    unsigned char block[kSeedBlockSize];
    for (auto& b : block)
        b = static_cast<unsigned char>(byteValue(twister));
    RAND_seed(block, sizeof(block));
    OPENSSL_cleanse(block, sizeof(block));
}

// A block of high-resolution clock readings; the generator relies on none of
// its content (it stands where uninitialised heap memory was once used).
void seedFromClock()
{
    std::uint64_t block[kSeedBlockSize / sizeof(std::uint64_t)];
    for (auto& reading : block)
        reading = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    RAND_seed(block, sizeof(block));
}

// Reads one integer parameter of a provider; 0 when it has none.
int providerIntParam(OSSL_PROVIDER* provider, const char* name)
{
    int value = 0;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_int(name, &value), OSSL_PARAM_construct_end()};
    if (OSSL_PROVIDER_get_params(provider, params) != 1)
        return 0;
    return value;
}

std::wstring roleOf(int where)
{
    if (where & SSL_ST_CONNECT)
        return L"SSL_connect";
    if (where & SSL_ST_ACCEPT)
        return L"SSL_accept";
    return L"";
}

} // namespace

bool CSSLUtils::initializeCrypto(const std::wstring& executableFolder)
{
    auto logger = sslLogger();
    if (!g_cryptoInitialized.load()) {
        const bool started =
            OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
        g_cryptoInitialized.exchange(started);
        if (started)
            initPrng();
        else
            XLOG_ERROR(logger, L"Unable to initialize cryptographic routines - SSL will be unavailable");
    }

    if (!isPrngSeeded())
        XLOG_WARN(logger, L"Unable to seed random number generator - SSL disabled");

    const std::filesystem::path moduleFolder =
        std::filesystem::path(convert::WideToUtf8(executableFolder)) / kFipsModuleFolder;
    std::error_code error;
    if (std::filesystem::exists(moduleFolder / kFipsModuleFile, error)) {
        g_fipsSearchPath = moduleFolder.string();
        OSSL_PROVIDER_set_default_search_path(nullptr, g_fipsSearchPath.c_str());
        g_fipsModulePresent.exchange(true);
    } else {
        XLOG_WARN(logger, L"Unable to find FIPS module");
    }
    return g_cryptoInitialized.load();
}

void CSSLUtils::cleanupCrypto()
{
    if (!g_cryptoInitialized.load())
        return;
    ERR_clear_error();
    // The library frees its providers at exit; unload ours first so the
    // handle never outlives it.
    replaceFipsProvider(nullptr);
    CONF_modules_unload(1);
    g_cryptoInitialized.exchange(false);
}

bool CSSLUtils::isCryptoInitialized()
{
    return g_cryptoInitialized.load();
}

bool CSSLUtils::initPrng()
{
    auto logger = sslLogger();
    XLOG_DEBUG(logger, L"Initializing random number generator for SSL");
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    seedFromOs();
    seedFromRandomDevice();
    seedFromClock();

    for (int round = 0; round < kRandFallbackRounds && RAND_status() == 0; ++round) {
        const int value = std::rand();
        RAND_seed(&value, sizeof(value));
    }
    if (RAND_status() == 0) {
        XLOG_DEBUG(logger, L"Trying to initialize the random number generator with RAND_poll");
        RAND_poll();
    }
    XLOG_DEBUG(logger, L"Random number generator initialization complete");
    return RAND_status() == 1;
}

bool CSSLUtils::isPrngSeeded()
{
    return RAND_status() == 1;
}

void CSSLUtils::RAND_bytes(unsigned char* buffer, int count)
{
    const int result = ::RAND_bytes(buffer, count);
    if (!g_cryptoInitialized.load()) {
        XLOG_ERROR(sslLogger(),
                   L"Attempted to retrieve cryptographically random bytes before initializing OpenSSL. Terminating");
        std::abort();
    }
    if (result != 1) {
        XLOG_ERROR(sslLogger(), L"Failed to generate random bytes from OpenSSL. Terminating");
        std::abort();
    }
}

std::string_view CSSLUtils::osslConfFirstBlock()
{
    return kConfFirstBlock;
}

std::string CSSLUtils::osslConfFipsBlock(bool installed)
{
    std::string block(kConfFipsBlockHead);
    block += fipsModuleMac();
    if (installed) {
        block += "\ninstall-status=";
        block += kInstallStatus;
        block += "\ninstall-mac=";
        block += QUILLMAR_FIPS_INSTALL_MAC;
    }
    return block;
}

std::string CSSLUtils::fipsModuleMac()
{
    return QUILLMAR_FIPS_MODULE_MAC;
}

std::string CSSLUtils::fipsModuleSearchPath()
{
    return g_fipsSearchPath;
}

bool CSSLUtils::loadOSSLConf(bool installed)
{
    return applyOSSLConf(kConfFirstBlock, osslConfFipsBlock(installed));
}

bool CSSLUtils::applyOSSLConf(std::string_view firstBlock, std::string_view fipsBlock)
{
    auto logger = sslLogger();
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return false;
    if (BIO_write(bio.get(), firstBlock.data(), static_cast<int>(firstBlock.size())) !=
        static_cast<int>(firstBlock.size())) {
        XLOG_WARN(logger, L"Failed to read OPENSSL configuration");
        return false;
    }
    if (BIO_write(bio.get(), fipsBlock.data(), static_cast<int>(fipsBlock.size())) !=
        static_cast<int>(fipsBlock.size())) {
        XLOG_WARN(logger, L"Failed to read FIPS configuration");
        return false;
    }
    std::unique_ptr<CONF, ConfFree> conf(NCONF_new_ex(nullptr, nullptr));
    if (!conf) {
        XLOG_WARN(logger, L"Failed to setup FIPS configuration");
        return false;
    }
    long errorLine = -1;
    if (NCONF_load_bio(conf.get(), bio.get(), &errorLine) <= 0) {
        if (errorLine > 0)
            XLOG_WARN(logger, L"Failed to parse FIPS initialization" << L": line" << errorLine);
        else
            XLOG_WARN(logger, L"Failed to parse FIPS initialization");
        ERR_clear_error();
        return false;
    }
    if (CONF_modules_load(conf.get(), kConfAppName, CONF_MFLAGS_DEFAULT_SECTION) <= 0) {
        XLOG_WARN(logger, L"Failed to load FIPS configuration:" << libraryErrorText(ERR_get_error()));
        ERR_clear_error();
        return false;
    }
    return true;
}

bool CSSLUtils::loadFIPSprovider()
{
    auto logger = sslLogger();
    if (OSSL_PROVIDER_available(nullptr, "fips") == 1)
        return true;

    replaceFipsProvider(OSSL_PROVIDER_load(nullptr, "fips"));
    if (g_fipsProvider == nullptr) {
        const unsigned long code = ERR_get_error();
        if (code != 0)
            XLOG_ERROR(logger, L"Error loading FIPS module: " << getErrorString(code));
        else
            XLOG_WARN(logger, L"The FIPS provider could not be loaded.");
        ERR_clear_error();
        return false;
    }
    if (providerIntParam(g_fipsProvider, "status") <= 0) {
        XLOG_ERROR(logger, L"FIPS Provider failed to start");
        return false;
    }
    if (providerIntParam(g_fipsProvider, "security-checks") <= 0) {
        XLOG_ERROR(logger, L"FIPS Provider failed checks");
        return false;
    }
    return true;
}

bool CSSLUtils::enableFIPS_140_2_Mode(bool enable)
{
    auto logger = sslLogger();
    if (!g_fipsModulePresent.load()) {
        XLOG_ERROR(logger, L"Unable to set FIPS 140-2 mode: Can't find FIPS functions in crypto library");
        return false;
    }
    if (isFIPSModeEnabled() == enable)
        return true;
    if (enable && !loadFIPSprovider())
        return false;

    if (EVP_default_properties_enable_fips(nullptr, enable ? 1 : 0) != 1) {
        const unsigned long code = ERR_get_error();
        XLOG_ERROR(logger, L"Unable to set FIPS 140-2 mode: " << code << L" : " << getErrorString(code));
        ERR_clear_error();
        EVP_default_properties_enable_fips(nullptr, 0);
        return false;
    }
    if (enable)
        XLOG_INFO(logger, L"FIPS 140-2 mode " << L"enabled");
    else
        replaceFipsProvider(nullptr);
    return true;
}

bool CSSLUtils::isFIPSModeEnabled()
{
    return g_fipsModulePresent.load() && EVP_default_properties_is_fips_enabled(nullptr) == 1;
}

std::wstring CSSLUtils::getOpenSSLVersion()
{
    const char* version = OpenSSL_version(OPENSSL_VERSION);
    return version != nullptr ? convert::Utf8ToWide(version) : std::wstring();
}

unsigned CSSLUtils::logLoadedEngines()
{
    XLOG_DEBUG(sslLogger(), L"No OpenSSL Engines loaded.");
    return 0;
}

void CSSLUtils::apps_ssl_info_callback(const SSL* ssl, int where, int ret)
{
    auto logger = sslLogger();
    if (!logger->isDebugEnabled())
        return;
    const std::wstring role = roleOf(where);
    const std::wstring state = convert::Utf8ToWide(SSL_state_string_long(ssl));

    if (where & SSL_CB_LOOP) {
        XLOG_DEBUG(logger, L"State Change " << role << L":" << state);
    } else if (where & SSL_CB_ALERT) {
        XLOG_DEBUG(logger, L"SSL3 alert " << ((where & SSL_CB_READ) ? L"read" : L"write") << L":"
                                          << convert::Utf8ToWide(SSL_alert_type_string_long(ret)) << L":"
                                          << convert::Utf8ToWide(SSL_alert_desc_string_long(ret)));
    } else if (where & SSL_CB_HANDSHAKE_START) {
        XLOG_DEBUG(logger, role << L": Handshake Start in " << state);
    } else if (where & SSL_CB_HANDSHAKE_DONE) {
        XLOG_DEBUG(logger, role << L": Handshake Done in " << state);
    } else if (where & SSL_CB_EXIT) {
        if (ret == 0)
            XLOG_DEBUG(logger, role << L": failed in " << state);
        else if (ret < 0)
            XLOG_DEBUG(logger, role << L": error in " << state);
    }
}

std::wstring CSSLUtils::getErrorString(unsigned long code)
{
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? convert::Utf8ToWide(reason) : std::wstring(L"Unknown");
}

std::wstring CSSLUtils::getSSLErrorString(int error)
{
    std::wstring text;
    switch (error) {
    case SSL_ERROR_NONE:
        return L"The TLS/SSL I/O operation completed";
    case SSL_ERROR_SSL:
        text = L"A failure in the SSL library occurred, usually a protocol error";
        break;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
    case SSL_ERROR_WANT_CONNECT:
    case SSL_ERROR_WANT_ACCEPT:
        return L"The operation did not complete; the same TLS/SSL I/O function should be called again later";
    case SSL_ERROR_WANT_X509_LOOKUP:
        return L"The operation did not complete because an application callback set by "
               L"SSL_CTX_set_client_cert_cb() has asked to be called again";
    case SSL_ERROR_SYSCALL:
        text = L"An I/O error occurred";
        break;
    case SSL_ERROR_ZERO_RETURN:
        return L"The TLS/SSL connection has been closed";
    default:
        return L"Unknown SSL Error";
    }
    if (const unsigned long code = ERR_get_error(); code != 0)
        text += L": " + getErrorString(code);
    return text;
}
