// Key pairs, requests and certificates written and read back, checked with
// the openssl command as the peer.

#include "shared/Security/KeySerializer.h"
#include "shared/Security/SSLUtils.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Security/KeyFilesTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace {

using keyfiles::Pki;
using keyfiles::permissions;
using keyfiles::readFile;

constexpr unsigned kOwnerOnly = 0600;

class KeySerializerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyfiles::startCrypto();
        ASSERT_TRUE(pki.ready);
        std::wstring error;
        std::unique_ptr<CSSLKeyPair> loaded = CSSLUtils::loadKeys(pki.wfile("bundle.pfx"), L"-", L"secret", error);
        ASSERT_TRUE(loaded) << convert::WideToUtf8(error);
        ASSERT_EQ(loaded->chainCount(), 1);
        pair = std::move(loaded);
    }

    // A pair holding only a new reference to the private key.
    std::shared_ptr<CSSLKeyPair> keyOnly() const
    {
        return std::make_shared<CSSLKeyPair>(upRef(pair->privateKey.get()), nullptr, X509StackOwner());
    }

    // A pair with the certificate and key but without the chain.
    std::shared_ptr<CSSLKeyPair> withoutChain() const
    {
        return std::make_shared<CSSLKeyPair>(upRef(pair->privateKey.get()), upRef(pair->certificate.get()),
                                             X509StackOwner(sk_X509_new_null()));
    }

    bool opensslReadsKey(const std::string& file, const std::string& password) const
    {
        const std::string pass = password.empty() ? "" : " -passin pass:" + password;
        return pki.openssl("pkey -in " + file + pass + " -noout").status == 0;
    }

    std::size_t filesIn(const std::string& folder) const
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : keyfiles::fs::directory_iterator(folder)) {
            ++count;
        }
        return count;
    }

    Pki pki;
    std::shared_ptr<CSSLKeyPair> pair;
    std::wstring error = L"untouched";
};

