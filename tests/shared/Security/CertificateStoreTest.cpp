#include "shared/Security/CertificateStore.h"

#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Security/TlsTestPki.h"

#include <gtest/gtest.h>

namespace {

using tlstest::readCertificate;

class CertificateStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        pki = std::make_unique<tlstest::TestPki>();
    }
    static void TearDownTestSuite() { pki.reset(); }

    void SetUp() override { ASSERT_TRUE(pki->ok) << "the openssl command line could not build the test CA"; }

    static CSslSettings settingsWith(const std::string& caFile, const std::string& crlFile)
    {
        CSslSettings settings;
        settings.setCAFile(caFile.empty() ? std::wstring() : pki->wide(caFile));
        settings.setCRLFile(crlFile.empty() ? std::wstring() : pki->wide(crlFile));
        return settings;
    }

    static std::unique_ptr<tlstest::TestPki> pki;
};

std::unique_ptr<tlstest::TestPki> CertificateStoreTest::pki;

TEST_F(CertificateStoreTest, NoFilesGiveALoadedStoreWithTheCallbackAndNoRevocationFlags)
{
    CCertificateStore store;
    EXPECT_FALSE(store.isLoaded());
    ASSERT_TRUE(store.loadStore(CSslSettings()));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(X509_STORE_get_verify_cb(store.get()), &CCertificateStore::verify_callback);
    const unsigned long flags = X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(store.get()));
    EXPECT_EQ(flags & (X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL), 0UL);
}

TEST_F(CertificateStoreTest, RevocationListFilesInEitherFormFailRevokedCertificatesOnly)
{
    struct Case {
        const char* crlFile;
        const char* certificate;
        bool ok;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"crl.pem", "client.pem", true, L""},
        {"crl.pem", "server.pem", true, L""},
        {"crl.pem", "revoked.pem", false, L"Verification error: certificate revoked"},
        {"crl.der", "client.pem", true, L""},
        {"crl.der", "revoked.pem", false, L"Verification error: certificate revoked"},
        {"expired-crl.pem", "client.pem", false, L"Verification error: CRL has expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.crlFile) + " / " + c.certificate);
        CCertificateStore store;
        ASSERT_TRUE(store.loadStore(settingsWith("ca.pem", c.crlFile)));
        const unsigned long flags = X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(store.get()));
        EXPECT_EQ(flags & (X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL),
                  static_cast<unsigned long>(X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL));
        const auto [message, ok] = store.verify(readCertificate(pki->file(c.certificate)).get());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(CertificateStoreTest, UnreadableFilesFailTheLoadWithTheirReason)
{
    tlstest::writeFile(pki->file("garbage.crl"), "this is neither PEM nor DER\n");
    struct Case {
        const char* caFile;
        const char* crlFile;
        const wchar_t* prefix;
    };
    const Case cases[] = {
        {"ca.pem", "garbage.crl", L"ERROR Unable to load certificates: Error loading the CRL file: error:"},
        {"ca.pem", "missing.crl", L"ERROR Unable to load certificates: Error loading the CRL file: error:"},
        {"missing-ca.pem", "", L"ERROR Unable to load certificates: Error loading the CA file: error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caFile) + " / " + c.crlFile);
        logtest::LogCapture log(L"SSL");
        CCertificateStore store;
        EXPECT_FALSE(store.loadStore(settingsWith(c.caFile, c.crlFile)));
        EXPECT_FALSE(store.isLoaded());
        EXPECT_EQ(log.size(), 1U);
        EXPECT_TRUE(log.anyStartsWith(c.prefix)) << (log.size() ? log.formatted().front() : std::wstring());
    }
}

// With the list inside the CA file the store has no revocation flags: the
// library passes every certificate and the callback's own check decides.
TEST_F(CertificateStoreTest, CallbackFailsRevokedCertificatesWhenTheLibraryDoesNotCheck)
{
    CCertificateStore store;
    ASSERT_TRUE(store.loadStore(settingsWith("ca-with-crl.pem", "")));

    logtest::LogCapture log(L"ssl", log4cxx::Level::getDebug());
    const auto [goodMessage, goodOk] = store.verify(readCertificate(pki->file("client.pem")).get());
    EXPECT_TRUE(goodOk);
    EXPECT_EQ(goodMessage, L"");
    EXPECT_EQ(log.count(L"DEBUG CRL check passed"), 1U);

    log.clear();
    const auto [badMessage, badOk] = store.verify(readCertificate(pki->file("revoked.pem")).get());
    EXPECT_FALSE(badOk);
    EXPECT_EQ(badMessage, L"Verification error: certificate revoked");
    EXPECT_EQ(log.count(L"ERROR Certificate verification failed: CRL indicated certificate was revoked"), 1U);
}

TEST_F(CertificateStoreTest, ExpiredListFailsItsIssuersCertificatesButNeverASelfSignedOne)
{
    CCertificateStore store;
    ASSERT_TRUE(store.loadStore(settingsWith("ca-with-expired-crl.pem", "")));
    logtest::LogCapture log(L"ssl", log4cxx::Level::getDebug());

    const auto [leafMessage, leafOk] = store.verify(readCertificate(pki->file("client.pem")).get());
    EXPECT_FALSE(leafOk);
    EXPECT_EQ(leafMessage, L"Verification error: CRL has expired");
    EXPECT_EQ(log.count(L"ERROR Certificate verification failed: CRL is expired"), 1U);

    // Revoked wins over expired.
    log.clear();
    const auto [revokedMessage, revokedOk] = store.verify(readCertificate(pki->file("revoked.pem")).get());
    EXPECT_FALSE(revokedOk);
    EXPECT_EQ(revokedMessage, L"Verification error: certificate revoked");

    log.clear();
    const auto [rootMessage, rootOk] = store.verify(readCertificate(pki->file("ca.pem")).get());
    EXPECT_TRUE(rootOk) << std::string(rootMessage.begin(), rootMessage.end());
    EXPECT_FALSE(log.contains(L"CRL"));
}

TEST_F(CertificateStoreTest, IssuerWithoutAListKeepsTheLibrarysVerdict)
{
    CCertificateStore withCa;
    ASSERT_TRUE(withCa.loadStore(settingsWith("ca.pem", "")));
    EXPECT_TRUE(std::get<1>(withCa.verify(readCertificate(pki->file("revoked.pem")).get())));

    CCertificateStore empty;
    ASSERT_TRUE(empty.loadStore(CSslSettings()));
    logtest::LogCapture log(L"ssl");
    const auto [message, ok] = empty.verify(readCertificate(pki->file("client.pem")).get());
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, L"Verification error: unable to get local issuer certificate");
    EXPECT_EQ(log.count(L"ERROR Certificate verification failed: unable to get local issuer certificate (20) : depth 0 : "
                        L"CN=Good Client"),
              1U);
    EXPECT_EQ(log.count(L"ERROR Failed to retrieve certificate for issuer: CN=Quillmar Test CA"), 1U);
}

TEST_F(CertificateStoreTest, AddedCertificatesBecomeTrustAnchors)
{
    CCertificateStore store;
    ASSERT_TRUE(store.loadStore(CSslSettings()));
    EXPECT_TRUE(store.addCertificates(nullptr));

    openssl_unique_ptr<STACK_OF(X509)> list(sk_X509_new_null());
    openssl_unique_ptr<X509> ca = readCertificate(pki->file("ca.pem"));
    sk_X509_push(list.get(), ca.get());
    EXPECT_TRUE(store.addCertificates(list.get()));
    EXPECT_TRUE(std::get<1>(store.verify(readCertificate(pki->file("client.pem")).get())));

    CCertificateStore unloaded; // no store at all: nothing can be added or verified
    EXPECT_FALSE(unloaded.addCertificates(list.get()));
    EXPECT_EQ(unloaded.verify(ca.get()), std::make_tuple(std::wstring(L"Error initializing verification context"), false));
}

TEST_F(CertificateStoreTest, ProcessStoreIsSharedUntilReleased)
{
    const CSslSettings settings = settingsWith("ca.pem", "crl.pem");
    std::shared_ptr<CCertificateStore> first = CCertificateStore::processStore(settings);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(CCertificateStore::processStore(settings), first);
    CCertificateStore::releaseProcessStore();
    std::shared_ptr<CCertificateStore> second = CCertificateStore::processStore(settings);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isLoaded());
    CCertificateStore::releaseProcessStore();
}

} // namespace

