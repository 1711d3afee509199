// Certificates and key pairs loaded from files made by the openssl command,
// the PKCS#12 fall-back to the legacy provider, and what is read out of
// certificates.

#include "shared/Security/PKCS12_legacy_failover_reader.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Security/KeyFilesTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>

namespace {

using keyfiles::Pki;

const int kWarn = log4cxx::Level::WARN_INT;

class CertificateLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyfiles::startCrypto();
        ASSERT_TRUE(pki.ready);
    }

    // The key and certificate belong together and stay usable: a signature
    // made with the key verifies with the certificate's public key.
    static void expectWorkingPair(const CSSLKeyPair& pair)
    {
        ASSERT_TRUE(pair.privateKey);
        ASSERT_TRUE(pair.certificate);
        EXPECT_EQ(X509_check_private_key(pair.certificate.get(), pair.privateKey.get()), 1);
        const unsigned char message[] = "quillmar";
        std::vector<unsigned char> signature(512);
        std::size_t signatureLength = signature.size();
        openssl_unique_ptr<EVP_MD_CTX> sign(EVP_MD_CTX_new());
        ASSERT_EQ(EVP_DigestSignInit(sign.get(), nullptr, EVP_sha256(), nullptr, pair.privateKey.get()), 1);
        ASSERT_EQ(EVP_DigestSign(sign.get(), signature.data(), &signatureLength, message, sizeof message), 1);
        openssl_unique_ptr<EVP_PKEY> publicKey(X509_get_pubkey(pair.certificate.get()));
        openssl_unique_ptr<EVP_MD_CTX> verify(EVP_MD_CTX_new());
        ASSERT_EQ(EVP_DigestVerifyInit(verify.get(), nullptr, EVP_sha256(), nullptr, publicKey.get()), 1);
        EXPECT_EQ(EVP_DigestVerify(verify.get(), signature.data(), signatureLength, message, sizeof message), 1);
    }

    Pki pki;
};

TEST(CertFileTypeTest, DecidedByTheExtensionAlone)
{
    const struct {
        const wchar_t* path;
        CertFileType type;
    } cases[] = {
        {L"/a/server.p12", CertFileType::PKCS12}, {L"/a/server.PFX", CertFileType::PKCS12},
        {L"/a/server.der", CertFileType::PKCS12}, {L"/a/chain.p7b", CertFileType::PKCS7},
        {L"/a/chain.P7C", CertFileType::PKCS7},   {L"/a/server.crt", CertFileType::PEM},
        {L"/a/server.pem", CertFileType::PEM},    {L"/a/server", CertFileType::PEM},
        {L"/a.p12/server", CertFileType::PEM},    {L"", CertFileType::PEM},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSSLUtils::getCertFileType(c.path), c.type) << convert::WideToUtf8(c.path);
    }
}

TEST_F(CertificateLoading, EveryCertificateFormLoadsTheSameCertificate)
{
    const std::wstring expected = keyfiles::fingerprintOf(pki.folder(), "cert.pem");
    ASSERT_EQ(expected.size(), 40u);
    const struct {
        const char* file;
        const char* password;
    } cases[] = {
        {"cert.pem", ""},       {"both.pem", ""},       {"cert.der", ""},      {"cert.cer", ""},
        {"cert_text.cer", ""}, {"bundle.pfx", "secret"}, {"bundle.der", "secret"}, {"legacy.p12", "secret"},
    };
    for (const auto& c : cases) {
        std::wstring error;
        std::unique_ptr<CX509Cert> cert = CSSLUtils::loadCert(pki.wfile(c.file), convert::Utf8ToWide(c.password), error);
        ASSERT_TRUE(cert) << c.file << ": " << convert::WideToUtf8(error);
        EXPECT_EQ(CSSLUtils::getCertificateThumbprint(cert->get()), expected) << c.file;
    }
}

