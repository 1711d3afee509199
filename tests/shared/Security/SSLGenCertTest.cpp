#include "shared/Security/SSLGenCert.h"

#include "shared/Common/CharConvert.h"
#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestSupport.h"
#include "tests/shared/Security/CertTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

class SSLGenCertTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    std::string path(const char* name) const { return (m_dir.path() / name).string(); }
    std::wstring wpath(const char* name) const { return convert::Utf8ToWide(path(name)); }

    // openssl <arguments>; fails the test when the command fails.
    std::string openssl(const std::string& arguments) const
    {
        const auto result = certtest::run("openssl " + arguments);
        EXPECT_EQ(result.status, 0) << "openssl " << arguments << "\n" << result.output;
        return result.output;
    }

    std::string certificateText(const char* name) const
    {
        return openssl("x509 -text -noout -in '" + path(name) + "'");
    }

    logtest::TempDir m_dir;
};

CCertSubject subjectNamed(const wchar_t* commonName)
{
    CCertSubject subject;
    subject.commonName = commonName;
    subject.organization = L"Quillmar Test";
    subject.country = L"US";
    return subject;
}

// A server certificate as the console asks for one.
CCertificate serverDescription(std::int32_t keyType, std::int32_t bits, const wchar_t* commonName)
{
    CCertificate description(bits, 365, keyType, subjectNamed(commonName));
    description.certType = SSL_CERT_TYPE_SERVER;
    description.keyUsage = 79;
    description.extKeyUsage = CERT_EKU_SERVER_AUTH;
    return description;
}

CCertificate caDescription(std::int32_t keyType, std::int32_t bits)
{
    CCertificate description(bits, 3650, keyType, subjectNamed(L"Quillmar Test CA"));
    description.certType = SSL_CERT_TYPE_CA;
    description.keyUsage = CERT_KU_KEY_CERT_SIGN | CERT_KU_CRL_SIGN | CERT_KU_DIGITAL_SIGNATURE;
    return description;
}

std::shared_ptr<CSSLKeyPair> makeCa(std::int32_t keyType = EVP_PKEY_EC, std::int32_t bits = 256)
{
    CSSLGenCert generator;
    CBigNum serial;
    std::wstring error;
    auto ca = generator.generate(caDescription(keyType, bits), nullptr, EVP_sha256(), serial, error);
    EXPECT_NE(ca, nullptr) << convert::WideToUtf8(error);
    return ca;
}

CBigNum serialOf(const X509* certificate)
{
    CBigNum serial;
    const openssl_unique_ptr<BIGNUM> value(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
    serial = value.get();
    return serial;
}

std::string curveOf(const EVP_PKEY* key)
{
    char name[80] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length) != 1)
        return {};
    return name;
}

bool contains(const std::string& text, const std::string& fragment)
{
    return text.find(fragment) != std::string::npos;
}

mode_t permissionsOf(const std::string& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

} // namespace

TEST_F(SSLGenCertTest, CurveNamesFromBits)
{
    struct Case {
        std::int32_t bits;
        const char* curve;
    };
    const Case cases[] = {{-5, "prime256v1"},  {0, "prime256v1"},   {128, "prime256v1"}, {224, "prime256v1"},
                          {256, "prime256v1"}, {257, "secp384r1"},  {384, "secp384r1"},  {385, "secp521r1"},
                          {521, "secp521r1"},  {4096, "secp521r1"}};
    for (const Case& c : cases)
        EXPECT_STREQ(CSSLGenCert::getCurveNameFromBits(c.bits), c.curve) << c.bits;
}

TEST_F(SSLGenCertTest, GeneratesKeysOfEachType)
{
    struct Case {
        std::int32_t keyType;
        std::int32_t bits;
        int expectedBits;
        const char* curve;
    };
    const Case cases[] = {
        {EVP_PKEY_RSA, 2048, 2048, ""},         {EVP_PKEY_EC, 0, 256, "prime256v1"},
        {EVP_PKEY_EC, 256, 256, "prime256v1"},  {EVP_PKEY_EC, 384, 384, "secp384r1"},
        {EVP_PKEY_EC, 521, 521, "secp521r1"},   {EVP_PKEY_ED25519, 0, 256, ""},
        {EVP_PKEY_ED448, 4096, 456, ""},
    };
    for (const Case& c : cases) {
        openssl_unique_ptr<EVP_PKEY> key;
        std::string error;
        ASSERT_TRUE(CSSLGenCert::generateKey(c.keyType, c.bits, key, error, false)) << error;
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(EVP_PKEY_get_id(key.get()), c.keyType);
        EXPECT_EQ(EVP_PKEY_get_bits(key.get()), c.expectedBits) << c.keyType << "/" << c.bits;
        if (c.keyType == EVP_PKEY_EC) {
            EXPECT_EQ(curveOf(key.get()), c.curve);
        }
    }

    // DSA with the 160-bit subgroup; the held key is replaced.
    openssl_unique_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"));
    std::string error;
    ASSERT_TRUE(CSSLGenCert::generateKey(EVP_PKEY_DSA, 1024, key, error, true)) << error;
    EXPECT_EQ(EVP_PKEY_get_id(key.get()), EVP_PKEY_DSA);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 1024);
    BIGNUM* q = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_FFC_Q, &q), 1);
    EXPECT_EQ(BN_num_bits(q), 160);
    BN_free(q);

    ASSERT_FALSE(CSSLGenCert::generateKey(999, 2048, key, error, false));
    EXPECT_EQ(error, "Unknown key type: 999");
    EXPECT_EQ(key, nullptr);
    ASSERT_FALSE(CSSLGenCert::generateKey(EVP_PKEY_RSA, 0, key, error, false));
    EXPECT_EQ(error, "Unable to generate RSA key");
}

