#include "shared/Security/CertSubject.h"

#include "shared/Common/CharConvert.h"
#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestSupport.h"
#include "tests/shared/Security/CertTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

class CertSubjectTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

// "key=value" pairs of a name printed by openssl with -nameopt RFC2253.
std::map<std::string, std::string> rfc2253Fields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const auto eq = part.find('=');
        if (eq != std::string::npos)
            fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return fields;
}

std::vector<std::pair<std::string, std::string>> nameEntries(const X509_NAME* name)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        const openssl_unique_ptr<unsigned char> owned(utf8);
        entries.emplace_back(OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry))),
                             std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)));
    }
    return entries;
}

openssl_unique_ptr<ASN1_TIME> asn1Time(int type, const std::string& text)
{
    openssl_unique_ptr<ASN1_TIME> time(ASN1_STRING_type_new(type));
    ASN1_STRING_set(time.get(), text.data(), static_cast<int>(text.size()));
    return time;
}

} // namespace

TEST_F(CertSubjectTest, OneLineDistinguishedName)
{
    struct Case {
        CCertSubject subject;
        const wchar_t* expected;
    };
    CCertSubject full;
    full.commonName = L"host";
    full.organization = L"Org";
    full.organizationalUnit = L"Unit";
    full.state = L"State";
    full.locality = L"City";
    full.country = L"US";
    full.email = L"a@b.c";
    full.street = L"1 Main St";
    full.telephone = L"555";
    CCertSubject named;
    named.givenName = L"Ada";
    named.surname = L"Lovelace";
    named.commonName = L"Ada, L.";
    CCertSubject onlyName;
    onlyName.commonName = L"server.example";
    const Case cases[] = {
        {CCertSubject(), L"CN="},
        {onlyName, L"CN=server.example"},
        {full, L"CN=host, O=Org, OU=Unit, S=State, L=City, E=a@b.c, C=US"},
        {named, L"CN=Ada, L., GN=Ada, SN=Lovelace"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.subject.toString(), c.expected);
}

TEST_F(CertSubjectTest, BuildsNamesInFixedOrder)
{
    CCertSubject subject;
    subject.email = L"admin@example.com";
    subject.country = L"DE";
    subject.telephone = L"+49 30 1234";
    subject.street = L"Hauptstraße 1";
    subject.surname = L"Müller";
    subject.givenName = L"Jürgen";
    subject.locality = L"Köln";
    subject.state = L"NRW";
    subject.organizationalUnit = L"IT";
    subject.organization = L"Bäckerei Größe";
    subject.commonName = L"files.example.com";
    const CCertSubject before = subject;

    const openssl_unique_ptr<X509_NAME> name(X509_NAME_new());
    ASSERT_TRUE(subject.getSubjectAsX509Name(name.get()));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"CN", "files.example.com"},   {"O", "Bäckerei Größe"}, {"OU", "IT"},
        {"ST", "NRW"},                 {"L", "Köln"},           {"GN", "Jürgen"},
        {"SN", "Müller"},              {"street", "Hauptstraße 1"}, {"telephoneNumber", "+49 30 1234"},
        {"C", "DE"},                   {"emailAddress", "admin@example.com"},
    };
    EXPECT_EQ(nameEntries(name.get()), expected);
    EXPECT_EQ(subject.toString(), before.toString());

    // Read back, the name gives the same fields (UTF-8 both ways).
    CCertSubject readBack;
    ASSERT_TRUE(readBack.setSubjectFromX509Name(name.get()));
    EXPECT_EQ(readBack.organization, L"Bäckerei Größe");
    EXPECT_EQ(readBack.street, L"Hauptstraße 1");
    EXPECT_EQ(readBack.telephone, L"+49 30 1234");
    EXPECT_EQ(readBack.toString(), subject.toString());
    EXPECT_EQ(readBack.getOrganizationUtf8(), "Bäckerei Größe");

    CCertSubject onlyName;
    onlyName.commonName = L"a";
    const openssl_unique_ptr<X509_NAME> single(X509_NAME_new());
    ASSERT_TRUE(onlyName.getSubjectAsX509Name(single.get()));
    EXPECT_EQ(X509_NAME_entry_count(single.get()), 1);
}

