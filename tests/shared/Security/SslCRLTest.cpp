#include "shared/Security/SslCRL.h"

#include "shared/Security/BigNum.h"
#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

namespace {

class SslCRLTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

TEST_F(SslCRLTest, ReasonNamesMapBothWaysAndOnlyExactly)
{
    const std::pair<SSL_CRL_REASON, const wchar_t*> table[] = {
        {SSL_CRL_REASON::Unspecified, L"unspecified"},
        {SSL_CRL_REASON::KeyCompromise, L"keyCompromise"},
        {SSL_CRL_REASON::CACompromise, L"CACompromise"},
        {SSL_CRL_REASON::AffiliationChanged, L"affiliationChanged"},
        {SSL_CRL_REASON::Superseded, L"superseded"},
        {SSL_CRL_REASON::CessationOfOperation, L"cessationOfOperation"},
        {SSL_CRL_REASON::CertificateHold, L"certificateHold"},
    };
    int code = 0;
    for (const auto& [reason, name] : table) {
        EXPECT_EQ(static_cast<int>(reason), code++);
        EXPECT_EQ(getRevocationReasonName(reason), name);
        EXPECT_EQ(getRevocationReasonFromName(name), reason);
    }
    EXPECT_EQ(getRevocationReasonName(static_cast<SSL_CRL_REASON>(7)), L"");
    EXPECT_EQ(getRevocationReasonName(static_cast<SSL_CRL_REASON>(-1)), L"");
    EXPECT_EQ(getRevocationReasonFromName(L"KeyCompromise"), SSL_CRL_REASON::Unspecified);
    EXPECT_EQ(getRevocationReasonFromName(L"cacompromise"), SSL_CRL_REASON::Unspecified);
    EXPECT_EQ(getRevocationReasonFromName(L""), SSL_CRL_REASON::Unspecified);
}

TEST_F(SslCRLTest, ReasonValueIsTheEnumeratedCode)
{
    openssl_unique_ptr<ASN1_ENUMERATED> value = getRevocationReason(SSL_CRL_REASON::Superseded);
    ASSERT_TRUE(value);
    EXPECT_EQ(ASN1_ENUMERATED_get(value.get()), 4);
}

TEST_F(SslCRLTest, RevokedEntryCarriesSerialDateAndReason)
{
    CBigNum serial;
    ASSERT_TRUE(serial.fromHexString(std::string("01F4A9")));
    const std::int64_t when = 1700000000; // 2023-11-14 22:13:20 UTC
    openssl_unique_ptr<X509_REVOKED> entry = CSslCRL::makeRevoked(serial, SSL_CRL_REASON::KeyCompromise, when);
    ASSERT_TRUE(entry);

    openssl_unique_ptr<BIGNUM> entrySerial(ASN1_INTEGER_to_BN(X509_REVOKED_get0_serialNumber(entry.get()), nullptr));
    EXPECT_EQ(BN_cmp(entrySerial.get(), serial.get()), 0);

    openssl_unique_ptr<ASN1_TIME> expected(ASN1_TIME_set(nullptr, static_cast<time_t>(when)));
    EXPECT_EQ(ASN1_TIME_compare(X509_REVOKED_get0_revocationDate(entry.get()), expected.get()), 0);
    EXPECT_EQ(ASN1_STRING_type(X509_REVOKED_get0_revocationDate(entry.get())), V_ASN1_UTCTIME);

    int critical = -1;
    openssl_unique_ptr<ASN1_ENUMERATED> reason(
        static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(entry.get(), NID_crl_reason, &critical, nullptr)));
    ASSERT_TRUE(reason);
    EXPECT_EQ(ASN1_ENUMERATED_get(reason.get()), 1);
    EXPECT_EQ(critical, 0);
}

TEST_F(SslCRLTest, TimesOutsideUtcTimeAndMissingSerialsAreRefused)
{
    CBigNum serial;
    ASSERT_TRUE(serial.setWord(42));
    struct Case {
        const char* label;
        std::int64_t when;
        bool made;
    };
    const Case cases[] = {
        {"last second of 2049", 2524607999, true},
        {"first second of 2050", 2524608000, false},
        {"year 2100", 4102444800, false},
        {"before 1950", -631152001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"ssl");
        openssl_unique_ptr<X509_REVOKED> entry = CSslCRL::makeRevoked(serial, SSL_CRL_REASON::Unspecified, c.when);
        EXPECT_EQ(static_cast<bool>(entry), c.made);
        EXPECT_EQ(log.count(L"ERROR makeRevoked: Unable to parse date into an ASN1_UTCTIME"), c.made ? 0U : 1U);
    }

    CBigNum empty;
    openssl_unique_ptr<BIGNUM> taken(empty.release()); // leaves it without a number
    logtest::LogCapture log(L"ssl");
    EXPECT_FALSE(CSslCRL::makeRevoked(empty, SSL_CRL_REASON::Unspecified, 1700000000));
    EXPECT_EQ(log.count(L"ERROR makeRevoked: Unable to set the serial number"), 1U);
}

} // namespace
