#include "shared/Common/CharConvert.h"
#include "shared/Security/SslContext.h"

#include "shared/Security/CertificateStore.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Security/TlsTestPki.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/socket.h>

namespace {

using tlstest::LoopbackTlsServer;
using tlstest::readKeyPair;
using tlstest::runClient;

constexpr std::uint64_t kProtocolOffOptions =
    SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3;

std::vector<std::string> cipherNames(SSL_CTX* context)
{
    std::vector<std::string> names;
    const STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context);
    for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i)
        names.push_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i)));
    return names;
}

bool isTls13Suite(const std::string& name)
{
    return name.rfind("TLS_", 0) == 0;
}

class SslContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        pki = std::make_unique<tlstest::TestPki>();
    }
    static void TearDownTestSuite() { pki.reset(); }
    void SetUp() override { ASSERT_TRUE(pki->ok) << "the openssl command line could not build the test CA"; }

    // A server with the CA-signed server certificate; the CA file and the
    // revocation list as given (empty for none).
    static CSslSettings serverSettings(std::int32_t options, const std::string& caFile = "", const std::string& crlFile = "")
    {
        CSslSettings settings(pki->wide("server.pem"), pki->wide("server.key"), L"", caFile.empty() ? L"" : pki->wide(caFile),
                              crlFile.empty() ? L"" : pki->wide(crlFile), CSslSettings::kDefaultClientVerifyDepth, options);
        return settings;
    }

    static std::unique_ptr<CSSLKeyPair> serverPair() { return readKeyPair(pki->file("server.pem"), pki->file("server.key")); }

    // Serves one handshake on a fresh server context built from the settings
    // and key pair, with s_client connecting with the arguments.
    static tlstest::ServerHandshake handshake(const CSslSettings& settings, const CSSLKeyPair& pair,
                                              const std::vector<std::string>& clientArguments)
    {
        CSslContext context;
        std::wstring error;
        EXPECT_TRUE(context.initializeContext(SslContextMode::Server, settings, &pair, error)) << convert::WideToUtf8(error);
        std::shared_ptr<SSL_CTX> held = context.getContext();
        if (!held)
            return {};
        LoopbackTlsServer server(held.get());
        EXPECT_NE(server.getPort(), 0);
        runClient(server.getPort(), clientArguments);
        return server.wait();
    }

    static std::unique_ptr<tlstest::TestPki> pki;
};

std::unique_ptr<tlstest::TestPki> SslContextTest::pki;

// Cases that need no certificates.
class SslContextPlainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

TEST_F(SslContextTest, DefaultSettingsAllowOnlyTls12WithTheDefaultCipherList)
{
    for (const SslContextMode mode : {SslContextMode::Client, SslContextMode::Server}) {
        SCOPED_TRACE(static_cast<int>(mode));
        CSslContext context;
        std::wstring error;
        const std::unique_ptr<CSSLKeyPair> pair = serverPair();
        ASSERT_TRUE(context.initializeContext(mode, CSslSettings(), pair.get(), error)) << convert::WideToUtf8(error);
        EXPECT_EQ(context.isServerContext(), mode == SslContextMode::Server);
        SSL_CTX* ctx = context.getContext().get();
        const std::uint64_t options = SSL_CTX_get_options(ctx);
        EXPECT_EQ(options & kProtocolOffOptions, kProtocolOffOptions & ~static_cast<std::uint64_t>(SSL_OP_NO_TLSv1_2));
        EXPECT_NE(options & SSL_OP_IGNORE_UNEXPECTED_EOF, 0U);
        EXPECT_EQ(options & (SSL_OP_LEGACY_SERVER_CONNECT | SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION |
                             SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_PRIORITIZE_CHACHA),
                  0U);
        EXPECT_EQ(SSL_CTX_get_security_level(ctx), 0);

        const std::vector<std::string> names = cipherNames(ctx);
        EXPECT_TRUE(std::none_of(names.begin(), names.end(), isTls13Suite));
        openssl_unique_ptr<SSL_CTX> reference(SSL_CTX_new(TLS_method()));
        SSL_CTX_set_security_level(reference.get(), 0);
        ASSERT_EQ(SSL_CTX_set_cipher_list(reference.get(), convert::WideToUtf8(CSslSettings::kDefaultCipherList).c_str()), 1);
        ASSERT_EQ(SSL_CTX_set_ciphersuites(reference.get(), ""), 1);
        EXPECT_EQ(names, cipherNames(reference.get()));
    }
}

