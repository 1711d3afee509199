#include "shared/Security/SSLUtils.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/simplelayout.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder standing in for the executable's folder.
class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sslutils-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = made;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }
    std::wstring wide() const { return convert::Utf8ToWide(m_path.string()); }

private:
    fs::path m_path;
};

// Collects what is logged on "ssl" while it lives, with DEBUG enabled.
class SslLogCapture : public logtest::LogCapture {
public:
    explicit SslLogCapture(const log4cxx::LevelPtr& level = log4cxx::Level::getDebug())
        : logtest::LogCapture(L"ssl", level)
    {
    }
};

std::string sha256Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return "<failed>";
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

const std::string kSha256OfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The default provider still answers ordinary algorithm fetches.
bool defaultProviderWorks()
{
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    const bool fetched = md != nullptr;
    EVP_MD_free(md);
    return fetched && sha256Hex("abc") == kSha256OfAbc;
}

} // namespace

TEST(SSLUtils, StartUpIsIdempotentAndSeedsOnce)
{
    TempFolder folder;
    SslLogCapture capture;
    ASSERT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    const size_t seedingsAfterFirst = capture.count(L"DEBUG Initializing random number generator for SSL");
    EXPECT_LE(seedingsAfterFirst, 1u);

    EXPECT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    EXPECT_TRUE(CSSLUtils::isCryptoInitialized());
    EXPECT_TRUE(CSSLUtils::isPrngSeeded());
    // The second call does not seed again but looks for the module again.
    EXPECT_EQ(capture.count(L"DEBUG Initializing random number generator for SSL"), seedingsAfterFirst);
    EXPECT_EQ(capture.count(L"WARN Unable to find FIPS module"), 2u);
    EXPECT_EQ(capture.count(L"WARN Unable to seed random number generator - SSL disabled"), 0u);
}

TEST(SSLUtils, CleanupThenStartAgainSeedsAgain)
{
    TempFolder folder;
    ASSERT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    CSSLUtils::cleanupCrypto();
    EXPECT_FALSE(CSSLUtils::isCryptoInitialized());
    CSSLUtils::cleanupCrypto(); // nothing to do

    SslLogCapture capture;
    ASSERT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    EXPECT_EQ(capture.count(L"DEBUG Initializing random number generator for SSL"), 1u);
    EXPECT_EQ(capture.count(L"DEBUG Random number generator initialization complete"), 1u);
    EXPECT_TRUE(CSSLUtils::initPrng());
}

TEST(SSLUtils, RandomBytesFillTheWholeBuffer)
{
    TempFolder folder;
    ASSERT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    std::vector<unsigned char> first(64, 0), second(64, 0);
    CSSLUtils::RAND_bytes(first.data(), static_cast<int>(first.size()));
    CSSLUtils::RAND_bytes(second.data(), static_cast<int>(second.size()));
    EXPECT_NE(first, second);
    // 16 bytes at the end all zero would mean a short fill (chance 2^-128).
    EXPECT_FALSE(std::all_of(first.end() - 16, first.end(), [](unsigned char b) { return b == 0; }));
}

TEST(SSLUtilsDeathTest, RandomBytesBeforeStartUpEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto logger = log4cxx::XLogger::getLogger(L"ssl");
            logger->addAppender(std::make_shared<log4cxx::ConsoleAppender>(
                std::make_shared<log4cxx::SimpleLayout>(), LOG4CXX_STR("System.err")));
            unsigned char buffer[8];
            CSSLUtils::RAND_bytes(buffer, sizeof(buffer));
        },
        ::testing::KilledBySignal(SIGABRT),
        "Attempted to retrieve cryptographically random bytes before initializing OpenSSL. Terminating");
}

TEST(SSLUtils, FipsRefusedCleanlyWithoutTheModule)
{
    TempFolder folder; // no ossl-modules folder in it
    ASSERT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    SslLogCapture capture;
    EXPECT_FALSE(CSSLUtils::isFIPSModeEnabled());
    EXPECT_FALSE(CSSLUtils::enableFIPS_140_2_Mode(true));
    EXPECT_EQ(capture.count(L"ERROR Unable to set FIPS 140-2 mode: Can't find FIPS functions in crypto library"), 1u);
    EXPECT_FALSE(CSSLUtils::isFIPSModeEnabled());
    EXPECT_EQ(CSSLUtils::fipsModuleSearchPath(), "");
    EXPECT_TRUE(defaultProviderWorks());
    EXPECT_EQ(EVP_default_properties_is_fips_enabled(nullptr), 0);
}

