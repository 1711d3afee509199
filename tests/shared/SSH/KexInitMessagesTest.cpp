#include "shared/SSH/KexInitMessages.h"
#include "shared/SSH/SshMessageNumbers.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/obj_mac.h>

#include <vector>

namespace {

using InitBytes = CBuffer::Bytes;

SshPayloadPtr initMessage(InitBytes bytes)
{
    return std::make_shared<CSshPayload>(std::move(bytes));
}

InitBytes withUint32s(std::uint8_t number, std::initializer_list<std::uint32_t> values)
{
    InitBytes bytes{number};
    for (const std::uint32_t v : values)
        CBuffer::putUint32(bytes, v);
    return bytes;
}

class KexInitMessages : public ciphertest::ProvidersSuite {
protected:
    logtest::LogCapture log{L"ssh"};
};

TEST_F(KexInitMessages, GroupRequestsKeepWhatArrivedAndNameWhatIsMissing)
{
    struct Case {
        const char* label;
        InitBytes bytes;
        bool parsed;
        std::int32_t n, min, max;
        bool oldForm;
        std::wstring line;
    };
    InitBytes oldShort{ssh::kMsgKexDhInit, 0, 0, 8};
    const std::vector<Case> cases = {
        {"full request", withUint32s(34, {2048, 3072, 8192}), true, 3072, 2048, 8192, false, L""},
        {"max missing", withUint32s(34, {2048, 3072}), false, 3072, 2048, 8192, false,
         L"ERROR CKexDHRequest out_of_range : MAX"},
        {"old form", withUint32s(30, {4096}), true, 4096, 0, 0, true, L""},
        {"old form cut short", oldShort, false, 1024, 1024, 8192, true, L"ERROR CKexDHRequest out_of_range : N"},
        {"another message", withUint32s(32, {1}), false, 1024, 1024, 8192, false,
         L"ERROR Message type KexDHRequest expected but received type 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        CKexDHRequest request;
        EXPECT_EQ(request.setPayload(initMessage(c.bytes)), c.parsed);
        EXPECT_EQ(request.n, c.n);
        EXPECT_EQ(request.min, c.min);
        EXPECT_EQ(request.max, c.max);
        EXPECT_EQ(request.oldForm, c.oldForm);
        if (!c.line.empty()) {
            EXPECT_EQ(log.count(c.line), 1u);
        }
    }
}

TEST_F(KexInitMessages, DiffieHellmanInitRecordsWhichMessageCarriedE)
{
    openssl_unique_ptr<BIGNUM> value(BN_new());
    BN_set_word(value.get(), 0xC0FFEE);
    for (const std::uint8_t number : {ssh::kMsgKexDhInit, ssh::kMsgKexDhGexInit}) {
        InitBytes bytes{number};
        CBuffer::putMpint(bytes, value.get());
        CKexDHInit init;
        ASSERT_TRUE(init.setPayload(initMessage(bytes)));
        EXPECT_EQ(BN_cmp(init.e(), value.get()), 0);
        EXPECT_EQ(init.isGroupExchange(), number == ssh::kMsgKexDhGexInit);
    }
    CKexDHInit truncated;
    EXPECT_FALSE(truncated.setPayload(initMessage({ssh::kMsgKexDhGexInit, 0, 0, 0, 9, 1})));
    EXPECT_EQ(log.count(L"ERROR CKexDHInit out_of_range : E"), 1u);
}

TEST_F(KexInitMessages, AnEcdhPointMustLieOnTheCurve)
{
    const openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    const openssl_unique_ptr<EC_POINT> generator(EC_POINT_dup(EC_GROUP_get0_generator(group.get()), group.get()));
    InitBytes good{ssh::kMsgKexDhInit};
    ASSERT_NE(CBuffer::putEcpoint(good, group.get(), generator.get()), CBuffer::kFailed);
    CKexECDHInit onCurve(NID_X9_62_prime256v1);
    ASSERT_TRUE(onCurve.setPayload(initMessage(good)));
    EXPECT_EQ(EC_POINT_cmp(group.get(), onCurve.point(), generator.get(), nullptr), 0);

    InitBytes offCurve = good;
    offCurve.back() ^= 0x01; // y no longer matches x
    InitBytes empty{ssh::kMsgKexDhInit, 0, 0, 0, 0};
    for (const InitBytes& bad : {offCurve, empty}) {
        log.clear();
        CKexECDHInit init(NID_X9_62_prime256v1);
        EXPECT_FALSE(init.setPayload(initMessage(bad)));
        EXPECT_EQ(log.count(L"ERROR CKexECDHInit out_of_range : E"), 1u);
    }
}

TEST_F(KexInitMessages, CurveKeysMustHaveTheirExactSize)
{
    for (const std::size_t size : {std::size_t{31}, std::size_t{33}}) {
        log.clear();
        InitBytes bytes{ssh::kMsgKexDhInit};
        CBuffer::putStringBuffer(bytes, InitBytes(size, 9));
        CKexEDInit init(NID_X25519);
        EXPECT_FALSE(init.setPayload(initMessage(bytes)));
        EXPECT_EQ(log.count(L"ERROR Key size mismatch; expected: 32; received: " + std::to_wstring(size)), 1u);
    }
    InitBytes good{ssh::kMsgKexDhInit};
    CBuffer::putStringBuffer(good, InitBytes(56, 9));
    CKexEDInit x448(NID_X448);
    EXPECT_TRUE(x448.setPayload(initMessage(good)));
    EXPECT_NE(x448.publicKey(), nullptr);

    CKexEDInit unknown(NID_X9_62_prime256v1);
    EXPECT_FALSE(unknown.setPayload(initMessage(good)));
    EXPECT_TRUE(log.anyStartsWith(L"ERROR Unable to identify ED keysize for type "));
}

} // namespace