TEST_F(CertSubjectTest, BuildFailuresStopAtTheRefusedEntry)
{
    logtest::LogCapture log(L"ssl");
    CCertSubject subject;
    subject.commonName = L"host";
    subject.organization = L"Org";
    subject.country = L"USA"; // a country is two letters
    subject.email = L"a@b.c";
    const openssl_unique_ptr<X509_NAME> name(X509_NAME_new());
    EXPECT_FALSE(subject.getSubjectAsX509Name(name.get()));
    EXPECT_EQ(log.count(L"ERROR Unable to set subject object: Unable to add subject country"), 1u);
    // Entries before the refused one stay; the ones after it are not added.
    EXPECT_EQ(nameEntries(name.get()),
              (std::vector<std::pair<std::string, std::string>>{{"CN", "host"}, {"O", "Org"}}));

    CCertSubject longName;
    longName.commonName = std::wstring(65, L'x'); // longer than a common name may be
    const openssl_unique_ptr<X509_NAME> other(X509_NAME_new());
    EXPECT_FALSE(longName.getSubjectAsX509Name(other.get()));
    EXPECT_EQ(log.count(L"ERROR Unable to set subject object: Unable to add subject common name"), 1u);

    EXPECT_FALSE(subject.getSubjectAsX509Name(nullptr));
    EXPECT_EQ(log.count(L"ERROR Unable to set subject object: Subject object was NULL"), 1u);
}

TEST_F(CertSubjectTest, ReadingNamesKeepsLastEntryAndAbsentFields)
{
    const openssl_unique_ptr<X509_NAME> name(X509_NAME_new());
    for (const char* cn : {"first", "second"})
        X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1,
                                   -1, 0);
    X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("NewOrg"), -1,
                               -1, 0);

    CCertSubject subject;
    subject.commonName = L"old";
    subject.locality = L"Old Town";
    subject.organization = L"OldOrg";
    ASSERT_TRUE(subject.setSubjectFromX509Name(name.get()));
    EXPECT_EQ(subject.commonName, L"second");
    EXPECT_EQ(subject.organization, L"NewOrg");
    EXPECT_EQ(subject.locality, L"Old Town");

    logtest::LogCapture log(L"ssl");
    EXPECT_FALSE(subject.setSubjectFromX509Name(nullptr));
    EXPECT_EQ(log.count(L"ERROR Unable to get subject name from certificate: subject was null"), 1u);
    EXPECT_FALSE(subject.setSubjectFromX509(nullptr));
    EXPECT_EQ(log.count(L"ERROR Unable to get subject name from certificate"), 1u);
}

TEST_F(CertSubjectTest, CertificateTimes)
{
    const std::int64_t noon = certtest::utcSeconds(2024, 1, 1, 12, 0, 0);
    struct Case {
        int type;
        const char* text;
        std::int64_t expected;
    };
    const Case cases[] = {
        {V_ASN1_UTCTIME, "240101120000Z", noon},
        {V_ASN1_UTCTIME, "2401011200Z", noon},              // no seconds
        {V_ASN1_UTCTIME, "240101120000+0100", noon - 3600}, // an hour ahead of UTC
        {V_ASN1_UTCTIME, "240101120000-0130", noon + 5400},
        {V_ASN1_UTCTIME, "2401011200+0100", noon - 3600},
        {V_ASN1_UTCTIME, "490101000000Z", certtest::utcSeconds(2049, 1, 1, 0, 0, 0)},
        {V_ASN1_UTCTIME, "991231235959Z", certtest::utcSeconds(1999, 12, 31, 23, 59, 59)},
        {V_ASN1_UTCTIME, "240229000000Z", certtest::utcSeconds(2024, 2, 29, 0, 0, 0)},
        {V_ASN1_GENERALIZEDTIME, "20500101000000Z", certtest::utcSeconds(2050, 1, 1, 0, 0, 0)},
        {V_ASN1_GENERALIZEDTIME, "20240101120000.123Z", noon},
        {V_ASN1_GENERALIZEDTIME, "202401011200Z", noon},
        {V_ASN1_GENERALIZEDTIME, "20240101120000+0100", noon - 3600},
        // Unreadable values give 0.
        {V_ASN1_UTCTIME, "2401011200", 0},          // 10 characters
        {V_ASN1_UTCTIME, "240101120000+01000", 0},  // 18 characters
        {V_ASN1_UTCTIME, "240101120000X", 0},       // unknown zone
        {V_ASN1_UTCTIME, "241301120000Z", 0},       // month 13
        {V_ASN1_UTCTIME, "230229000000Z", 0},       // no 29 February in 2023
        {V_ASN1_UTCTIME, "24010112000Z", 0},        // one seconds digit
        {V_ASN1_UTCTIME, "2401011200ZZ", 0},        // text after the zone
        {V_ASN1_UTCTIME, "24a101120000Z", 0},
        {V_ASN1_GENERALIZEDTIME, "2024010112Z", 0}, // too short
    };
    for (const Case& c : cases) {
        const auto time = asn1Time(c.type, c.text);
        EXPECT_EQ(asn1TimeToTime(time.get()), c.expected) << c.text;
    }
    EXPECT_EQ(asn1TimeToTime(nullptr), 0);
}

