// The self-signed certificate of a fresh installation, read back with the
// TLS library's own tool, and the DNS name and host whitelist defaults
// taken from a configured certificate.

#include "Server/CertificateDefaults.h"

#include "shared/Common/QuillmarConfig.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testfiles::readFile;

class CertificateDefaultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CSSLUtils::initializeCrypto(L""); }
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmar-cert-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The certificate as `openssl x509 -text` prints it.
    std::string describe(const fs::path& file) {
        const fs::path out = m_dir / "x509.txt";
        const std::string command =
            "openssl x509 -in '" + file.string() + "' -noout -text -nameopt RFC2253 > '" + out.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readFile(out);
        return readFile(out);
    }

    CSslSettings settingsFor(const fs::path& file) {
        CSslSettings settings(true);
        settings.setCertificateFile(file.wstring());
        settings.setPrivateKeyFile(file.wstring());
        return settings;
    }

    fs::path m_dir;
};

TEST_F(CertificateDefaultsTest, CreatesAServerCertificateWithItsKeyInOneFile) {
    const fs::path file = m_dir / "server.pem";
    CCertificateDefaults defaults(L"/opt/q", m_dir.wstring());
    std::wstring message;
    ASSERT_TRUE(createSelfSignedCertificate(defaults, L"  files.example.com\r\n", certificatedefaults::kOrganization,
                                            file.wstring(), L"", message));
    EXPECT_EQ(message, L"Self-signed certificate created");

    const std::string text = describe(file);
    EXPECT_NE(text.find("Subject: C=US,OU=Self-signed Certificate,O=Quillmar FTP Server,CN=files.example.com"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("DNS:files.example.com"), std::string::npos) << text;
    EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos) << text;
    EXPECT_NE(text.find("sha256WithRSAEncryption"), std::string::npos) << text;
    EXPECT_NE(text.find("TLS Web Server Authentication"), std::string::npos) << text;
    EXPECT_NE(text.find("CA:FALSE"), std::string::npos) << text;
    // The key is in the file, and only its owner may read it.
    EXPECT_NE(readFile(file).find("PRIVATE KEY"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);

    // An existing file is kept as it is.
    const std::string before = readFile(file);
    message = L"untouched";
    EXPECT_TRUE(createSelfSignedCertificate(defaults, L"other.example.com", certificatedefaults::kOrganization,
                                            file.wstring(), L"", message));
    EXPECT_EQ(message, L"untouched");
    EXPECT_EQ(readFile(file), before);
}

TEST_F(CertificateDefaultsTest, BlankHostNameTakesThisMachinesName) {
    const fs::path file = m_dir / "server.pem";
    CCertificateDefaults defaults(L"/opt/q", m_dir.wstring());
    std::wstring message;
    ASSERT_TRUE(createSelfSignedCertificate(defaults, L" \t", L"Org", file.wstring(), L"", message));
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string shortName(host);
    shortName = shortName.substr(0, shortName.find('.'));
    EXPECT_NE(describe(file).find("CN=" + shortName), std::string::npos);
}

TEST_F(CertificateDefaultsTest, UnwritableTargetReportsTheFailure) {
    CCertificateDefaults defaults(L"/opt/q", m_dir.wstring());
    std::wstring message;
    EXPECT_FALSE(createSelfSignedCertificate(defaults, L"h", L"Org", (m_dir / "missing" / "server.pem").wstring(), L"",
                                             message));
    EXPECT_EQ(message.rfind(std::wstring(certificatedefaults::kFailedText) + L"\n\n", 0), 0u);
}

TEST_F(CertificateDefaultsTest, DnsNameAndWhitelistComeFromTheCertificateWhenEmpty) {
    const fs::path plain = m_dir / "plain.pem";
    const fs::path wildcard = m_dir / "wildcard.pem";
    CCertificateDefaults defaults(L"/opt/q", m_dir.wstring());
    std::wstring message;
    ASSERT_TRUE(createSelfSignedCertificate(defaults, L"files.example.com", L"Org", plain.wstring(), L"", message));
    ASSERT_TRUE(createSelfSignedCertificate(defaults, L"*.example.net", L"Org", wildcard.wstring(), L"", message));

    struct Case {
        const fs::path* file;
        bool tls;
        std::wstring dnsName;
        std::wstring whitelist;
        std::wstring expectedDns;
        std::wstring expectedWhitelist;
    };
    const Case cases[] = {
        {&plain, true, L"", L"", L"files.example.com", L"files.example.com"},
        {&plain, true, L"ftp.example.org", L"", L"ftp.example.org", L"files.example.com"},
        {&plain, true, L"ftp.example.org", L"a.example.org", L"ftp.example.org", L"a.example.org"},
        {&wildcard, true, L"", L"", L"", L"*.example.net"},
        {&plain, false, L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        CQuillmarConfig configuration(false);
        configuration.setString(certificatedefaults::kDnsNameKey, c.dnsName);
        configuration.setString(certificatedefaults::kHostWhitelistKey, c.whitelist);
        CSslSettings settings = settingsFor(*c.file);
        settings.setSslEnabled(c.tls);
        fillDnsNameDefaultsFromCertificate(settings, configuration);
        EXPECT_EQ(configuration.getString(certificatedefaults::kDnsNameKey), c.expectedDns) << c.file->string();
        EXPECT_EQ(configuration.getString(certificatedefaults::kHostWhitelistKey), c.expectedWhitelist)
            << c.file->string();
    }

    // A certificate that does not load changes nothing.
    CQuillmarConfig configuration(false);
    fillDnsNameDefaultsFromCertificate(settingsFor(m_dir / "absent.pem"), configuration);
    EXPECT_FALSE(configuration.hasValue(certificatedefaults::kDnsNameKey));
}

TEST(CertificateDomains, JoinedOnceInAscendingOrder) {
    EXPECT_EQ(certificatedefaults::joinDomains(L"b.example", {L"c.example", L"a.example", L"b.example"}),
              L"a.example, b.example, c.example");
    EXPECT_EQ(certificatedefaults::joinDomains(L"", {}), L"");
}

} // namespace
