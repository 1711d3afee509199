#include "shared/Security/SystemCertStore.h"

#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Security/TlsTestPki.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Points OpenSSL's default certificate file at a file of the test (or, for
// null, back at the compiled-in default) while it lives.
class CertFileOverride {
public:
    explicit CertFileOverride(const char* path)
    {
        const char* old = std::getenv("SSL_CERT_FILE");
        hadOld = old != nullptr;
        if (hadOld)
            oldValue = old;
        if (path != nullptr)
            ::setenv("SSL_CERT_FILE", path, 1);
        else
            ::unsetenv("SSL_CERT_FILE");
    }
    explicit CertFileOverride(const std::string& path) : CertFileOverride(path.c_str()) {}
    ~CertFileOverride()
    {
        if (hadOld)
            ::setenv("SSL_CERT_FILE", oldValue.c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
    }

private:
    bool hadOld = false;
    std::string oldValue;
};

std::vector<std::wstring> subjectsIn(const CSystemCertStore& store)
{
    std::vector<std::wstring> subjects;
    store.foreach_CertInStore(
        [&subjects](X509* certificate) { subjects.push_back(CSystemCertStore::getNameBlob(X509_get_subject_name(certificate))); });
    return subjects;
}

class SystemCertStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        pki = std::make_unique<tlstest::TestPki>();
        if (pki->ok) {
            pki->ok = pki->issueWithDates("expired", "Expired Authority", "20200101000000Z", "20200201000000Z") &&
                      pki->issueWithDates("future", "Future Authority", "20990101000000Z", "20991231000000Z");
        }
    }
    static void TearDownTestSuite() { pki.reset(); }
    void SetUp() override { ASSERT_TRUE(pki->ok) << "the openssl command line could not build the test CA"; }

    static std::unique_ptr<tlstest::TestPki> pki;
};

std::unique_ptr<tlstest::TestPki> SystemCertStoreTest::pki;

TEST_F(SystemCertStoreTest, RootStoreGivesTheCurrentlyValidCertificatesOfTheBundle)
{
    using tlstest::readFile;
    const std::string bundle = pki->file("bundle.pem");
    tlstest::writeFile(bundle, readFile(pki->file("expired.pem")) + readFile(pki->file("ca.pem")) +
                                   readFile(pki->file("crl.pem")) + readFile(pki->file("future.pem")) +
                                   readFile(pki->file("client.pem")));
    CertFileOverride override(bundle);

    logtest::LogCapture log(L"Wincrypt", log4cxx::Level::getDebug());
    EXPECT_EQ(subjectsIn(CSystemCertStore(L"ROOT")), (std::vector<std::wstring>{L"CN=Quillmar Test CA", L"CN=Good Client"}));
    EXPECT_EQ(log.formatted(), (std::vector<std::wstring>{
                                   L"DEBUG Cert store opened [ ROOT ]",
                                   L"DEBUG Declined to process expired or not yet valid certificate [ CN=Expired Authority ]",
                                   L"DEBUG Unsupported certificate encoding: [ X509 CRL ]",
                                   L"DEBUG Declined to process expired or not yet valid certificate [ CN=Future Authority ]",
                               }));
}

TEST_F(SystemCertStoreTest, StoresThatDoNotExistOrHoldNothing)
{
    struct Case {
        const wchar_t* name;
        const char* certFile;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {L"CA", "ca.pem", L"DEBUG Cert store opened [ CA ]"},
        {L"MY", "ca.pem", L"ERROR Failed to open certificate store [ MY ]"},
        {L"root", "ca.pem", L"ERROR Failed to open certificate store [ root ]"},
        {L"ROOT", "no-such-bundle.pem", L"ERROR Failed to open certificate store [ ROOT ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.certFile));
        CertFileOverride override(pki->file(c.certFile));
        logtest::LogCapture log(L"Wincrypt", log4cxx::Level::getDebug());
        EXPECT_TRUE(subjectsIn(CSystemCertStore(c.name)).empty());
        EXPECT_EQ(log.formatted(), std::vector<std::wstring>{c.logged});
    }
}

class SystemCertStorePlainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

TEST_F(SystemCertStorePlainTest, DefaultRootStoreIsTheSystemBundle)
{
    CertFileOverride systemDefault(nullptr);
    openssl_unique_ptr<BIO> bundle(BIO_new_file(X509_get_default_cert_file(), "rb"));
    if (!bundle)
        GTEST_SKIP() << "this system has no CA bundle";
    std::size_t count = 0;
    CSystemCertStore(L"ROOT").foreach_CertInStore([&count](X509*) { ++count; });
    EXPECT_GT(count, 0U);
}

TEST_F(SystemCertStorePlainTest, NameTextIsMostSpecificFirst)
{
    openssl_unique_ptr<X509_NAME> name(X509_NAME_new());
    X509_NAME_add_entry_by_txt(name.get(), "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("GB"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quillmar"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Root"), -1, -1, 0);
    EXPECT_EQ(CSystemCertStore::getNameBlob(name.get()), L"CN=Root,O=Quillmar,C=GB");
}

} // namespace