namespace {

class ConfiguredCertificateTest : public CertificateStoreTest {
protected:
    static CSslSettings configured(const std::string& certificate, const std::string& key, const std::string& caFile,
                                   const std::string& crlFile, const std::wstring& password = L"")
    {
        CSslSettings settings = settingsWith(caFile, crlFile);
        settings.setCertificateFile(pki->wide(certificate));
        settings.setPrivateKeyFile(pki->wide(key));
        settings.setPrivateKeyPassword(password);
        return settings;
    }
};

TEST_F(ConfiguredCertificateTest, ResultsNameTheStepThatFailed)
{
    tlstest::writeFile(pki->file("bad.crl"), "not a revocation list\n");
    ASSERT_TRUE(tlstest::openssl({"pkcs12", "-export", "-in", pki->file("server.pem"), "-inkey", pki->file("server.key"),
                                  "-certfile", pki->file("ca.pem"), "-passout", "pass:pw", "-out", pki->file("server.p12")}));
    struct Case {
        const char* label;
        CSslSettings settings;
        bool ok;
        const wchar_t* summary;
        const wchar_t* detail; // null: starts with "CertVerify: " and differs from the summary
    };
    const Case cases[] = {
        {"good certificate", configured("server.pem", "server.key", "ca.pem", "crl.pem"), true, L"", L""},
        {"chain from the PKCS#12 file", configured("server.p12", "server.p12", "", "", L"pw"), true, L"", L""},
        {"revoked certificate", configured("revoked.pem", "revoked.key", "ca.pem", "crl.pem"), false,
         L"CertVerify: Verification error: certificate revoked", L"CertVerify: Verification error: certificate revoked"},
        {"unknown issuer", configured("server.pem", "server.key", "", ""), false,
         L"CertVerify: Verification error: unable to get local issuer certificate",
         L"CertVerify: Verification error: unable to get local issuer certificate"},
        {"unreadable revocation list", configured("server.pem", "server.key", "ca.pem", "bad.crl"), false,
         L"CertVerify failed loading CA Certificate", L"CertVerify failed loading CA Certificate"},
        {"missing certificate", configured("missing.pem", "server.key", "ca.pem", ""), false,
         L"CertVerify failed loading Certificate", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CertVerifyResult result = CSSLUtils::verifyCertificate(c.settings);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.summary, c.summary);
        if (c.detail != nullptr) {
            EXPECT_EQ(result.detail, c.detail);
        } else {
            EXPECT_EQ(result.detail.rfind(L"CertVerify: ", 0), 0U);
            EXPECT_GT(result.detail.size(), std::wstring(L"CertVerify: ").size());
            EXPECT_NE(result.detail, result.summary);
        }
    }
}

} // namespace