TEST_F(SSLGenCertTest, EdwardsKeysAreRefusedInFipsMode)
{
    if (!CSSLUtils::enableFIPS_140_2_Mode(true))
        GTEST_SKIP() << "no FIPS provider module on this machine";
    openssl_unique_ptr<EVP_PKEY> key;
    std::string error;
    EXPECT_FALSE(CSSLGenCert::generateKey(EVP_PKEY_ED25519, 0, key, error, false));
    EXPECT_EQ(error, "ED25519 keys not allowed in FIPS mode");
    EXPECT_FALSE(CSSLGenCert::generateKey(EVP_PKEY_ED448, 0, key, error, false));
    EXPECT_EQ(error, "ED448 keys not allowed in FIPS mode");
    EXPECT_EQ(key, nullptr);
    EXPECT_TRUE(CSSLUtils::enableFIPS_140_2_Mode(false));
    EXPECT_TRUE(CSSLGenCert::generateKey(EVP_PKEY_ED25519, 0, key, error, false));
}

TEST_F(SSLGenCertTest, SerialNumbersAreRandomPositiveAndConsecutive)
{
    CSSLGenCert first;
    CSSLGenCert second;
    const CBigNum a = first.nextSerial();
    const CBigNum b = first.nextSerial();
    const CBigNum other = second.nextSerial();
    CBigNum one;
    one.setWord(1);
    EXPECT_EQ(b, a + one);
    EXPECT_NE(a, other);
    for (const CBigNum* serial : {&a, &other}) {
        EXPECT_FALSE(BN_is_negative(serial->get()));
        EXPECT_GT(BN_num_bits(serial->get()), 64); // 159 random bits
        EXPECT_LE(BN_num_bits(serial->get()), 159);
    }

    EXPECT_EQ(first.nextCrlNumber(), 1);
    EXPECT_EQ(first.nextCrlNumber(), 2);
    EXPECT_EQ(second.nextCrlNumber(), 1);
}