TEST_F(CertSubjectTest, ValidityOfACertificate)
{
    // 366 days less an hour: 365 whole days, and the end computed from them
    // lies before the real end.
    const auto cert = certtest::certificateWithTimes("20240101120000Z", "20250101110000Z");
    ASSERT_NE(cert, nullptr);
    CCertificate description;
    description.setFromX509(cert.get());
    EXPECT_EQ(description.notBefore, certtest::utcSeconds(2024, 1, 1, 12, 0, 0));
    EXPECT_EQ(description.getValidDays(), 365);
    EXPECT_EQ(description.getNotAfter(), certtest::utcSeconds(2024, 12, 31, 12, 0, 0));

    // An end before the start gives no days.
    const auto reversed = certtest::certificateWithTimes("20240102000000Z", "20240101000000Z");
    ASSERT_NE(reversed, nullptr);
    CCertificate backwards;
    backwards.setFromX509(reversed.get());
    EXPECT_EQ(backwards.validDays, 0);

    // A start time that cannot be read gives notBefore 0.
    const auto cert2 = certtest::certificateWithTimes("20240101120000Z", "20250101110000Z");
    const auto badStart = asn1Time(V_ASN1_UTCTIME, "2401011200");
    ASSERT_EQ(X509_set1_notBefore(cert2.get(), badStart.get()), 1);
    CCertificate unreadable;
    unreadable.setFromX509(cert2.get());
    EXPECT_EQ(unreadable.notBefore, 0);
}

TEST_F(CertSubjectTest, UsageNameTables)
{
    EXPECT_EQ(keyUsageFromName(L"Digital Signature"), 1u);
    EXPECT_EQ(keyUsageFromName(L"Certificate Sign"), 16u);
    EXPECT_EQ(keyUsageFromName(L"Decipher Only"), 256u);
    EXPECT_EQ(keyUsageFromName(L"digital signature"), 0u);
    EXPECT_EQ(keyUsageFromName(L"digitalSignature"), 0u);
    EXPECT_EQ(extKeyUsageFromName(L"TLS Web Client Authentication"), 2u);
    EXPECT_EQ(extKeyUsageFromName(L"Time Stamping"), 16u);
    EXPECT_EQ(extKeyUsageFromName(L"OCSP Signing"), 0u);

    EXPECT_EQ(keyUsageToShortNames(3, true), L"critical,nonRepudiation,digitalSignature");
    EXPECT_EQ(keyUsageToShortNames(79, false),
              L"nonRepudiation,digitalSignature,keyEncipherment,dataEncipherment,keyAgreement");
    EXPECT_EQ(keyUsageToShortNames(0x1FF, false),
              L"nonRepudiation,digitalSignature,keyEncipherment,dataEncipherment,keyAgreement,keyCertSign,cRLSign,"
              L"encipherOnly,decipherOnly");
    EXPECT_EQ(keyUsageToShortNames(0, false), L"");
    EXPECT_EQ(keyUsageToShortNames(0x200, false), L"");
    EXPECT_EQ(extKeyUsageToShortNames(3), L"serverAuth,clientAuth");
    EXPECT_EQ(extKeyUsageToShortNames(31), L"serverAuth,clientAuth,emailProtection,codeSigning,timeStamping");
    EXPECT_EQ(extKeyUsageToShortNames(0), L"");
}