TEST_F(KeySerializerTest, SeparateFilesWithAnEncryptedOwnerOnlyKey)
{
    keyfiles::TempDir out;
    ASSERT_TRUE(CKeySerializer::writeKeysToFile(out.wfile("server.crt"), out.wfile("server.key"), L"pass word",
                                                out.wfile("chain.crt"), L"", pair, SSL_CERT_FORMAT_PEM, error));
    EXPECT_EQ(error, L"untouched");
    EXPECT_EQ(filesIn(out.path().string()), 3u) << "no temporary file is left behind";

    const std::string key = readFile(out.file("server.key"));
    EXPECT_EQ(key.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(permissions(out.file("server.key")), kOwnerOnly);
    EXPECT_TRUE(opensslReadsKey(out.file("server.key"), "'pass word'"));
    EXPECT_FALSE(opensslReadsKey(out.file("server.key"), "wrong"));
    // PBES2 with AES-128-CBC.
    const auto parsed = pki.openssl("asn1parse -in " + out.file("server.key")).output;
    EXPECT_NE(parsed.find("PBES2"), std::string::npos);
    EXPECT_NE(parsed.find("aes-128-cbc"), std::string::npos) << parsed;

    // The certificate file holds the certificate alone, the chain file the
    // chain; both read back to the same certificates.
    EXPECT_EQ(keyfiles::countOf(readFile(out.file("server.crt")), "BEGIN"), 1u);
    EXPECT_EQ(keyfiles::fingerprintOf(out.path().string(), "server.crt"),
              keyfiles::fingerprintOf(pki.folder(), "cert.pem"));
    EXPECT_EQ(keyfiles::fingerprintOf(out.path().string(), "chain.crt"),
              keyfiles::fingerprintOf(pki.folder(), "ca.pem"));

    // And the loader takes the files back as a working pair.
    std::unique_ptr<CSSLKeyPair> back =
        CSSLUtils::loadKeys(out.wfile("server.crt"), out.wfile("server.key"), L"pass word", error);
    ASSERT_TRUE(back) << convert::WideToUtf8(error);
    EXPECT_TRUE(CSSLUtils::keysMatch(back->privateKey.get(), pair->privateKey.get()));
}

TEST_F(KeySerializerTest, OneFileHoldsCertificateKeyAndChain)
{
    keyfiles::TempDir out;
    ASSERT_TRUE(CKeySerializer::writeKeysToFile(out.wfile("combined.pem"), out.wfile("combined.pem"), L"", L"", L"",
                                                pair, SSL_CERT_FORMAT_PEM, error));
    EXPECT_EQ(filesIn(out.path().string()), 1u);
    const std::string text = readFile(out.file("combined.pem"));
    const auto cert = text.find("BEGIN CERTIFICATE");
    const auto key = text.find("-----BEGIN PRIVATE KEY-----");
    const auto chain = text.find("BEGIN CERTIFICATE", cert + 1);
    ASSERT_NE(key, std::string::npos) << "an empty password writes the key unencrypted";
    EXPECT_LT(cert, key);
    EXPECT_LT(key, chain);
    EXPECT_NE(chain, std::string::npos);
    EXPECT_EQ(permissions(out.file("combined.pem")), kOwnerOnly);
    EXPECT_TRUE(opensslReadsKey(out.file("combined.pem"), ""));
    EXPECT_EQ(keyfiles::fingerprintOf(out.path().string(), "combined.pem"),
              keyfiles::fingerprintOf(pki.folder(), "cert.pem"));
}

TEST_F(KeySerializerTest, RegeneratingAKeyOverItsPathReplacesItAndTightensTheMode)
{
    keyfiles::TempDir out;
    const std::string path = out.file("host.key");
    keyfiles::writeFile(path, "old key\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(CKeySerializer::writeKeysToFile(out.wfile("host.key"), out.wfile("host.key"), L"", L"", L"",
                                                    keyOnly(), SSL_CERT_FORMAT_PEM, error));
        EXPECT_EQ(permissions(path), kOwnerOnly);
        const std::string text = readFile(path);
        EXPECT_EQ(text.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u) << "only the key, nothing old";
        EXPECT_EQ(keyfiles::countOf(text, "BEGIN"), 1u);
        EXPECT_TRUE(opensslReadsKey(path, ""));
    }
    EXPECT_EQ(filesIn(out.path().string()), 1u);
}

TEST_F(KeySerializerTest, ChainPlacement)
{
    keyfiles::TempDir out;
    // An empty chain creates no chain file even when one is named.
    ASSERT_TRUE(CKeySerializer::writeKeysToFile(out.wfile("a.crt"), out.wfile("a.key"), L"", out.wfile("a_chain.crt"),
                                                L"", withoutChain(), SSL_CERT_FORMAT_PEM, error));
    EXPECT_FALSE(keyfiles::fs::exists(out.file("a_chain.crt")));

    // A chain file that cannot be created: the chain follows the
    // certificate, and the write still succeeds.
    ASSERT_TRUE(CKeySerializer::writeKeysToFile(out.wfile("b.crt"), out.wfile("b.key"), L"",
                                                out.wfile("missing/chain.crt"), L"", pair, SSL_CERT_FORMAT_PEM, error));
    EXPECT_EQ(keyfiles::countOf(readFile(out.file("b.crt")), "BEGIN CERTIFICATE"), 2u);
    EXPECT_EQ(permissions(out.file("b.crt")) & 0077, permissions(out.file("a.crt")) & 0077)
        << "a certificate file without a key keeps the ordinary mode";
    EXPECT_EQ(error, L"untouched");
}