// A self-signed server certificate as the console makes it, checked with
// openssl: extensions, validity, serial and the key file's mode.
TEST_F(SSLGenCertTest, SelfSignedServerCertificate)
{
    CCertificate description = serverDescription(EVP_PKEY_RSA, 2048, L"files.example.com");
    description.validDays = 1095;
    description.subjectAltNames.addIpAddress(L"10.0.0.1");
    description.subjectAltNames.addEmailAddress(L"admin@example.com");
    description.subjectAltNames.addDnsName(L"files.example.com");
    description.crlDistPoints.addUri(L"http://crl.example.com/ca.crl");

    CSSLGenCert generator;
    CBigNum serial;
    std::wstring error;
    const auto pair = generator.generate(description, nullptr, EVP_sha256(), serial, error);
    ASSERT_NE(pair, nullptr) << convert::WideToUtf8(error);
    ASSERT_NE(pair->privateKey, nullptr);
    EXPECT_EQ(pair->chainCount(), 0);
    EXPECT_EQ(serialOf(pair->certificate.get()), serial);
    CBigNum one;
    one.setWord(1);
    EXPECT_EQ(generator.nextSerial(), serial + one);
    ASSERT_TRUE(certtest::writeCertificate(path("server.crt"), pair->certificate.get()));

    const std::string text = certificateText("server.crt");
    EXPECT_TRUE(contains(text, "Version: 3 (0x2)"));
    EXPECT_TRUE(contains(text, "Issuer: CN = files.example.com, O = Quillmar Test, C = US")) << text;
    EXPECT_TRUE(contains(text, "Subject: CN = files.example.com, O = Quillmar Test, C = US"));
    EXPECT_TRUE(contains(text, "X509v3 Basic Constraints: \n                CA:FALSE")) << text;
    EXPECT_TRUE(contains(text, "Netscape Cert Type: \n                SSL Server"));
    EXPECT_TRUE(contains(text, "Netscape SSL Server Name: \n                files.example.com"));
    EXPECT_TRUE(contains(text, "X509v3 Key Usage: critical\n                Digital Signature, Non Repudiation, Key "
                               "Encipherment, Data Encipherment, Key Agreement"));
    EXPECT_TRUE(contains(text, "X509v3 Extended Key Usage: \n                TLS Web Server Authentication"));
    EXPECT_TRUE(contains(text, "Netscape Comment: \n                Certificate created by Quillmar\n"));
    EXPECT_TRUE(contains(text, "X509v3 Authority Key Identifier:"));
    EXPECT_TRUE(contains(text, "X509v3 Subject Key Identifier:"));
    EXPECT_TRUE(contains(text, "X509v3 Subject Alternative Name: \n                DNS:files.example.com, "
                               "email:admin@example.com, IP Address:10.0.0.1"));
    EXPECT_TRUE(contains(text, "URI:http://crl.example.com/ca.crl"));
    EXPECT_TRUE(contains(text, "Signature Algorithm: sha256WithRSAEncryption"));

    // Exactly the days asked for, from now.
    int days = -1, seconds = -1;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(pair->certificate.get()),
                             X509_get0_notAfter(pair->certificate.get())),
              1);
    EXPECT_EQ(days, 1095);
    EXPECT_EQ(seconds, 0);
    EXPECT_LE(std::abs(X509_cmp_current_time(X509_get0_notBefore(pair->certificate.get()))), 1);

    // The certificate describes itself as it was asked for.
    CCertificate readBack;
    EXPECT_TRUE(readBack.setFromX509(pair->certificate.get()));
    EXPECT_EQ(readBack.keyUsage, 79u);
    EXPECT_EQ(readBack.extKeyUsage, 1u);
    EXPECT_EQ(readBack.validDays, 1095);
    EXPECT_EQ(readBack.serial, serial);
    EXPECT_EQ(readBack.subjectAltNames.toString(), L"DNS: files.example.com,Email: admin@example.com,IP: 10.0.0.1");

    // Self-signed: openssl accepts it as its own trust anchor.
    const std::string verified = openssl("verify -CAfile '" + path("server.crt") + "' '" + path("server.crt") + "'");
    EXPECT_TRUE(contains(verified, ": OK")) << verified;
}

TEST_F(SSLGenCertTest, KindsShapeTheExtensions)
{
    // A CA of its own: issuer is subject, CA:TRUE critical, key usage not
    // critical.
    CCertificate ca = caDescription(EVP_PKEY_EC, 384);
    ca.keyUsage = 79;
    CSSLGenCert generator;
    CBigNum serial;
    std::wstring error;
    auto pair = generator.generate(ca, nullptr, EVP_sha384(), serial, error);
    ASSERT_NE(pair, nullptr) << convert::WideToUtf8(error);
    ASSERT_TRUE(certtest::writeCertificate(path("ca.crt"), pair->certificate.get()));
    std::string text = certificateText("ca.crt");
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(pair->certificate.get()),
                            X509_get_issuer_name(pair->certificate.get())),
              0);
    EXPECT_TRUE(contains(text, "X509v3 Basic Constraints: critical\n                CA:TRUE")) << text;
    EXPECT_TRUE(contains(text, "Netscape Cert Type: \n                SSL CA"));
    EXPECT_TRUE(contains(text, "X509v3 Key Usage: \n                Digital Signature, Non Repudiation, Key "
                               "Encipherment, Data Encipherment, Key Agreement"));
    EXPECT_FALSE(contains(text, "Netscape SSL Server Name"));
    EXPECT_FALSE(contains(text, "Extended Key Usage"));
    EXPECT_TRUE(contains(text, "ecdsa-with-SHA384"));
    EXPECT_TRUE(contains(text, "NIST CURVE: P-384"));

    // A server certificate without usages and without a common name.
    CCertificate bare(256, 30, EVP_PKEY_EC, CCertSubject());
    bare.subject.organization = L"No Name";
    pair = generator.generate(bare, nullptr, EVP_sha256(), serial, error);
    ASSERT_NE(pair, nullptr) << convert::WideToUtf8(error);
    ASSERT_TRUE(certtest::writeCertificate(path("bare.crt"), pair->certificate.get()));
    text = certificateText("bare.crt");
    EXPECT_FALSE(contains(text, "X509v3 Key Usage"));
    EXPECT_FALSE(contains(text, "Netscape SSL Server Name"));
    EXPECT_TRUE(contains(text, "SSL Server"));

    // A client certificate signed with Ed25519 (no digest).
    CCertificate client(0, 30, EVP_PKEY_ED25519, subjectNamed(L"user"));
    client.certType = SSL_CERT_TYPE_CLIENT;
    client.extKeyUsage = CERT_EKU_CLIENT_AUTH | CERT_EKU_EMAIL_PROTECTION;
    pair = generator.generate(client, nullptr, nullptr, serial, error);
    ASSERT_NE(pair, nullptr) << convert::WideToUtf8(error);
    ASSERT_TRUE(certtest::writeCertificate(path("client.crt"), pair->certificate.get()));
    text = certificateText("client.crt");
    EXPECT_TRUE(contains(text, "Netscape Cert Type: \n                SSL Client"));
    EXPECT_TRUE(contains(text, "TLS Web Client Authentication, E-mail Protection"));
    EXPECT_TRUE(contains(text, "Signature Algorithm: ED25519"));
    EXPECT_FALSE(contains(text, "Netscape SSL Server Name"));
}