TEST_F(SslContextPlainTest, PreferenceSwitchesAndLegacyConnectFollowTheSettings)
{
    CSslSettings settings;
    settings.setOptions(CSslSettings::ServerCipherPreference | CSslSettings::ServerChachaPreference |
                            CSslSettings::AllowUnsafeLegacyConnect | CSslSettings::AllowTLS1_1,
                        true);
    CSslContext context;
    std::wstring error;
    ASSERT_TRUE(context.initializeContext(SslContextMode::Client, settings, nullptr, error)) << convert::WideToUtf8(error);
    const std::uint64_t options = SSL_CTX_get_options(context.getContext().get());
    EXPECT_NE(options & SSL_OP_CIPHER_SERVER_PREFERENCE, 0U);
    EXPECT_NE(options & SSL_OP_PRIORITIZE_CHACHA, 0U);
    EXPECT_NE(options & SSL_OP_LEGACY_SERVER_CONNECT, 0U);
    EXPECT_EQ(options & (SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2), 0U);
    EXPECT_NE(options & SSL_OP_NO_TLSv1_3, 0U);
}

TEST_F(SslContextPlainTest, CipherTextsApplyOnlyToTheProtocolsThatUseThem)
{
    struct Case {
        const char* label;
        std::int32_t options;
        const wchar_t* cipherList;
        const wchar_t* suites;
        const char* errorPrefix; // empty: configured
        std::vector<std::string> tls13Suites;
    };
    const Case cases[] = {
        {"TLS 1.3 alone with configured suites", CSslSettings::AllowTLS1_3, L"NOT-A-CIPHER", L"TLS_AES_256_GCM_SHA384", "",
         {"TLS_AES_256_GCM_SHA384"}},
        {"TLS 1.3 alone with the library's suites", CSslSettings::AllowTLS1_3, L"", L"", "",
         {"TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256", "TLS_AES_128_GCM_SHA256"}},
        {"an unusable cipher list with TLS 1.2", CSslSettings::AllowTLS1_2, L"NOT-A-CIPHER", L"",
         "Unable to select any usable ciphers for SSL - Check your cipher list string : error:", {}},
        {"unusable suites with TLS 1.3", CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3, L"", L"NOT_A_SUITE",
         "Unable to select any usable ciphersuites for SSL - Check your cipher suite string : error:", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSslSettings settings;
        settings.setOptions(CSslSettings::AllowTLS1_2, false);
        settings.setOptions(c.options, true);
        settings.setCipherListString(c.cipherList);
        settings.setCipherSuiteString(c.suites);
        logtest::LogCapture log(L"ssl");
        CSslContext context;
        std::wstring error;
        const bool ok = context.initializeContext(SslContextMode::Client, settings, nullptr, error);
        if (*c.errorPrefix != '\0') {
            EXPECT_FALSE(ok);
            EXPECT_EQ(convert::WideToUtf8(error).rfind(c.errorPrefix, 0), 0U) << convert::WideToUtf8(error);
            EXPECT_EQ(log.count(L"ERROR " + error), 1U);
            continue;
        }
        ASSERT_TRUE(ok) << convert::WideToUtf8(error);
        std::vector<std::string> suites;
        for (const std::string& name : cipherNames(context.getContext().get()))
            if (isTls13Suite(name))
                suites.push_back(name);
        EXPECT_EQ(suites, c.tls13Suites);
    }
}

TEST_F(SslContextTest, ServerKeyPairProblemsAreReported)
{
    struct Case {
        const char* label;
        std::unique_ptr<CSSLKeyPair> pair;
        const char* errorPrefix;
    };
    Case cases[] = {
        {"no pair", nullptr, "No key pair was supplied"},
        {"certificate and key of different pairs", readKeyPair(pki->file("server.pem"), pki->file("client.key")),
         "SSL_CTX_"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"ssl");
        CSslContext context;
        std::wstring error;
        EXPECT_FALSE(context.initializeContext(SslContextMode::Server, serverSettings(CSslSettings::AllowTLS1_2),
                                               c.pair.get(), error));
        EXPECT_EQ(convert::WideToUtf8(error).rfind(c.errorPrefix, 0), 0U) << convert::WideToUtf8(error);
        EXPECT_EQ(log.count(L"ERROR Unable to load SSL context: " + error), 1U);
        EXPECT_EQ(log.count(L"ERROR " + error), 1U);
    }
}

TEST_F(SslContextTest, ServerVerificationSettingsShapeTheContext)
{
    const std::unique_ptr<CSSLKeyPair> pair = serverPair();
    struct Case {
        const char* label;
        std::int32_t options;
        const char* caFile;
        const char* crlFile;
        int verifyMode;
        bool callback;
        int clientCaNames;
        bool crlFlags;
    };
    const int peerModes = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE;
    const Case cases[] = {
        {"no CA, no client verification", 0, "", "", SSL_VERIFY_NONE, false, 0, false},
        {"CA without client verification", 0, "ca.pem", "crl.pem", SSL_VERIFY_NONE, false, 1, false},
        {"client verification without a list", CSslSettings::ClientVerify, "ca.pem", "", peerModes, true, 1, false},
        {"client verification with a PEM list", CSslSettings::ClientVerify, "ca.pem", "crl.pem", peerModes, true, 1, true},
        {"client verification with a DER list", CSslSettings::ClientVerify, "ca.pem", "crl.der", peerModes, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSslContext context;
        std::wstring error;
        ASSERT_TRUE(context.initializeContext(SslContextMode::Server,
                                              serverSettings(CSslSettings::AllowTLS1_2 | c.options, c.caFile, c.crlFile),
                                              pair.get(), error))
            << convert::WideToUtf8(error);
        SSL_CTX* ctx = context.getContext().get();
        EXPECT_EQ(SSL_CTX_get_verify_mode(ctx), c.verifyMode);
        EXPECT_EQ(SSL_CTX_get_verify_callback(ctx) == &CCertificateStore::verify_callback, c.callback);
        EXPECT_EQ(SSL_CTX_get_verify_depth(ctx), 6);
        EXPECT_EQ(sk_X509_NAME_num(SSL_CTX_get_client_CA_list(ctx)), c.clientCaNames);
        const unsigned long flags = X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(SSL_CTX_get_cert_store(ctx)));
        EXPECT_EQ((flags & X509_V_FLAG_CRL_CHECK_ALL) != 0, c.crlFlags);
        EXPECT_EQ(SSL_CTX_get_session_cache_mode(ctx), SSL_SESS_CACHE_SERVER | SSL_SESS_CACHE_UPDATE_TIME);
    }

    tlstest::writeFile(pki->file("not-a-list.crl"), "nothing here\n");
    CSslContext context;
    std::wstring error;
    EXPECT_FALSE(context.initializeContext(
        SslContextMode::Server, serverSettings(CSslSettings::AllowTLS1_2 | CSslSettings::ClientVerify, "ca.pem", "not-a-list.crl"),
        pair.get(), error));
    EXPECT_EQ(error, L"Error loading the CRL file");
}

TEST_F(SslContextTest, ServerAcceptsTls12AndTls13AndRefusesADisabledVersion)
{
    // A self-signed certificate, as `openssl req -x509` made it.
    const std::unique_ptr<CSSLKeyPair> selfSigned = readKeyPair(pki->file("selfsigned.pem"), pki->file("selfsigned.key"));
    const CSslSettings both = serverSettings(CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3);
    const CSslSettings onlyTls12 = serverSettings(CSslSettings::AllowTLS1_2);
    const CSslSettings onlyTls13 = serverSettings(CSslSettings::AllowTLS1_3);
    struct Case {
        const char* label;
        const CSslSettings& settings;
        const char* clientVersion;
        bool accepted;
        const char* protocol;
    };
    const Case cases[] = {
        {"TLS 1.2 offered and allowed", both, "-tls1_2", true, "TLSv1.2"},
        {"TLS 1.3 offered and allowed", both, "-tls1_3", true, "TLSv1.3"},
        {"TLS 1.3 offered, only TLS 1.2 allowed", onlyTls12, "-tls1_3", false, ""},
        {"TLS 1.2 offered, only TLS 1.3 allowed", onlyTls13, "-tls1_2", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const tlstest::ServerHandshake result =
            handshake(c.settings, *selfSigned, {c.clientVersion, "-CAfile", pki->file("selfsigned.pem"), "-verify_return_error"});
        EXPECT_EQ(result.accepted, c.accepted);
        EXPECT_EQ(result.protocol, c.protocol);
    }
}

TEST_F(SslContextTest, ClientCertificatesListedInTheRevocationListAreRefused)
{
    const std::unique_ptr<CSSLKeyPair> pair = serverPair();
    const std::int32_t verifying = CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3 | CSslSettings::ClientVerify;
    struct Case {
        const char* label;
        const char* caFile;
        const char* crlFile;
        const char* client; // empty: no client certificate
        const char* version;
        bool accepted;
    };
    const Case cases[] = {
        {"good client, PEM list", "ca.pem", "crl.pem", "client", "-tls1_2", true},
        {"revoked client, PEM list", "ca.pem", "crl.pem", "revoked", "-tls1_2", false},
        {"good client, DER list", "ca.pem", "crl.der", "client", "-tls1_3", true},
        {"revoked client, DER list", "ca.pem", "crl.der", "revoked", "-tls1_3", false},
        {"revoked client, list only in the CA file", "ca-with-crl.pem", "", "revoked", "-tls1_2", false},
        {"good client, list only in the CA file", "ca-with-crl.pem", "", "client", "-tls1_2", true},
        {"no client certificate", "ca.pem", "crl.pem", "", "-tls1_2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments{c.version, "-CAfile", pki->file("ca.pem")};
        if (*c.client != '\0') {
            arguments.insert(arguments.end(), {"-cert", pki->file(std::string(c.client) + ".pem"), "-key",
                                               pki->file(std::string(c.client) + ".key")});
        }
        logtest::LogCapture log(L"ssl");
        const tlstest::ServerHandshake result = handshake(serverSettings(verifying, c.caFile, c.crlFile), *pair, arguments);
        EXPECT_EQ(result.accepted, c.accepted);
        EXPECT_EQ(result.peerSubject, c.accepted ? "Good Client" : "");
        const bool revoked = std::string(c.client) == "revoked";
        EXPECT_EQ(log.count(L"ERROR Certificate verification failed: CRL indicated certificate was revoked"), revoked ? 1U : 0U);
    }
}

TEST_F(SslContextTest, ClientContextsTrustTheConfiguredFilesAndTheSystemStoreOnlyWhenVerifying)
{
    struct Case {
        const char* label;
        std::int32_t options;
        int verifyMode;
        bool storeOpened;
    };
    const Case cases[] = {
        {"no server verification", CSslSettings::AllowTLS1_2 | CSslSettings::UseSystemTrustStores, SSL_VERIFY_NONE, false},
        {"server verification", CSslSettings::AllowTLS1_2 | CSslSettings::ServerVerify | CSslSettings::UseSystemTrustStores,
         SSL_VERIFY_PEER, true},
        {"server verification without the system store", CSslSettings::AllowTLS1_2 | CSslSettings::ServerVerify,
         SSL_VERIFY_PEER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSslSettings settings(L"", L"", L"", pki->wide("ca.pem"), L"", CSslSettings::kDefaultClientVerifyDepth, c.options);
        logtest::LogCapture storeLog(L"Wincrypt", log4cxx::Level::getDebug());
        CSslContext context;
        std::wstring error;
        ASSERT_TRUE(context.initializeContext(SslContextMode::Client, settings, nullptr, error)) << convert::WideToUtf8(error);
        SSL_CTX* ctx = context.getContext().get();
        EXPECT_EQ(SSL_CTX_get_verify_mode(ctx), c.verifyMode);
        if (c.verifyMode == SSL_VERIFY_PEER) {
            EXPECT_EQ(SSL_CTX_get_verify_depth(ctx), 11);
            EXPECT_EQ(SSL_CTX_get_verify_callback(ctx), &CCertificateStore::verify_callback);
        }
        EXPECT_EQ(storeLog.contains(L"Cert store opened [ ROOT ]"), c.storeOpened);
        EXPECT_EQ(storeLog.contains(L"Cert store opened [ CA ]"), c.storeOpened);
    }
}

TEST_F(SslContextTest, ImportingACertificateTwiceIsNoError)
{
    openssl_unique_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()));
    openssl_unique_ptr<X509> ca = tlstest::readCertificate(pki->file("ca.pem"));
    logtest::LogCapture log(L"ssl", log4cxx::Level::getDebug());
    CSslContext::importToCertStore(ctx.get(), ca.get());
    CSslContext::importToCertStore(ctx.get(), ca.get());
    CSslContext::importToCertStore(ctx.get(), nullptr);
    EXPECT_EQ(log.formatted(), (std::vector<std::wstring>{
                                   L"DEBUG Successfully imported cert: [ CN=Quillmar Test CA ]",
                                   L"DEBUG Certificate already in store [ CN=Quillmar Test CA ]",
                                   L"ERROR Attempted to import null certificate",
                               }));
}

TEST_F(SslContextPlainTest, FipsSettingsFailWhenTheProviderIsMissing)
{
    CSslSettings settings;
    settings.setFipsMode(true);
    CSslContext context;
    std::wstring error;
    EXPECT_FALSE(context.initializeContext(SslContextMode::Client, settings, nullptr, error));
    EXPECT_EQ(error, L"Unable to set FIPS 140-2 mode: Can't find FIPS functions in crypto library");
    EXPECT_FALSE(context.getContext());
    EXPECT_FALSE(CSSLUtils::isFIPSModeEnabled());
}

TEST_F(SslContextPlainTest, PasswordCallbackCopiesWithinTheBuffer)
{
    char secret[] = "correct horse";
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(CSslContext::passwordCallback(buffer, sizeof(buffer), 0, secret), 7);
    EXPECT_STREQ(buffer, "correct");

    char roomy[32];
    EXPECT_EQ(CSslContext::passwordCallback(roomy, sizeof(roomy), 0, secret), 13);
    EXPECT_STREQ(roomy, "correct horse");
    EXPECT_EQ(CSslContext::passwordCallback(roomy, sizeof(roomy), 0, nullptr), 0);
    EXPECT_STREQ(roomy, "");
}

// An encrypted key read through the context's own password callback: the
// context keeps its copy of the password after the caller's is gone.
TEST_F(SslContextTest, ContextKeepsTheKeyPasswordForItsCallback)
{
    ASSERT_TRUE(tlstest::openssl({"pkey", "-in", pki->file("server.key"), "-aes256", "-passout", "pass:s3cret!", "-out",
                                  pki->file("server-encrypted.key")}));
    CSslSettings settings = serverSettings(CSslSettings::AllowTLS1_2);
    {
        std::wstring password = L"s3cret!";
        settings.setPrivateKeyPassword(password);
    }
    const std::unique_ptr<CSSLKeyPair> pair = serverPair();
    CSslContext context;
    std::wstring error;
    ASSERT_TRUE(context.initializeContext(SslContextMode::Server, settings, pair.get(), error)) << convert::WideToUtf8(error);
    settings.setPrivateKeyPassword(L"");
    SSL_CTX* ctx = context.getContext().get();
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(ctx, pki->file("server-encrypted.key").c_str(), SSL_FILETYPE_PEM), 1);
}

} // namespace