TEST_F(CertificateLoading, LoadCertFailuresNameTheirCause)
{
    logtest::LogCapture ssl(L"ssl");
    std::wstring error;
    EXPECT_FALSE(CSSLUtils::loadCert(L"", L"", error));
    EXPECT_EQ(error, L"Error opening certificate file: The file path was empty");

    EXPECT_FALSE(CSSLUtils::loadCert(pki.wfile("missing.pem"), L"", error));
    EXPECT_EQ(error, L"Error opening file: " + pki.wfile("missing.pem"));

    keyfiles::writeFile(pki.file("garbage.crt"), "not a certificate\n");
    EXPECT_FALSE(CSSLUtils::loadCert(pki.wfile("garbage.crt"), L"", error));
    EXPECT_EQ(error, L"Error reading PEM certificate file: no start line");

    // A ".der" file that is neither DER X.509 nor PKCS#12.
    keyfiles::writeFile(pki.file("garbage.der"), "not a certificate\n");
    EXPECT_FALSE(CSSLUtils::loadCert(pki.wfile("garbage.der"), L"", error));
    EXPECT_EQ(error.rfind(L"Error reading PKCS#12 file: ", 0), 0u) << convert::WideToUtf8(error);

    const auto errors = ssl.texts(log4cxx::Level::ERROR_INT);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], L"Unable to load certificate: Error opening certificate file: The file path was empty");
    EXPECT_EQ(errors[2], L"Unable to load certificate: Error reading PEM certificate file: no start line");
}

TEST_F(CertificateLoading, WrongPkcs12PasswordIsReportedAsSuch)
{
    for (const char* file : {"bundle.pfx", "legacy.p12"}) {
        std::wstring error;
        EXPECT_FALSE(CSSLUtils::loadCert(pki.wfile(file), L"wrong", error)) << file;
        EXPECT_EQ(error, L"Error parsing PKCS#12 file: invalid password") << file;
        EXPECT_FALSE(CSSLUtils::loadKeys(pki.wfile(file), pki.wfile(file), L"", error)) << file;
        EXPECT_EQ(error, L"Error parsing PKCS#12 file: invalid password") << file;
    }
}

TEST_F(CertificateLoading, Pkcs12ReaderTellsWrongPasswordFromACorruptFile)
{
    {
        openssl_unique_ptr<BIO> in(BIO_new_file(pki.file("legacy.p12").c_str(), "rb"));
        CPKCS12_legacy_failover_reader reader;
        const auto [ok, message] = reader.load(in.get(), {}, "wrong");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(reader.wrongPassword());
        EXPECT_EQ(message, "Error parsing PKCS#12 file: invalid password");
    }
    {
        // The same bytes cut short: not a wrong password, a damaged file.
        const std::string whole = keyfiles::readFile(pki.file("bundle.pfx"));
        const std::string half = whole.substr(0, whole.size() / 2);
        openssl_unique_ptr<BIO> in(BIO_new_mem_buf(half.data(), static_cast<int>(half.size())));
        CPKCS12_legacy_failover_reader reader;
        const auto [ok, message] = reader.load(in.get(), {}, Pki::kPassword);
        EXPECT_FALSE(ok);
        EXPECT_EQ(reader.failure(), CPKCS12_legacy_failover_reader::Failure::Malformed);
        EXPECT_EQ(message.rfind("Error reading PKCS#12 file: ", 0), 0u) << message;
    }
}

TEST_F(CertificateLoading, LegacyPkcs12LoadsThroughTheLegacyProviderAndStaysUsable)
{
    logtest::LogCapture pkcs12(L"pkcs12", log4cxx::Level::getDebug());
    std::wstring error;
    std::unique_ptr<CSSLKeyPair> pair = CSSLUtils::loadKeys(pki.wfile("legacy.p12"), L"unused", L"secret", error);
    ASSERT_TRUE(pair) << convert::WideToUtf8(error);
    // The reader and its legacy library context are gone by now.
    expectWorkingPair(*pair);
    ASSERT_EQ(pair->chainCount(), 1);
    EXPECT_EQ(CSSLUtils::getCertificateThumbprint(pair->chainAt(0)), keyfiles::fingerprintOf(pki.folder(), "ca.pem"));
    EXPECT_EQ(CSSLUtils::getCertificateThumbprint(pair->certificate.get()),
              keyfiles::fingerprintOf(pki.folder(), "cert.pem"));

    const auto debug = pkcs12.texts(log4cxx::Level::DEBUG_INT);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.front(), L"Failed to load PKCS#12 file with default OpenSSL security provider. Attempting to "
                             L"use 'legacy' provider.");
    EXPECT_EQ(pkcs12.texts(kWarn),
              std::vector<std::wstring>{L"Failed-over to 'legacy' openssl security provider to load PKCS#12 file"});
}