TEST_F(CertSubjectTest, AlternativeNameTexts)
{
    CCertSubjectAltName names;
    EXPECT_EQ(names.getFirstDnsName(), L"");
    EXPECT_EQ(names.toExtensionText(), "");
    names.addIpAddress(L"10.0.0.1");
    names.addEmailAddress(L"b@example.com");
    names.addDnsName(L"a.example");
    names.addDnsName(L"ä.example");
    EXPECT_EQ(names.toString(), L"DNS: a.example,DNS: ä.example,Email: b@example.com,IP: 10.0.0.1");
    EXPECT_EQ(names.toExtensionText(), "DNS:a.example,DNS:ä.example,email:b@example.com,IP:10.0.0.1");
    EXPECT_EQ(names.getFirstDnsName(), L"a.example");
    EXPECT_EQ(names.getFirstEmailAddressUtf8(), "b@example.com");

    CCertCrlDistPoint points;
    EXPECT_EQ(points.getFirstUri(), L"");
    points.addUri(L"http://crl.example/a.crl");
    points.addUri(L"ldap://crl.example/b");
    EXPECT_EQ(points.toString(), L"URI: http://crl.example/a.crl,URI: ldap://crl.example/b");
    EXPECT_EQ(points.toExtensionText(), "URI:http://crl.example/a.crl,URI:ldap://crl.example/b");
    EXPECT_EQ(points.getFirstUriMb(), "http://crl.example/a.crl");

    // The texts build real extensions; an empty list adds nothing.
    const openssl_unique_ptr<STACK_OF(X509_EXTENSION)> extensions(sk_X509_EXTENSION_new_null());
    X509V3_CTX context;
    X509V3_set_ctx(&context, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(CCertSubjectAltName().addToExtensions(extensions.get(), &context));
    EXPECT_EQ(sk_X509_EXTENSION_num(extensions.get()), 0);
    EXPECT_TRUE(names.addToExtensions(extensions.get(), &context));
    EXPECT_TRUE(points.addToExtensions(extensions.get(), &context));
    ASSERT_EQ(sk_X509_EXTENSION_num(extensions.get()), 2);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(sk_X509_EXTENSION_value(extensions.get(), 0))),
              NID_subject_alt_name);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(sk_X509_EXTENSION_value(extensions.get(), 1))),
              NID_crl_distribution_points);

    CCertSubjectAltName bad;
    bad.addIpAddress(L"not-an-address");
    EXPECT_FALSE(bad.addToExtensions(extensions.get(), &context));
    EXPECT_EQ(sk_X509_EXTENSION_num(extensions.get()), 2);
}

// A certificate made by the openssl command is described as openssl itself
// prints it.
TEST_F(CertSubjectTest, DescribesACertificateAsOpensslPrintsIt)
{
    logtest::TempDir dir;
    const auto certPath = dir.path() / "cert.pem";
    const auto keyPath = dir.path() / "key.pem";
    const auto made = certtest::run(
        "openssl req -utf8 -x509 -newkey rsa:2048 -nodes -keyout '" + keyPath.string() + "' -out '" +
        certPath.string() +
        "' -days 397 -subj '/CN=files.example.com/O=Örg Ltd/OU=Unit/ST=State/L=City/C=US/emailAddress=a@b.example'"
        " -addext 'subjectAltName=DNS:files.example.com,email:x@y.example,IP:10.0.0.1,IP:2001:db8::1,"
        "DNS:www.example.com'"
        " -addext 'keyUsage=critical,digitalSignature,keyEncipherment,keyAgreement'"
        " -addext 'extendedKeyUsage=serverAuth,clientAuth,codeSigning'"
        " -addext 'crlDistributionPoints=URI:http://crl.example/a.crl'");
    ASSERT_EQ(made.status, 0) << made.output;
    const auto printed = certtest::run("openssl x509 -in '" + certPath.string() +
                                       "' -noout -serial -fingerprint -sha1 -startdate -enddate -dateopt iso_8601"
                                       " -subject -issuer -nameopt RFC2253,-esc_msb");
    ASSERT_EQ(printed.status, 0) << printed.output;

    const auto cert = certtest::readCertificate(certPath);
    ASSERT_NE(cert, nullptr);
    CCertificate description;
    ASSERT_TRUE(description.setFromX509(cert.get()));

    EXPECT_EQ(description.serial.toString(), certtest::valueOf(printed.output, "serial"));
    std::string fingerprint = certtest::valueOf(printed.output, "sha1 Fingerprint");
    std::erase(fingerprint, ':');
    EXPECT_EQ(convert::WideToUtf8(description.thumbprint), fingerprint);
    EXPECT_EQ(description.keyType, EVP_PKEY_RSA);
    EXPECT_EQ(description.keyBits, 2048);
    EXPECT_EQ(description.validDays, 397);

    std::tm start{};
    ASSERT_NE(::strptime(certtest::valueOf(printed.output, "notBefore").c_str(), "%Y-%m-%d %H:%M:%SZ", &start),
              nullptr);
    EXPECT_EQ(description.notBefore, static_cast<std::int64_t>(::timegm(&start)));

    for (const auto& [key, name] : {std::pair{"subject", &description.subject}, {"issuer", &description.issuer}}) {
        auto fields = rfc2253Fields(certtest::valueOf(printed.output, key));
        EXPECT_EQ(name->getCommonNameUtf8(), fields["CN"]) << key;
        EXPECT_EQ(name->getOrganizationUtf8(), fields["O"]) << key;
        EXPECT_EQ(name->getOrganizationalUnitUtf8(), fields["OU"]) << key;
        EXPECT_EQ(name->getStateUtf8(), fields["ST"]) << key;
        EXPECT_EQ(name->getLocalityUtf8(), fields["L"]) << key;
        EXPECT_EQ(name->getCountryUtf8(), fields["C"]) << key;
        EXPECT_EQ(name->getEmailUtf8(), fields["emailAddress"]) << key;
    }
    EXPECT_EQ(description.subject.toString(),
              L"CN=files.example.com, O=Örg Ltd, OU=Unit, S=State, L=City, E=a@b.example, C=US");

    EXPECT_EQ(description.keyUsage, CERT_KU_DIGITAL_SIGNATURE | CERT_KU_KEY_ENCIPHERMENT | CERT_KU_KEY_AGREEMENT);
    EXPECT_EQ(description.extKeyUsage, CERT_EKU_SERVER_AUTH | CERT_EKU_CLIENT_AUTH | CERT_EKU_CODE_SIGNING);
    EXPECT_EQ(description.subjectAltNames.toString(),
              L"DNS: files.example.com,DNS: www.example.com,Email: x@y.example,IP: 10.0.0.1,IP: 2001:db8::1");
    ASSERT_EQ(description.crlDistPoints.uris.size(), 1u);
    EXPECT_NE(description.crlDistPoints.uris[0].find(L"URI:http://crl.example/a.crl"), std::wstring::npos);

    // Reading into a description that held another subject keeps the fields
    // the certificate lacks.
    CCertificate reused;
    reused.subject.givenName = L"Kept";
    reused.subject.commonName = L"replaced";
    reused.setFromX509(cert.get());
    EXPECT_EQ(reused.subject.givenName, L"Kept");
    EXPECT_EQ(reused.subject.commonName, L"files.example.com");
}