namespace {

// Whether a TLS 1.2 client can renegotiate with a server on the context
// once the first handshake is done (over a local socket pair).
bool clientRenegotiates(SSL_CTX* serverContext)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
        return false;
    timeval timeout{10, 0};
    for (const int s : sockets) {
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    }
    std::thread serverSide([serverContext, fd = sockets[0]] {
        openssl_unique_ptr<SSL> tls(SSL_new(serverContext));
        SSL_set_fd(tls.get(), fd);
        if (SSL_accept(tls.get()) == 1) {
            char buffer[64];
            while (SSL_read(tls.get(), buffer, sizeof(buffer)) > 0) {
            }
        }
        ERR_clear_error();
        tls.reset();
        ::close(fd);
    });

    openssl_unique_ptr<SSL_CTX> clientContext(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_max_proto_version(clientContext.get(), TLS1_2_VERSION);
    openssl_unique_ptr<SSL> client(SSL_new(clientContext.get()));
    SSL_set_fd(client.get(), sockets[1]);
    bool renegotiated = false;
    if (SSL_connect(client.get()) == 1 && SSL_renegotiate(client.get()) == 1)
        renegotiated = SSL_do_handshake(client.get()) == 1;
    SSL_shutdown(client.get());
    ERR_clear_error();
    client.reset();
    ::close(sockets[1]);
    serverSide.join();
    return renegotiated;
}

TEST_F(SslContextTest, RenegotiationIsRefusedAfterTheFirstHandshake)
{
    const std::unique_ptr<CSSLKeyPair> pair = serverPair();
    CSslContext context;
    std::wstring error;
    ASSERT_TRUE(context.initializeContext(SslContextMode::Server, serverSettings(CSslSettings::AllowTLS1_2), pair.get(), error))
        << convert::WideToUtf8(error);
    // The library refuses client-initiated renegotiation by default; allow
    // it so that only the info callback can refuse.
    SSL_CTX_set_options(context.getContext().get(), SSL_OP_ALLOW_CLIENT_RENEGOTIATION);
    EXPECT_FALSE(clientRenegotiates(context.getContext().get()));

    // The same context without the info callback lets the client renegotiate.
    SSL_CTX_set_info_callback(context.getContext().get(), nullptr);
    EXPECT_TRUE(clientRenegotiates(context.getContext().get()));
}

} // namespace