// Points OPENSSL_MODULES somewhere else while it lives.
class ModuleFolderOverride {
public:
    explicit ModuleFolderOverride(const std::string& folder)
    {
        if (const char* old = std::getenv("OPENSSL_MODULES")) {
            saved = old;
            hadValue = true;
        }
        ::setenv("OPENSSL_MODULES", folder.c_str(), 1);
    }
    ~ModuleFolderOverride()
    {
        if (hadValue) {
            ::setenv("OPENSSL_MODULES", saved.c_str(), 1);
        } else {
            ::unsetenv("OPENSSL_MODULES");
        }
    }

private:
    std::string saved;
    bool hadValue = false;
};

TEST_F(CertificateLoading, LegacyProviderComesFromTheSystemModuleFolder)
{
    {
        ModuleFolderOverride none(pki.file("no-modules"));
        EXPECT_EQ(CPKCS12_legacy_failover_reader::legacyProviderSearchPath(), pki.file("no-modules"));
        std::wstring error;
        EXPECT_FALSE(CSSLUtils::loadKeys(pki.wfile("legacy.p12"), L"-", L"secret", error));
        EXPECT_EQ(error, L"PKCS#12 file contains legacy encryption; error loading Legacy provider for loadKeys");
        // A wrong password stays a wrong password without the provider.
        EXPECT_FALSE(CSSLUtils::loadKeys(pki.wfile("bundle.pfx"), L"-", L"wrong", error));
        EXPECT_EQ(error, L"Error parsing PKCS#12 file: invalid password");
        // Modern files need no legacy provider.
        EXPECT_TRUE(CSSLUtils::loadKeys(pki.wfile("bundle.pfx"), L"-", L"secret", error));
    }
    {
        ModuleFolderOverride restoreAfterwards("");
        ::unsetenv("OPENSSL_MODULES");
        const std::string folder = CPKCS12_legacy_failover_reader::legacyProviderSearchPath();
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(pki.openssl("version -m").output.find(folder), std::string::npos) << folder;
    }
}

TEST_F(CertificateLoading, ModernPkcs12NeedsNoFallBack)
{
    logtest::LogCapture pkcs12(L"pkcs12", log4cxx::Level::getDebug());
    std::wstring error;
    std::unique_ptr<CSSLKeyPair> pair = CSSLUtils::loadKeys(pki.wfile("bundle.pfx"), L"unused", L"secret", error);
    ASSERT_TRUE(pair) << convert::WideToUtf8(error);
    expectWorkingPair(*pair);
    EXPECT_TRUE(pair->enabled);
    EXPECT_EQ(pair->chainCount(), 1);
    EXPECT_EQ(pkcs12.size(), 0u);
}

TEST_F(CertificateLoading, PemKeyPairsFromOneOrTwoFiles)
{
    const struct {
        const char* cert;
        const char* key;
        const char* password;
    } cases[] = {
        {"cert.pem", "key.pem", ""},
        {"both.pem", "both.pem", ""},
        {"cert.pem", "key_enc.pem", "secret"},
        {"cert.pem", "key_traditional.pem", ""},
        {"cert.der", "key.pem", ""},
        {"cert.cer", "key.pem", ""},
    };
    for (const auto& c : cases) {
        std::wstring error;
        std::unique_ptr<CSSLKeyPair> pair =
            CSSLUtils::loadKeys(pki.wfile(c.cert), pki.wfile(c.key), convert::Utf8ToWide(c.password), error);
        ASSERT_TRUE(pair) << c.cert << " + " << c.key << ": " << convert::WideToUtf8(error);
        expectWorkingPair(*pair);
        EXPECT_EQ(pair->chainCount(), 0);
        EXPECT_TRUE(pair->enabled);
    }
}