// A module file that is present but not a working provider: start-up takes
// it as the search path, the provider load fails with its message, and the
// library stays usable outside FIPS mode. Runs in its own process because
// the module flag, once set, stays for the life of the process.
TEST(SSLUtilsDeathTest, BrokenFipsModuleFailsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempFolder folder;
            fs::create_directories(folder.path() / "ossl-modules");
            std::ofstream(folder.path() / "ossl-modules" / "fips.so") << "not a shared object";

            SslLogCapture capture;
            auto fail = [&](const char* what) {
                std::fprintf(stderr, "check failed: %s\n", what);
                for (const auto& line : capture.formatted())
                    std::fprintf(stderr, "  %s\n", convert::WideToUtf8(line).c_str());
                std::exit(1);
            };
            if (!CSSLUtils::initializeCrypto(folder.wide()))
                fail("start-up");
            if (capture.count(L"WARN Unable to find FIPS module") != 0)
                fail("module found");
            if (CSSLUtils::fipsModuleSearchPath() != (folder.path() / "ossl-modules").string())
                fail("search path");
            if (!CSSLUtils::loadOSSLConf(true))
                fail("configuration");
            // Off while off: true, nothing logged.
            const size_t before = capture.formatted().size();
            if (!CSSLUtils::enableFIPS_140_2_Mode(false) || capture.formatted().size() != before)
                fail("disable while off");
            if (CSSLUtils::enableFIPS_140_2_Mode(true))
                fail("enable succeeded");
            if (!capture.anyStartsWith(L"ERROR Error loading FIPS module: ") &&
                capture.count(L"WARN The FIPS provider could not be loaded.") == 0)
                fail("load failure message");
            if (CSSLUtils::isFIPSModeEnabled() || EVP_default_properties_is_fips_enabled(nullptr) != 0)
                fail("mode changed");
            if (!defaultProviderWorks())
                fail("default provider");
            if (ERR_peek_error() != 0)
                fail("error queue left filled");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SSLUtils, FipsConfigurationText)
{
    const std::string_view first = CSSLUtils::osslConfFirstBlock();
    EXPECT_EQ(first.size(), 130u);
    EXPECT_EQ(first, "quillmar=openssl_init\n[openssl_init]\nproviders=providers_sect\n[providers_sect]\n"
                     "default=default_sect\nfips=fips_sect\n[default_sect]\n");

    const std::string head = "[fips_sect]\nconditional-errors=1\nsecurity-checks=1\nmodule-mac=";
    ASSERT_EQ(head.size(), 62u);
    const std::string mac = CSSLUtils::fipsModuleMac();
    ASSERT_EQ(mac.size(), 95u);
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i % 3 == 2)
            EXPECT_EQ(mac[i], ':') << i;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(mac[i])) && !std::islower(mac[i])) << i;
    }

    EXPECT_EQ(CSSLUtils::osslConfFipsBlock(false), head + mac);
    const std::string installed = CSSLUtils::osslConfFipsBlock(true);
    const std::string installPrefix = head + mac + "\ninstall-status=INSTALL_SELF_TEST_KATS_RUN\ninstall-mac=";
    ASSERT_EQ(installed.compare(0, installPrefix.size(), installPrefix), 0) << installed;
    const std::string installMac = installed.substr(installPrefix.size());
    EXPECT_EQ(installMac.size(), 64u);
    EXPECT_EQ(installMac.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(SSLUtils, FipsConfigurationAppliesWithoutActivatingAnything)
{
    TempFolder folder;
    ASSERT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    for (bool installed : {false, true}) {
        SslLogCapture capture;
        EXPECT_TRUE(CSSLUtils::loadOSSLConf(installed));
        EXPECT_TRUE(capture.formatted().empty());
        EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "fips"), 0);
        EXPECT_TRUE(defaultProviderWorks());
    }
}