TEST_F(CertSubjectTest, NamesAndPointsRequestedInARequest)
{
    logtest::TempDir dir;
    const auto withExt = dir.path() / "with.csr";
    const auto without = dir.path() / "without.csr";
    const auto key = dir.path() / "key.pem";
    const auto made = certtest::run(
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + key.string() +
        "' -out '" + withExt.string() +
        "' -subj '/CN=req.example' -addext 'subjectAltName=IP:192.168.1.2,DNS:req.example,email:r@req.example'"
        " -addext 'crlDistributionPoints=URI:http://crl.example/one.crl,URI:http://crl.example/two.crl'"
        " && openssl req -new -key '" +
        key.string() + "' -out '" + without.string() + "' -subj '/CN=plain.example'");
    ASSERT_EQ(made.status, 0) << made.output;

    const auto request = certtest::readRequest(withExt);
    ASSERT_NE(request, nullptr);
    CCertSubjectAltName names;
    names.addDnsName(L"stale.example");
    ASSERT_TRUE(names.setSubjectAltNameFromX509REQ(request.get()));
    EXPECT_EQ(names.toString(), L"DNS: req.example,Email: r@req.example,IP: 192.168.1.2");
    CCertCrlDistPoint points;
    ASSERT_TRUE(points.setUriFromX509REQ(request.get()));
    EXPECT_EQ(points.uris, (std::vector<std::wstring>{L"http://crl.example/one.crl", L"http://crl.example/two.crl"}));

    logtest::LogCapture log(L"ssl");
    const auto plain = certtest::readRequest(without);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(names.setSubjectAltNameFromX509REQ(plain.get()));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(log.count(L"ERROR Unable to set subject alternate name object: Unable to retrieve certificate "
                        L"extensions"),
              1u);
    EXPECT_FALSE(points.setUriFromX509REQ(plain.get()));
    EXPECT_TRUE(points.uris.empty());
    EXPECT_EQ(log.count(L"ERROR Unable to set CRL distribution point object: Unable to retrieve certificate "
                        L"extensions"),
              1u);
}