TEST_F(SSLGenCertTest, CaSignedCertificatesVerify)
{
    struct Case {
        std::int32_t caType, caBits, leafType, leafBits;
    };
    // The digest follows the signing key: an Edwards CA signs without one
    // even when the caller passes SHA-256 for its RSA leaf.
    const Case cases[] = {
        {EVP_PKEY_EC, 256, EVP_PKEY_RSA, 2048},
        {EVP_PKEY_ED25519, 0, EVP_PKEY_EC, 384},
        {EVP_PKEY_RSA, 2048, EVP_PKEY_ED448, 0},
    };
    for (const Case& c : cases) {
        const auto ca = makeCa(c.caType, c.caBits);
        ASSERT_NE(ca, nullptr);
        ASSERT_TRUE(certtest::writeCertificate(path("ca.crt"), ca->certificate.get()));

        CSSLGenCert generator;
        std::wstring error;
        const CCertificate leaf = serverDescription(c.leafType, c.leafBits, L"leaf.example");
        ASSERT_TRUE(generator.generateToFiles(wpath("leaf.crt"), wpath("leaf.key"), L"", leaf, ca, EVP_sha256(), error))
            << convert::WideToUtf8(error);
        const std::string verified = openssl("verify -CAfile '" + path("ca.crt") + "' '" + path("leaf.crt") + "'");
        EXPECT_TRUE(contains(verified, "leaf.crt: OK")) << verified;

        const auto written = certtest::readCertificate(path("leaf.crt"));
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(written.get()), X509_get_subject_name(ca->certificate.get())),
                  0);
        EXPECT_EQ(X509_check_issued(ca->certificate.get(), written.get()), X509_V_OK);
    }
}