TEST_F(CertificateLoading, LoadKeysFailures)
{
    logtest::LogCapture ssl(L"ssl");
    const struct {
        std::wstring cert;
        std::wstring key;
        const wchar_t* password;
        std::wstring expected; // exact text, or a prefix when it ends in "*"
    } cases[] = {
        {L"", pki.wfile("key.pem"), L"", L"Error opening certificate file: No file path provided"},
        {pki.wfile("bundle.pfx"), L"", L"secret", L"Error opening private key file: No file path provided"},
        {pki.wfile("missing.pem"), pki.wfile("key.pem"), L"", L"Error opening file: " + pki.wfile("missing.pem")},
        {pki.wfile("cert.pem"), pki.wfile("missing.pem"), L"", L"Error opening file: " + pki.wfile("missing.pem")},
        {pki.wfile("cert.pem"), pki.wfile("key_enc.pem"), L"wrong", L"Error reading PEM private key file: *"},
        // No pass phrase for an encrypted key: fails, never prompts.
        {pki.wfile("cert.pem"), pki.wfile("key_enc.pem"), L"", L"Error reading PEM private key file: *"},
        {pki.wfile("cert.pem"), pki.wfile("cert.pem"), L"", L"Error reading PEM private key file: *"},
        {pki.wfile("cert.p7b"), pki.wfile("key.pem"), L"",
         L"Error reading certificate file: PKCS#7 file type unsupported"},
        {pki.wfile("cert.p7c"), pki.wfile("key.pem"), L"",
         L"Error reading certificate file: PKCS#7 file type unsupported"},
        {pki.wfile("key.pem"), pki.wfile("key.pem"), L"", L"Error reading PEM certificate file: *"},
    };
    for (const auto& c : cases) {
        std::wstring error;
        EXPECT_FALSE(CSSLUtils::loadKeys(c.cert, c.key, c.password, error)) << convert::WideToUtf8(c.cert);
        if (!c.expected.empty() && c.expected.back() == L'*') {
            const std::wstring prefix = c.expected.substr(0, c.expected.size() - 1);
            EXPECT_EQ(error.rfind(prefix, 0), 0u) << convert::WideToUtf8(error);
            EXPECT_GT(error.size(), prefix.size()) << "reason text missing";
        } else {
            EXPECT_EQ(error, c.expected);
        }
    }
    const auto errors = ssl.texts(log4cxx::Level::ERROR_INT);
    ASSERT_EQ(errors.size(), std::size(cases));
    EXPECT_EQ(errors[0], L"Unable to load certificates: Error opening certificate file: No file path provided");
}

TEST_F(CertificateLoading, PkcsSevenFileThatDoesNotDecode)
{
    keyfiles::writeFile(pki.file("broken.p7b"), "-----BEGIN PKCS7-----\nAAAA\n-----END PKCS7-----\n");
    std::wstring error;
    EXPECT_FALSE(CSSLUtils::loadKeys(pki.wfile("broken.p7b"), pki.wfile("key.pem"), L"", error));
    EXPECT_EQ(error.rfind(L"Error reading PKCS#7 file: ", 0), 0u) << convert::WideToUtf8(error);
}

TEST_F(CertificateLoading, KeyAndCertificatePathsCompareExactly)
{
    // "BOTH.pem" is another file on this system: it is opened as the key
    // file, and since it does not exist the load fails.
    std::wstring error;
    EXPECT_FALSE(CSSLUtils::loadKeys(pki.wfile("both.pem"), pki.wfile("BOTH.pem"), L"", error));
    EXPECT_EQ(error, L"Error opening file: " + pki.wfile("BOTH.pem"));
}

TEST_F(CertificateLoading, KeysFromSettings)
{
    CSslSettings settings;
    settings.setCertificateFile(pki.wfile("cert.pem"));
    settings.setPrivateKeyFile(pki.wfile("key_enc.pem"));
    settings.setPrivateKeyPassword(L"secret");
    std::wstring error;
    std::unique_ptr<CSSLKeyPair> pair = CSSLUtils::loadKeysFromSettings(settings, error);
    ASSERT_TRUE(pair) << convert::WideToUtf8(error);
    expectWorkingPair(*pair);
}