TEST_F(KeySerializerTest, FilesThatCannotBeCreated)
{
    keyfiles::TempDir out;
    logtest::LogCapture ssl(L"ssl");
    // Separate key file: false, no text, nothing logged.
    EXPECT_FALSE(CKeySerializer::writeKeysToFile(out.wfile("c.crt"), out.wfile("missing/c.key"), L"", L"", L"", pair,
                                                 SSL_CERT_FORMAT_PEM, error));
    EXPECT_EQ(error, L"untouched");
    EXPECT_EQ(ssl.size(), 0u);

    // Certificate file: false, text, logged.
    for (const std::string& name : {std::string("missing/d.crt"), std::string("missing/d.pem")}) {
        const bool keyInside = name == "missing/d.pem";
        EXPECT_FALSE(CKeySerializer::writeKeysToFile(out.wfile(name), keyInside ? out.wfile(name) : out.wfile("d.key"),
                                                     L"", L"", L"", pair, SSL_CERT_FORMAT_PEM, error));
        EXPECT_EQ(error, L"Unable to open certificate file for writing");
    }
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT), std::vector<std::wstring>(2, L"Unable to open certificate file for writing"));
}

TEST_F(KeySerializerTest, PemBufferKeepsWhatItHeld)
{
    std::vector<unsigned char> buffer{'h', 'e', 'a', 'd', '\n'};
    ASSERT_TRUE(CKeySerializer::writeKeysToBuffer(keyOnly(), L"", L"", SSL_CERT_FORMAT_PEM, buffer));
    const std::string text(buffer.begin(), buffer.end());
    EXPECT_EQ(text.rfind("head\n-----BEGIN PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(keyfiles::countOf(text, "BEGIN"), 1u);

    buffer.clear();
    ASSERT_TRUE(CKeySerializer::writeKeysToBuffer(pair, L"secret", L"", SSL_CERT_FORMAT_PEM, buffer));
    const std::string full(buffer.begin(), buffer.end());
    EXPECT_LT(full.find("BEGIN CERTIFICATE"), full.find("BEGIN ENCRYPTED PRIVATE KEY"));
    EXPECT_EQ(keyfiles::countOf(full, "BEGIN CERTIFICATE"), 2u);

    std::wstring readError;
    auto key = CKeySerializer::readPrivateKeyFromBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()),
                                                        L"secret", readError);
    ASSERT_TRUE(key) << convert::WideToUtf8(readError);
    EXPECT_TRUE(CSSLUtils::keysMatch(key->get(), pair->privateKey.get()));
}

TEST_F(KeySerializerTest, Pkcs12BufferWith2048IterationsReadByOpenssl)
{
    std::vector<unsigned char> buffer;
    ASSERT_TRUE(CKeySerializer::writeKeysToBuffer(pair, L"secret", L"", SSL_CERT_FORMAT_PKCS12, buffer));
    keyfiles::TempDir out;
    keyfiles::writeFile(out.file("out.p12"), std::string(buffer.begin(), buffer.end()));

    const auto info = keyfiles::run(out.path().string(), "openssl pkcs12 -in out.p12 -info -noout -passin pass:secret");
    ASSERT_EQ(info.status, 0) << info.output;
    // The MAC, the certificates' and the key's encryption.
    EXPECT_NE(info.output.find("MAC: sha256, Iteration 2048"), std::string::npos) << info.output;
    EXPECT_EQ(keyfiles::countOf(info.output, "Iteration 2048"), 3u) << info.output;
    EXPECT_EQ(info.output.find("friendlyName"), std::string::npos) << info.output;
    EXPECT_NE(keyfiles::run(out.path().string(), "openssl pkcs12 -in out.p12 -info -noout -passin pass:wrong").status,
              0);

    // Back through the loaders: the same pair and chain.
    std::wstring loadError;
    auto back = CSSLUtils::loadKeys(out.wfile("out.p12"), L"-", L"secret", loadError);
    ASSERT_TRUE(back) << convert::WideToUtf8(loadError);
    EXPECT_TRUE(CSSLUtils::keysMatch(back->privateKey.get(), pair->privateKey.get()));
    EXPECT_EQ(back->chainCount(), 1);

    // A friendly name is carried.
    buffer.clear();
    ASSERT_TRUE(CKeySerializer::writeKeysToBuffer(pair, L"secret", L"Quillmar server", SSL_CERT_FORMAT_PKCS12, buffer));
    keyfiles::writeFile(out.file("named.p12"), std::string(buffer.begin(), buffer.end()));
    const auto named =
        keyfiles::run(out.path().string(), "openssl pkcs12 -in named.p12 -info -nokeys -passin pass:secret");
    EXPECT_NE(named.output.find("friendlyName: Quillmar server"), std::string::npos) << named.output;
}