TEST_F(SSLGenCertTest, KeyAndCertificateFiles)
{
    CSSLGenCert generator;
    std::wstring error;
    // Separate files, the key encrypted with the password.
    ASSERT_TRUE(generator.generateToFiles(wpath("a.crt"), wpath("a.key"), L"s3cret pass",
                                          serverDescription(EVP_PKEY_EC, 256, L"a.example"), nullptr, EVP_sha256(),
                                          error))
        << convert::WideToUtf8(error);
    EXPECT_EQ(permissionsOf(path("a.key")), 0600u);
    const std::string keyText = logtest::readFile(path("a.key"));
    EXPECT_TRUE(contains(keyText, "-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    EXPECT_FALSE(contains(logtest::readFile(path("a.crt")), "PRIVATE KEY"));
    // The key opens with the password and belongs to the certificate.
    const std::string fromKey =
        openssl("pkey -in '" + path("a.key") + "' -passin 'pass:s3cret pass' -pubout");
    const std::string fromCert = openssl("x509 -in '" + path("a.crt") + "' -noout -pubkey");
    EXPECT_EQ(fromKey, fromCert);

    // One file for both when the names are equal.
    ASSERT_TRUE(generator.generateToFiles(wpath("both.pem"), wpath("both.pem"), L"",
                                          serverDescription(EVP_PKEY_EC, 256, L"b.example"), nullptr, EVP_sha256(),
                                          error));
    const std::string both = logtest::readFile(path("both.pem"));
    EXPECT_TRUE(contains(both, "-----BEGIN CERTIFICATE-----"));
    EXPECT_TRUE(contains(both, "-----BEGIN PRIVATE KEY-----"));
    EXPECT_EQ(permissionsOf(path("both.pem")), 0600u);

    // No file asked for: only the generation.
    EXPECT_TRUE(generator.generateToFiles(L"", L"", L"", serverDescription(EVP_PKEY_EC, 256, L"c.example"), nullptr,
                                          EVP_sha256(), error));

    // A folder that does not exist.
    error.clear();
    EXPECT_FALSE(generator.generateToFiles(wpath("missing/x.crt"), wpath("missing/x.key"), L"",
                                           serverDescription(EVP_PKEY_EC, 256, L"d.example"), nullptr, EVP_sha256(),
                                           error));
    EXPECT_EQ(error.rfind(L"Unable to write keys to file: ", 0), 0u) << convert::WideToUtf8(error);
}

TEST_F(SSLGenCertTest, FailuresUseUpSerialNumbers)
{
    logtest::LogCapture log(L"ssl");
    CSSLGenCert generator;
    const CBigNum start = generator.nextSerial();
    CBigNum serial;
    std::wstring error;

    CCertificate badAddress = serverDescription(EVP_PKEY_EC, 256, L"x.example");
    badAddress.subjectAltNames.addDnsName(L"x.example");
    badAddress.subjectAltNames.addIpAddress(L"not-an-address");
    EXPECT_EQ(generator.generate(badAddress, nullptr, EVP_sha256(), serial, error), nullptr);
    EXPECT_EQ(error, L"Unable to add subject alternate name to certificate");
    EXPECT_EQ(log.count(L"ERROR Unable to generate public and private key pair: Unable to add subject alternate "
                        L"name to certificate"),
              1u);

    // A CA pair without its private key cannot sign.
    auto ca = makeCa();
    ASSERT_NE(ca, nullptr);
    auto keyless = std::make_shared<CSSLKeyPair>(nullptr, upRef(ca->certificate.get()), X509StackOwner());
    EXPECT_EQ(generator.generate(serverDescription(EVP_PKEY_EC, 256, L"y.example"), keyless, EVP_sha256(), serial,
                                 error),
              nullptr);
    EXPECT_EQ(error.rfind(L"Error signing certificate : ", 0), 0u) << convert::WideToUtf8(error);

    CCertificate badCountry = serverDescription(EVP_PKEY_EC, 256, L"z.example");
    badCountry.subject.country = L"USA";
    EXPECT_EQ(generator.generate(badCountry, nullptr, EVP_sha256(), serial, error), nullptr);
    EXPECT_EQ(error, L"Unable to assign subject name");

    CCertificate unknownKey = serverDescription(999, 256, L"w.example");
    EXPECT_EQ(generator.generate(unknownKey, nullptr, EVP_sha256(), serial, error), nullptr);
    EXPECT_EQ(error, L"Unknown key type: 999");

    // The three failures after the key was made took a number each; the
    // unknown key type failed before taking one.
    CBigNum four;
    four.setWord(4);
    EXPECT_EQ(generator.nextSerial(), start + four);
}

TEST_F(SSLGenCertTest, RequestsPassOpensslVerification)
{
    CCertificateReq description(384, SSL_CERT_TYPE_SERVER, EVP_PKEY_EC, subjectNamed(L"req.example"));
    description.subjectAltNames.addDnsName(L"req.example");
    description.subjectAltNames.addIpAddress(L"192.0.2.7");
    CSSLGenCert generator;
    std::wstring error;
    const auto [pem, ok] =
        generator.generateCsrToFiles(wpath("req.csr"), wpath("req.key"), L"pw", description, error, true);
    ASSERT_TRUE(ok) << convert::WideToUtf8(error);
    EXPECT_EQ(pem, logtest::readFile(path("req.csr")));
    EXPECT_TRUE(contains(pem, "-----BEGIN CERTIFICATE REQUEST-----"));

    const std::string verified = openssl("req -verify -noout -in '" + path("req.csr") + "'");
    EXPECT_TRUE(contains(verified, "verify OK")) << verified;
    const std::string text = openssl("req -text -noout -in '" + path("req.csr") + "'");
    EXPECT_TRUE(contains(text, "Subject: CN = req.example, O = Quillmar Test, C = US")) << text;
    EXPECT_TRUE(contains(text, "DNS:req.example, IP Address:192.0.2.7"));
    EXPECT_TRUE(contains(text, "Version: 1 (0x0)"));
    EXPECT_TRUE(contains(text, "ecdsa-with-SHA256"));

    EXPECT_EQ(permissionsOf(path("req.key")), 0600u);
    EXPECT_TRUE(contains(logtest::readFile(path("req.key")), "-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    const std::string fromKey = openssl("pkey -in '" + path("req.key") + "' -passin pass:pw -pubout");
    const std::string fromRequest = openssl("req -in '" + path("req.csr") + "' -noout -pubkey");
    EXPECT_EQ(fromKey, fromRequest);

    // Without text asked for, nothing comes back but success.
    const auto [noText, written] =
        generator.generateCsrToFiles(wpath("b.csr"), wpath("b.key"), L"", description, error, false);
    EXPECT_TRUE(written);
    EXPECT_TRUE(noText.empty());
    EXPECT_TRUE(contains(logtest::readFile(path("b.key")), "-----BEGIN PRIVATE KEY-----"));

    // An unwritable key file: no request is written either.
    const auto [none, failed] = generator.generateCsrToFiles(wpath("c.csr"), wpath("missing/c.key"), L"",
                                                             description, error, true);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(error, L"Unable to write private key: Unable to open certificate file for writing");
    EXPECT_FALSE(fs::exists(path("c.csr")));

    // An Ed25519 request signs without a digest; an unknown key type fails.
    CCertificateReq edwards(0, SSL_CERT_TYPE_CLIENT, EVP_PKEY_ED25519, subjectNamed(L"ed.example"));
    const auto request = CSSLGenCert::generateCertificateRequest(edwards, error);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(X509_REQ_verify(request->request.get(), request->privateKey.get()), 1);
    logtest::LogCapture log(L"ssl");
    CCertificateReq unknown(0, SSL_CERT_TYPE_CLIENT, 999, subjectNamed(L"u.example"));
    EXPECT_EQ(CSSLGenCert::generateCertificateRequest(unknown, error), nullptr);
    EXPECT_EQ(error, L"Unknown key type: 999");
    EXPECT_EQ(log.count(L"ERROR Unable to generate certificate request: Unknown key type: 999"), 1u);
}

TEST_F(SSLGenCertTest, SignsRequestsForEachKind)
{
    const auto ca = makeCa(EVP_PKEY_RSA, 2048);
    ASSERT_NE(ca, nullptr);
    ASSERT_TRUE(certtest::writeCertificate(path("ca.crt"), ca->certificate.get()));
    openssl("req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + path("peer.key") + "' -out '" +
            path("peer.csr") + "' -subj '/CN=peer.example/O=Peer' -addext 'subjectAltName=DNS:peer.example,IP:10.1.2.3'"
            " -addext 'crlDistributionPoints=URI:http://crl.example/peer.crl'");
    std::wstring error;
    const auto request = std::make_shared<CX509Req>(nullptr, certtest::readRequest(path("peer.csr")));
    ASSERT_NE(request->request, nullptr);

    struct Case {
        SSL_CERT_TYPE kind;
        const char* keyUsage;
        const char* netscapeType; // empty: none
        const char* basicConstraints;
    };
    const Case cases[] = {
        {SSL_CERT_TYPE_SERVER, "X509v3 Key Usage: critical\n                Digital Signature, Key Encipherment",
         "SSL Server", "\n                CA:FALSE"},
        {SSL_CERT_TYPE_SERVER2, "X509v3 Key Usage: \n                Digital Signature, Key Encipherment",
         "SSL Server", "\n                CA:FALSE"},
        {SSL_CERT_TYPE_CLIENT, "X509v3 Key Usage: \n                Digital Signature\n", "SSL Client, S/MIME",
         "\n                CA:FALSE"},
        {SSL_CERT_TYPE_CA, "X509v3 Key Usage: \n                Certificate Sign, CRL Sign", "",
         "critical\n                CA:TRUE"},
    };
    CSSLGenCert generator;
    for (const Case& c : cases) {
        const auto signedPair = generator.signCertificateRequest(request, c.kind, 90, ca, error);
        ASSERT_NE(signedPair, nullptr) << convert::WideToUtf8(error);
        EXPECT_EQ(signedPair->privateKey, nullptr);
        ASSERT_TRUE(certtest::writeCertificate(path("peer.crt"), signedPair->certificate.get()));
        const std::string verified = openssl("verify -CAfile '" + path("ca.crt") + "' '" + path("peer.crt") + "'");
        EXPECT_TRUE(contains(verified, "peer.crt: OK")) << verified;

        const std::string text = certificateText("peer.crt");
        EXPECT_TRUE(contains(text, c.keyUsage)) << c.kind << text;
        EXPECT_TRUE(contains(text, std::string("X509v3 Basic Constraints: ") + c.basicConstraints)) << c.kind;
        EXPECT_EQ(contains(text, "Netscape Cert Type"), *c.netscapeType != '\0') << c.kind;
        if (*c.netscapeType) {
            EXPECT_TRUE(contains(text, std::string("Netscape Cert Type: \n                ") + c.netscapeType));
        }
        EXPECT_TRUE(contains(text, "Certificate created by Quillmar CA"));
        EXPECT_TRUE(contains(text, "DNS:peer.example, IP Address:10.1.2.3"));
        EXPECT_TRUE(contains(text, "URI:http://crl.example/peer.crl"));
        EXPECT_TRUE(contains(text, "Subject: CN = peer.example, O = Peer"));
        EXPECT_TRUE(contains(text, "sha256WithRSAEncryption"));
        int days = -1, seconds = -1;
        ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(signedPair->certificate.get()),
                                 X509_get0_notAfter(signedPair->certificate.get())),
                  1);
        EXPECT_EQ(days, 90);
    }

    // Our own requests sign as well: without extensions, and with the
    // alternative names they carry to the certificate.
    CCertificateReq own(256, SSL_CERT_TYPE_SERVER, EVP_PKEY_EC, subjectNamed(L"own.example"));
    const auto ownRequest = CSSLGenCert::generateCertificateRequest(own, error);
    ASSERT_NE(ownRequest, nullptr);
    EXPECT_NE(generator.signCertificateRequest(ownRequest, SSL_CERT_TYPE_SERVER, 30, ca, error), nullptr);
    own.subjectAltNames.addDnsName(L"own.example");
    own.subjectAltNames.addEmailAddress(L"ops@own.example");
    const auto namedRequest = CSSLGenCert::generateCertificateRequest(own, error);
    ASSERT_NE(namedRequest, nullptr);
    const auto named = generator.signCertificateRequest(namedRequest, SSL_CERT_TYPE_SERVER2, 30, ca, error);
    ASSERT_NE(named, nullptr);
    CCertificate description;
    EXPECT_TRUE(description.setFromX509(named->certificate.get()));
    EXPECT_EQ(description.subjectAltNames.toString(), L"DNS: own.example,Email: ops@own.example");
    EXPECT_EQ(description.subject.commonName, L"own.example");
    EXPECT_EQ(description.issuer.commonName, L"Quillmar Test CA");
    EXPECT_EQ(description.keyUsage, CERT_KU_DIGITAL_SIGNATURE | CERT_KU_KEY_ENCIPHERMENT);
    EXPECT_EQ(description.validDays, 30);
}

TEST_F(SSLGenCertTest, RequestSigningFailures)
{
    logtest::LogCapture log(L"ssl");
    std::wstring error;
    CCertificateReq description(256, SSL_CERT_TYPE_SERVER, EVP_PKEY_EC, subjectNamed(L"r.example"));
    const auto request = CSSLGenCert::generateCertificateRequest(description, error);
    ASSERT_NE(request, nullptr);
    CSSLGenCert generator;

    const auto edwardsCa = makeCa(EVP_PKEY_ED25519, 0);
    ASSERT_NE(edwardsCa, nullptr);
    EXPECT_EQ(generator.signCertificateRequest(request, SSL_CERT_TYPE_SERVER, 30, edwardsCa, error), nullptr);
    EXPECT_EQ(error, L"Unable to find a signing digest algorithm for the key type");
    EXPECT_EQ(log.count(L"ERROR Unable to sign certificate request: Unable to find a signing digest algorithm for the "
                        L"key type"),
              1u);

    const auto ca = makeCa();
    const auto keyless = std::make_shared<CSSLKeyPair>(nullptr, upRef(ca->certificate.get()), X509StackOwner());
    EXPECT_EQ(generator.signCertificateRequest(request, SSL_CERT_TYPE_SERVER, 30, keyless, error), nullptr);
    EXPECT_EQ(error, L"Unable to sign certificate : No signing key specified");

    // A request changed after it was signed no longer verifies.
    const openssl_unique_ptr<X509_NAME> other(X509_NAME_new());
    X509_NAME_add_entry_by_txt(other.get(), "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("evil"), -1,
                               -1, 0);
    ASSERT_EQ(X509_REQ_set_subject_name(request->request.get(), other.get()), 1);
    EXPECT_EQ(generator.signCertificateRequest(request, SSL_CERT_TYPE_SERVER, 30, ca, error), nullptr);
    EXPECT_EQ(error, L"Error verifying signature on certificate");
}

TEST_F(SSLGenCertTest, RevocationListsListRevokedSerials)
{
    const auto ca = makeCa(EVP_PKEY_EC, 256);
    ASSERT_NE(ca, nullptr);
    ASSERT_TRUE(certtest::writeCertificate(path("ca.crt"), ca->certificate.get()));

    // Two leaves of that CA; the first is revoked.
    CSSLGenCert issuer;
    std::wstring error;
    CBigNum revokedSerial, goodSerial;
    const auto revokedLeaf =
        issuer.generate(serverDescription(EVP_PKEY_EC, 256, L"gone.example"), ca, EVP_sha256(), revokedSerial, error);
    const auto goodLeaf =
        issuer.generate(serverDescription(EVP_PKEY_EC, 256, L"fine.example"), ca, EVP_sha256(), goodSerial, error);
    ASSERT_NE(revokedLeaf, nullptr);
    ASSERT_NE(goodLeaf, nullptr);
    ASSERT_TRUE(certtest::writeCertificate(path("gone.crt"), revokedLeaf->certificate.get()));
    ASSERT_TRUE(certtest::writeCertificate(path("fine.crt"), goodLeaf->certificate.get()));

    CBigNum small;
    small.setWord(0x1234);
    const std::int64_t when = certtest::utcSeconds(2024, 3, 1, 8, 30, 0);
    const std::vector<CrlEntry> entries{
        {revokedSerial, when, SSL_CRL_REASON::KeyCompromise},
        {small, when, SSL_CRL_REASON::Superseded},
    };
    CSSLGenCert generator;
    ASSERT_TRUE(generator.createCRLToFile(wpath("ca.crl"), ca, 7, entries, 1, SSL_CRL_FILE_FORMAT_PEM));
    std::string text = openssl("crl -text -noout -in '" + path("ca.crl") + "'");
    EXPECT_TRUE(contains(text, "X509v3 CRL Number: \n                1\n")) << text;
    EXPECT_TRUE(contains(text, "Version 2 (0x1)"));
    EXPECT_TRUE(contains(text, "Serial Number: " + revokedSerial.toString()));
    EXPECT_TRUE(contains(text, "Serial Number: 1234"));
    EXPECT_TRUE(contains(text, "Key Compromise"));
    EXPECT_TRUE(contains(text, "Superseded"));
    EXPECT_TRUE(contains(text, "Revocation Date: Mar  1 08:30:00 2024 GMT"));
    EXPECT_TRUE(contains(text, "Issuer: CN = Quillmar Test CA, O = Quillmar Test, C = US"));
    EXPECT_TRUE(contains(text, "X509v3 Authority Key Identifier"));
    // Sorted by serial number: the short one first.
    EXPECT_LT(text.find("Serial Number: 1234"), text.find("Serial Number: " + revokedSerial.toString()));
    const std::string signature = openssl("crl -noout -in '" + path("ca.crl") + "' -CAfile '" + path("ca.crt") + "'");
    EXPECT_TRUE(contains(signature, "verify OK")) << signature;

    // openssl refuses the revoked certificate and accepts the other.
    const std::string check = "verify -crl_check -CAfile '" + path("ca.crt") + "' -CRLfile '" + path("ca.crl") + "' ";
    const auto revoked = certtest::run("openssl " + check + "'" + path("gone.crt") + "'");
    EXPECT_NE(revoked.status, 0);
    EXPECT_TRUE(contains(revoked.output, "certificate revoked")) << revoked.output;
    const std::string fine = openssl(check + "'" + path("fine.crt") + "'");
    EXPECT_TRUE(contains(fine, "fine.crt: OK")) << fine;

    // The next list of the same generator has the next number; DER output.
    ASSERT_TRUE(generator.createCRLToFile(wpath("ca.der"), ca, 7, {}, 1, SSL_CRL_FILE_FORMAT_DER));
    text = openssl("crl -inform DER -text -noout -in '" + path("ca.der") + "'");
    EXPECT_TRUE(contains(text, "X509v3 CRL Number: \n                2\n")) << text;
    EXPECT_TRUE(contains(text, "No Revoked Certificates."));

    // Switch 0: version field 0 and no number.
    ASSERT_TRUE(generator.createCRLToFile(wpath("v1.crl"), ca, 7, entries, 0, SSL_CRL_FILE_FORMAT_PEM));
    text = openssl("crl -text -noout -in '" + path("v1.crl") + "'");
    EXPECT_TRUE(contains(text, "Version 1 (0x0)")) << text;
    EXPECT_FALSE(contains(text, "CRL Number"));
    EXPECT_EQ(generator.nextCrlNumber(), 3);
}

TEST_F(SSLGenCertTest, RevocationListFailures)
{
    logtest::LogCapture log(L"ssl");
    const auto ca = makeCa();
    ASSERT_NE(ca, nullptr);
    CSSLGenCert generator;
    const openssl_unique_ptr<BIO> out(BIO_new(BIO_s_mem()));
    EXPECT_FALSE(generator.createCRL(out.get(), ca, 7, {}, 1, static_cast<SSL_CRL_FILE_FORMAT>(2)));
    EXPECT_EQ(log.count(L"ERROR Unable to create CRL: Bad output format specified for outfile"), 1u);

    const auto noCertificate = std::make_shared<CSSLKeyPair>(upRef(ca->privateKey.get()), nullptr, X509StackOwner());
    EXPECT_FALSE(generator.createCRL(out.get(), noCertificate, 7, {}, 1, SSL_CRL_FILE_FORMAT_PEM));
    EXPECT_EQ(log.count(L"ERROR Unable to create CRL: CA Certificate was NULL"), 1u);

    // An entry that cannot be listed fails the whole list rather than
    // leaving a revoked certificate out.
    CBigNum serial;
    serial.setWord(77);
    const std::vector<CrlEntry> late{{serial, certtest::utcSeconds(2050, 1, 1, 0, 0, 0), SSL_CRL_REASON::Superseded}};
    EXPECT_FALSE(generator.createCRL(out.get(), ca, 7, late, 1, SSL_CRL_FILE_FORMAT_PEM));
    EXPECT_EQ(log.count(L"ERROR Unable to create CRL: Unable to add a revoked certificate to the CRL"), 1u);

    const std::size_t before = log.size();
    EXPECT_FALSE(generator.createCRLToFile(wpath("missing/x.crl"), ca, 7, {}, 1, SSL_CRL_FILE_FORMAT_PEM));
    EXPECT_EQ(log.size(), before);
}