namespace {

TEST_F(SslContextTest, ChainCertificatesAreTrustedSentAndNamedAsClientAuthorities)
{
    const std::unique_ptr<CSSLKeyPair> pair = readKeyPair(pki->file("server.pem"), pki->file("server.key"), {pki->file("ca.pem")});
    const CSslSettings settings = serverSettings(CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3 | CSslSettings::ClientVerify);
    {
        CSslContext context;
        std::wstring error;
        ASSERT_TRUE(context.initializeContext(SslContextMode::Server, settings, pair.get(), error)) << convert::WideToUtf8(error);
        const STACK_OF(X509_NAME)* names = SSL_CTX_get_client_CA_list(context.getContext().get());
        ASSERT_EQ(sk_X509_NAME_num(names), 1);
        EXPECT_EQ(X509_NAME_cmp(sk_X509_NAME_value(names, 0), X509_get_subject_name(pair->chainAt(0))), 0);
    }
    // With no CA file configured, the chain alone lets a client that trusts
    // the CA verify the server, and lets the server verify that client.
    const tlstest::ServerHandshake result =
        handshake(settings, *pair,
                  {"-tls1_3", "-CAfile", pki->file("ca.pem"), "-verify_return_error", "-cert", pki->file("client.pem"), "-key",
                   pki->file("client.key")});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.peerSubject, "Good Client");
}

} // namespace