TEST_F(KeySerializerTest, RequestsWrittenAndReadInBothForms)
{
    ASSERT_EQ(pki.openssl("req -new -key key.pem -subj /CN=request.example.test -out req.pem").status, 0);
    ASSERT_EQ(pki.openssl("req -in req.pem -outform DER -out req.der").status, 0);

    for (const char* file : {"req.pem", "req.der"}) {
        std::shared_ptr<CX509Req> request = CKeySerializer::readCertReqFromFile(pki.wfile(file), L"", error);
        ASSERT_TRUE(request) << file << ": " << convert::WideToUtf8(error);
        EXPECT_FALSE(request->privateKey);

        keyfiles::TempDir out;
        ASSERT_TRUE(CKeySerializer::writeCertReqToFile(out.wfile("copy.csr"), request, error));
        const auto verified = keyfiles::run(out.path().string(), "openssl req -in copy.csr -verify -noout -subject");
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_NE(verified.output.find("request.example.test"), std::string::npos);

        std::vector<unsigned char> buffer{'x'};
        ASSERT_TRUE(CKeySerializer::writeCertReqToBuffer(request, buffer, error));
        EXPECT_EQ(std::string(buffer.begin() + 1, buffer.end()), readFile(out.file("copy.csr")));
    }
    EXPECT_EQ(error, L"untouched");
}

TEST_F(KeySerializerTest, RequestFailures)
{
    logtest::LogCapture ssl(L"ssl");
    EXPECT_FALSE(CKeySerializer::readCertReqFromFile(pki.wfile("missing.csr"), L"", error));
    EXPECT_EQ(error, L"Error opening file: " + pki.wfile("missing.csr"));

    EXPECT_FALSE(CKeySerializer::readCertReqFromFile(pki.wfile("cert.pem"), L"", error));
    EXPECT_EQ(error.rfind(L"Error reading PEM certificate request file: no start line\n"
                          L"Error reading PKCS10 certificate request file: ",
                          0),
              0u)
        << convert::WideToUtf8(error);
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT).size(), 2u);
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT)[0], L"Unable to load certificate request: Error opening file: " + pki.wfile("missing.csr"));

    keyfiles::TempDir out;
    std::wstring writeError;
    EXPECT_FALSE(CKeySerializer::writeCertReqToFile(out.wfile("missing/x.csr"), std::make_shared<CX509Req>(), writeError));
    EXPECT_EQ(writeError, L"Unable to open certificate request file for writing");
}

TEST_F(KeySerializerTest, PrivateKeysInEveryForm)
{
    const struct {
        const char* file;
        const wchar_t* password;
    } cases[] = {
        {"key.pem", L""}, {"key_enc.pem", L"secret"}, {"key_traditional.pem", L""}, {"both.pem", L""},
        {"bundle.pfx", L"secret"},
    };
    for (const auto& c : cases) {
        std::shared_ptr<CSslPKey> key = CKeySerializer::readPrivateKeyFromFile(pki.wfile(c.file), c.password, error);
        ASSERT_TRUE(key) << c.file << ": " << convert::WideToUtf8(error);
        EXPECT_TRUE(CSSLUtils::keysMatch(key->get(), pair->privateKey.get())) << c.file;
    }
}