TEST_F(CertificateLoading, SshHostKeysFirstOfEachTypeWinsAndFailuresRunTogether)
{
    std::vector<SshKeyEntry> entries;
    // Typed as RSA in the settings but holding an EC key: filed under EC.
    entries.push_back({EVP_PKEY_RSA, pki.wfile("ec_cert.pem"), pki.wfile("ec_key.pem"), L"", false});
    entries.push_back({EVP_PKEY_RSA, pki.wfile("cert.pem"), pki.wfile("key.pem"), L"", true});
    entries.push_back({EVP_PKEY_RSA, pki.wfile("both.pem"), pki.wfile("both.pem"), L"", false});
    entries.push_back({EVP_PKEY_DSA, pki.wfile("missing.pem"), pki.wfile("missing.pem"), L"", true});
    entries.push_back({EVP_PKEY_ED25519, L"", L"", L"", true});
    // A PKCS#12 file with a certificate and no key is no host key.
    ASSERT_EQ(pki.openssl("pkcs12 -export -nokeys -in ec_cert.pem -passout pass:secret -out ec_cert_only.p12").status, 0);
    entries.push_back({EVP_PKEY_EC, pki.wfile("ec_cert_only.p12"), pki.wfile("ec_cert_only.p12"), L"secret", true});

    std::wstring error = L"stale text";
    const CSSLUtils::SshHostKeyMap keys = CSSLUtils::loadSshHostKeys(entries, error);
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_TRUE(keys.count(EVP_PKEY_EC));
    ASSERT_TRUE(keys.count(EVP_PKEY_RSA));
    EXPECT_FALSE(keys.at(EVP_PKEY_EC)->enabled);
    // The first RSA entry is kept: it was enabled, the later one was not.
    EXPECT_TRUE(keys.at(EVP_PKEY_RSA)->enabled);
    EXPECT_EQ(error, L"DSA SSH Keys: Error opening file: " + pki.wfile("missing.pem") +
                         L"ED25519 SSH Keys: Error opening certificate file: No file path provided" +
                         L"Elliptical Curve SSH Keys: Malformed PKCS#12 file. File contains no certificate "
                         L"corresponding to the private key");

    EXPECT_TRUE(CSSLUtils::loadSshHostKeys({}, error).empty());
    EXPECT_TRUE(error.empty());
}

TEST_F(CertificateLoading, CertificatesFromText)
{
    const std::string pem = keyfiles::readFile(pki.file("cert.pem"));
    const std::string der = keyfiles::readFile(pki.file("cert.der"));
    const std::wstring expected = keyfiles::fingerprintOf(pki.folder(), "cert.pem");
    std::wstring error;
    auto fromPem = CSSLUtils::loadCertificateFromString(pem, error, CSSLUtils::PEM);
    ASSERT_TRUE(fromPem) << convert::WideToUtf8(error);
    EXPECT_EQ(CSSLUtils::getCertificateThumbprint(fromPem->get()), expected);
    auto fromDer = CSSLUtils::loadCertificateFromString(der, error, CSSLUtils::DER);
    ASSERT_TRUE(fromDer) << convert::WideToUtf8(error);
    EXPECT_EQ(CSSLUtils::getCertificateThumbprint(fromDer->get()), expected);
    EXPECT_EQ(CSSLUtils::getCertificateDer(fromPem->get()), der);

    logtest::LogCapture ssl(L"ssl");
    EXPECT_FALSE(CSSLUtils::loadCertificateFromString("", error, CSSLUtils::PEM));
    EXPECT_EQ(error, L"Error reading PEM certificate string : no start line");
    EXPECT_FALSE(CSSLUtils::loadCertificateFromString(pem, error, CSSLUtils::DER));
    EXPECT_EQ(error.rfind(L"Error reading DER certificate string : ", 0), 0u);
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT).size(), 2u);
}