TEST(SSLUtils, FipsConfigurationParseFailureNamesTheLine)
{
    TempFolder folder;
    ASSERT_TRUE(CSSLUtils::initializeCrypto(folder.wide()));
    SslLogCapture capture;
    EXPECT_FALSE(CSSLUtils::applyOSSLConf("quillmar=openssl_init\n[openssl_init\n", CSSLUtils::osslConfFipsBlock(false)));
    EXPECT_EQ(capture.count(L"WARN Failed to parse FIPS initialization: line2"), 1u);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(SSLUtils, ErrorTexts)
{
    EXPECT_EQ(CSSLUtils::getErrorString(0), L"Unknown");
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    const unsigned long code = ERR_get_error();
    EXPECT_EQ(CSSLUtils::getErrorString(code), L"bad decrypt");

    const std::wstring again = L"The operation did not complete; the same TLS/SSL I/O function should be called again later";
    const std::vector<std::pair<int, std::wstring>> table = {
        {0, L"The TLS/SSL I/O operation completed"},
        {1, L"A failure in the SSL library occurred, usually a protocol error"},
        {2, again},
        {3, again},
        {4, L"The operation did not complete because an application callback set by "
            L"SSL_CTX_set_client_cert_cb() has asked to be called again"},
        {5, L"An I/O error occurred"},
        {6, L"The TLS/SSL connection has been closed"},
        {7, again},
        {8, again},
        {9, L"Unknown SSL Error"},
        {-1, L"Unknown SSL Error"},
    };
    ERR_clear_error();
    for (const auto& [value, text] : table)
        EXPECT_EQ(CSSLUtils::getSSLErrorString(value), text) << value;

    // Protocol and I/O errors take the next queued reason; others leave the queue.
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    EXPECT_EQ(CSSLUtils::getSSLErrorString(5), L"An I/O error occurred: bad decrypt");
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    EXPECT_EQ(CSSLUtils::getSSLErrorString(2), again);
    EXPECT_EQ(CSSLUtils::getSSLErrorString(1),
              L"A failure in the SSL library occurred, usually a protocol error: bad decrypt");
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(SSLUtils, VersionAndEngines)
{
    EXPECT_EQ(CSSLUtils::getOpenSSLVersion().rfind(L"OpenSSL 3", 0), 0u);
    SslLogCapture capture;
    EXPECT_EQ(CSSLUtils::logLoadedEngines(), 0u);
    EXPECT_EQ(capture.count(L"DEBUG No OpenSSL Engines loaded."), 1u);
}

TEST(SSLUtils, InfoCallbackTracesTheHandshake)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_method());
    ASSERT_NE(ctx, nullptr);
    SSL* ssl = SSL_new(ctx);
    ASSERT_NE(ssl, nullptr);
    const std::wstring state = convert::Utf8ToWide(SSL_state_string_long(ssl));

    struct Case {
        int where;
        int ret;
        std::wstring line; // empty: nothing logged
    };
    const std::vector<Case> cases = {
        {SSL_ST_CONNECT | SSL_CB_LOOP, 1, L"DEBUG State Change SSL_connect:" + state},
        {SSL_ST_ACCEPT | SSL_CB_LOOP, 1, L"DEBUG State Change SSL_accept:" + state},
        {SSL_CB_ALERT | SSL_CB_READ, (2 << 8) | 40, L"DEBUG SSL3 alert read:fatal:handshake failure"},
        {SSL_ST_ACCEPT | SSL_CB_ALERT | SSL_CB_WRITE, (1 << 8) | 0, L"DEBUG SSL3 alert write:warning:close notify"},
        {SSL_CB_HANDSHAKE_START, 1, L"DEBUG : Handshake Start in " + state},
        {SSL_ST_ACCEPT | SSL_CB_HANDSHAKE_DONE, 1, L"DEBUG SSL_accept: Handshake Done in " + state},
        {SSL_ST_CONNECT | SSL_CB_EXIT, 0, L"DEBUG SSL_connect: failed in " + state},
        {SSL_ST_CONNECT | SSL_CB_EXIT, -1, L"DEBUG SSL_connect: error in " + state},
        {SSL_ST_CONNECT | SSL_CB_EXIT, 1, L""},
        {SSL_ST_CONNECT | SSL_ST_ACCEPT | SSL_CB_LOOP | SSL_CB_HANDSHAKE_START, 1,
         L"DEBUG State Change SSL_connect:" + state},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        SslLogCapture capture;
        CSSLUtils::apps_ssl_info_callback(ssl, c.where, c.ret);
        if (c.line.empty()) {
            EXPECT_TRUE(capture.formatted().empty());
        } else {
            ASSERT_EQ(capture.formatted().size(), 1u);
            EXPECT_EQ(capture.formatted().front(), c.line);
        }
    }
    {
        SslLogCapture quiet(log4cxx::Level::getInfo());
        CSSLUtils::apps_ssl_info_callback(ssl, SSL_ST_CONNECT | SSL_CB_LOOP, 1);
        EXPECT_TRUE(quiet.formatted().empty());
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
}