TEST_F(KeySerializerTest, PrivateKeyFailures)
{
    logtest::LogCapture ssl(L"ssl");
    EXPECT_FALSE(CKeySerializer::readPrivateKeyFromFile(pki.wfile("missing.key"), L"", error));
    EXPECT_EQ(error, L"Error opening private key file: " + pki.wfile("missing.key"));
    const unsigned char byte = 'x';
    EXPECT_FALSE(CKeySerializer::readPrivateKeyFromBuffer(&byte, 0, L"", error));
    EXPECT_EQ(error, L"Empty private key buffer");
    EXPECT_FALSE(CKeySerializer::readPrivateKeyFromBuffer(&byte, -1, L"", error));
    EXPECT_EQ(error, L"Empty private key buffer");
    EXPECT_EQ(ssl.size(), 0u) << "precondition failures are not logged";

    // No pass phrase for an encrypted key: fails without prompting.
    EXPECT_FALSE(CKeySerializer::readPrivateKeyFromFile(pki.wfile("key_enc.pem"), L"", error));
    EXPECT_EQ(error.rfind(L"Error reading PEM private key file: ", 0), 0u);
    EXPECT_NE(error.find(L"\nError reading private key from PKCS#12 file: "), std::wstring::npos)
        << convert::WideToUtf8(error);

    EXPECT_FALSE(CKeySerializer::readPrivateKeyFromFile(pki.wfile("bundle.pfx"), L"wrong", error));
    EXPECT_NE(error.find(L"\nError parsing private key from PKCS#12 file: "), std::wstring::npos)
        << convert::WideToUtf8(error);
    EXPECT_NE(error.find(L"mac verify failure"), std::wstring::npos) << convert::WideToUtf8(error);
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT).size(), 2u);
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT)[1].rfind(L"Unable to load private key: Error reading PEM private key file: ", 0), 0u);
}

TEST_F(KeySerializerTest, CertificatesFromBuffers)
{
    const std::wstring expected = keyfiles::fingerprintOf(pki.folder(), "cert.pem");
    for (const char* file : {"cert.pem", "bundle.pfx"}) {
        const std::string bytes = readFile(pki.file(file));
        auto cert = CKeySerializer::readCertificateFromBuffer(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                              static_cast<std::int32_t>(bytes.size()), L"secret", error);
        ASSERT_TRUE(cert) << file << ": " << convert::WideToUtf8(error);
        EXPECT_EQ(CSSLUtils::getCertificateThumbprint(cert->get()), expected) << file;
    }

    // A structure holding certificates only gives its first certificate.
    ASSERT_EQ(pki.openssl("pkcs12 -export -nokeys -in ca.pem -passout pass:secret -out ca_only.p12").status, 0);
    const std::string caOnly = readFile(pki.file("ca_only.p12"));
    auto ca = CKeySerializer::readCertificateFromBuffer(reinterpret_cast<const unsigned char*>(caOnly.data()),
                                                        static_cast<std::int32_t>(caOnly.size()), L"secret", error);
    ASSERT_TRUE(ca) << convert::WideToUtf8(error);
    EXPECT_EQ(CSSLUtils::getCertificateThumbprint(ca->get()), keyfiles::fingerprintOf(pki.folder(), "ca.pem"));

    logtest::LogCapture ssl(L"ssl");
    const std::string p12 = readFile(pki.file("bundle.pfx"));
    EXPECT_FALSE(CKeySerializer::readCertificateFromBuffer(reinterpret_cast<const unsigned char*>(p12.data()),
                                                           static_cast<std::int32_t>(p12.size()), L"wrong", error));
    EXPECT_EQ(error.rfind(L"Error reading as PEM private key file: ", 0), 0u);
    const auto lastLine = error.substr(error.rfind(L'\n') + 1);
    EXPECT_EQ(lastLine.rfind(L"Error parsing certificate from PKCS#12 file: ", 0), 0u) << convert::WideToUtf8(error);

    EXPECT_FALSE(CKeySerializer::readCertificateFromBuffer(nullptr, 10, L"", error));
    EXPECT_EQ(error, L"Unable to create memory BIO");
    const unsigned char text[] = "no certificate";
    EXPECT_FALSE(CKeySerializer::readCertificateFromBuffer(text, -1, L"", error));
    EXPECT_EQ(error, L"Unable to create memory BIO");
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT).size(), 3u);
    EXPECT_EQ(ssl.texts(log4cxx::Level::ERROR_INT)[0].rfind(L"Unable to load certificate: Error reading as PEM private key file: ", 0), 0u);
}

} // namespace