TEST_F(CertificateLoading, ExtensionsReadAsRows)
{
    std::wstring error;
    auto cert = CSSLUtils::loadCert(pki.wfile("cert.pem"), L"", error);
    ASSERT_TRUE(cert);
    CSSLUtils::ExtensionRows rows{{"stale", "row"}};

    // Subject key identifier: one row, empty name, colon-separated hex as
    // the openssl command prints it.
    ASSERT_TRUE(CSSLUtils::getExtensionByNid(cert->get(), NID_subject_key_identifier, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "");
    const std::string printed = pki.openssl("x509 -in cert.pem -noout -ext subjectKeyIdentifier").output;
    EXPECT_NE(printed.find(rows[0].second), std::string::npos) << rows[0].second << " not in " << printed;
    EXPECT_EQ(rows[0].second.size(), 59u); // 20 bytes as "AB:" pairs

    // Key usage: one row per usage, named.
    ASSERT_TRUE(CSSLUtils::getExtensionByNid(cert->get(), NID_key_usage, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "Digital Signature");
    EXPECT_EQ(rows[1].first, "Key Encipherment");

    // CRL distribution points: the printed form of the whole extension.
    ASSERT_TRUE(CSSLUtils::getExtensionByNid(cert->get(), NID_crl_distribution_points, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].second.find("URI:http://crl.example.test/a.crl"), std::string::npos) << rows[0].second;

    // No certificate: true, no rows.
    rows = {{"stale", "row"}};
    EXPECT_TRUE(CSSLUtils::getExtensionByNid(nullptr, NID_key_usage, rows));
    EXPECT_TRUE(rows.empty());

    // Absent: true, no rows.
    EXPECT_TRUE(CSSLUtils::getExtensionByNid(cert->get(), NID_ext_key_usage, rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(CertificateLoading, PublicKeysAndKeySizes)
{
    std::wstring error;
    auto pair = CSSLUtils::loadKeys(pki.wfile("cert.pem"), pki.wfile("key.pem"), L"", error);
    auto ecPair = CSSLUtils::loadKeys(pki.wfile("ec_cert.pem"), pki.wfile("ec_key.pem"), L"", error);
    ASSERT_TRUE(pair && ecPair);

    EXPECT_EQ(CSSLUtils::getKeyBits(pair->privateKey.get()), 2048);
    EXPECT_EQ(CSSLUtils::getKeyBits(ecPair->privateKey.get()), 256);
    {
        logtest::LogCapture ssl(L"ssl");
        EXPECT_EQ(CSSLUtils::getKeyBits(nullptr), 0);
        EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT), std::vector<std::wstring>{L"NULL key is passed for getKeyBits"});
    }

    std::unique_ptr<CSslPKey> publicKey = CSSLUtils::getPublicKey(pair->certificate.get());
    ASSERT_TRUE(publicKey);
    EXPECT_TRUE(CSSLUtils::keysMatch(publicKey->get(), pair->privateKey.get()));
    EXPECT_FALSE(CSSLUtils::keysMatch(publicKey->get(), ecPair->privateKey.get()));
    EXPECT_FALSE(CSSLUtils::keysMatch(nullptr, pair->privateKey.get()));

    std::unique_ptr<CX509Cert> wrapper = CSSLUtils::certificateFromPublicKey(ecPair->privateKey.get());
    ASSERT_TRUE(wrapper);
    std::unique_ptr<CSslPKey> unwrapped = CSSLUtils::getPublicKey(wrapper->get());
    ASSERT_TRUE(unwrapped);
    EXPECT_TRUE(CSSLUtils::keysMatch(unwrapped->get(), ecPair->privateKey.get()));
    EXPECT_FALSE(CSSLUtils::certificateFromPublicKey(nullptr));

    openssl_unique_ptr<X509> empty(X509_new());
    EXPECT_FALSE(CSSLUtils::getPublicKey(empty.get()));
}

TEST_F(CertificateLoading, NamesPrintedAsTheOpensslCommandPrintsThem)
{
    std::wstring error;
    auto cert = CSSLUtils::loadCert(pki.wfile("cert.pem"), L"", error);
    ASSERT_TRUE(cert);
    const X509_NAME* subject = X509_get_subject_name(cert->get());

    const struct {
        bool rfc2253;
        const char* nameopt;
    } forms[] = {{false, "oneline"}, {true, "RFC2253"}};
    for (const auto& form : forms) {
        std::string expected = pki.openssl(std::string("x509 -in cert.pem -noout -subject -nameopt ") + form.nameopt).output;
        expected = expected.substr(expected.find('=') + 1);
        expected.erase(expected.find_last_not_of("\n ") + 1);

        auto print = [&](unsigned char* buffer, std::size_t& length) {
            return form.rfc2253 ? CSSLUtils::printNameRfc2253(subject, buffer, length)
                                : CSSLUtils::printNameOneLine(subject, buffer, length);
        };
        // No buffer: the length needed, without terminator.
        std::size_t length = 0;
        EXPECT_EQ(print(nullptr, length), nullptr);
        EXPECT_EQ(length, expected.size()) << form.nameopt;
        // A buffer one byte short keeps its bytes and learns the length.
        std::vector<unsigned char> small(expected.size(), 'x');
        length = small.size();
        print(small.data(), length);
        EXPECT_EQ(length, expected.size());
        EXPECT_EQ(small, std::vector<unsigned char>(expected.size(), 'x'));
        // A large buffer is zero-filled and holds the text.
        std::vector<unsigned char> large(expected.size() + 16, 'x');
        length = large.size();
        EXPECT_EQ(print(large.data(), length), large.data());
        EXPECT_EQ(length, large.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(large.data())), expected);
        EXPECT_EQ(large.back(), 0);
    }
}

TEST(CertificateHelpers, SigningDigests)
{
    EXPECT_EQ(CSSLUtils::getSigningDigest(NID_ED25519, true), nullptr);
    EXPECT_EQ(CSSLUtils::getSigningDigest(NID_ED448, false), nullptr);
    EXPECT_EQ(CSSLUtils::getSigningDigest(NID_rsaEncryption, true), EVP_sha1());
    EXPECT_EQ(CSSLUtils::getSigningDigest(NID_X9_62_id_ecPublicKey, false), EVP_sha256());
}

TEST(CertificateHelpers, ExtensionsFromText)
{
    openssl_unique_ptr<STACK_OF(X509_EXTENSION)> extensions(sk_X509_EXTENSION_new_null());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(CSSLUtils::addExtension(extensions.get(), NID_basic_constraints, "critical,CA:TRUE", &context));
    EXPECT_TRUE(CSSLUtils::addExtension(extensions.get(), NID_key_usage, "keyCertSign,cRLSign", &context));
    EXPECT_FALSE(CSSLUtils::addExtension(extensions.get(), NID_key_usage, "noSuchUsage", &context));
    EXPECT_FALSE(CSSLUtils::addExtension(nullptr, NID_key_usage, "keyCertSign", &context));
    ERR_clear_error();
    ASSERT_EQ(sk_X509_EXTENSION_num(extensions.get()), 2);
    EXPECT_EQ(X509_EXTENSION_get_critical(sk_X509_EXTENSION_value(extensions.get(), 0)), 1);
}

TEST(CertificateHelpers, BigNumbersFromBits)
{
    for (std::uint32_t value : {0u, 1u, 0x80000001u, 0xFFFFFFFFu, 0x00010000u}) {
        openssl_unique_ptr<BIGNUM> number = CSSLUtils::bigNumFromBits(value);
        ASSERT_TRUE(number);
        EXPECT_EQ(BN_get_word(number.get()), value);
    }
}

TEST(CertificateHelpers, KeyTypeNames)
{
    const struct {
        int id;
        const wchar_t* name;
        const wchar_t* shortName;
    } cases[] = {
        {6, L"RSA", L"RSA"},           {116, L"DSA", L"DSA"},     {408, L"Elliptical Curve", L"EC"},
        {1087, L"ED25519", L"25519"}, {1088, L"ED448", L"448"}, {0, L"Unknown", L"Unknown"},
        {1034, L"Unknown", L"Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getKeyTypeName(c.id), c.name);
        EXPECT_EQ(getKeyTypeShortName(c.id), c.shortName);
    }
    EXPECT_EQ(getKeyTypeNameFromKey(nullptr), L"Uninitialized");
    openssl_unique_ptr<EVP_PKEY> ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    ASSERT_TRUE(ed);
    EXPECT_EQ(getKeyTypeNameFromKey(ed.get()), L"ED25519");
}

TEST(OpenSSLOwners, KeyPairOwnsItsChainAndListsCanBorrow)
{
    // Run under the leak checker: the owning list releases its
    // certificates, the borrowing list only itself.
    openssl_unique_ptr<X509> cert(X509_new());
    ASSERT_TRUE(cert);
    {
        openssl_unique_ptr<STACK_OF(X509)> borrowing(sk_X509_new_null());
        ASSERT_GT(sk_X509_push(borrowing.get(), cert.get()), 0);
    }
    X509StackOwner owning(sk_X509_new_null());
    ASSERT_GT(sk_X509_push(owning.get(), upRef(cert.get()).release()), 0);
    X509StackOwner copy = copyX509Stack(owning.get());
    ASSERT_TRUE(copy);
    CSSLKeyPair pair(nullptr, std::move(cert), std::move(owning));
    EXPECT_EQ(pair.chainCount(), 1);
    EXPECT_EQ(pair.chainAt(0), pair.certificate.get());
    EXPECT_EQ(pair.chainAt(1), nullptr);
    EXPECT_FALSE(upRef(static_cast<X509*>(nullptr)));
}

} // namespace
