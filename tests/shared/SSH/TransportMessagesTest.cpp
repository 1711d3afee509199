#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/TransportMessages.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using MessageBytes = CSshPayload::Bytes;

SshPayloadPtr payloadOf(MessageBytes bytes)
{
    return std::make_shared<CSshPayload>(std::move(bytes));
}

// A message number followed by fields written with the CBuffer encoders.
struct MessageBuilder {
    MessageBytes bytes;
    explicit MessageBuilder(std::uint8_t number) { bytes.push_back(number); }
    MessageBuilder& byte(std::uint8_t v) { CBuffer::putByte(bytes, v); return *this; }
    MessageBuilder& uint32(std::uint32_t v) { CBuffer::putUint32(bytes, v); return *this; }
    MessageBuilder& string(const std::string& v) { CBuffer::putString(bytes, v); return *this; }
    SshPayloadPtr payload() const { return payloadOf(bytes); }
};

struct ParseCase {
    const char* label;
    std::function<bool(const SshPayloadPtr&)> parse;
    MessageBytes bytes;
    bool parses;
    int level; // 0: no line expected
    std::wstring line;
};

bool parseDisconnect(const SshPayloadPtr& p) { return CDisconnectMsg().setPayload(p); }
bool parseDebug(const SshPayloadPtr& p) { return CDebugMsg().setPayload(p); }
bool parseServiceRequest(const SshPayloadPtr& p) { return CServiceRequestMsg().setPayload(p); }
bool parseServiceAccept(const SshPayloadPtr& p) { return CServiceAcceptMsg().setPayload(p); }
bool parseBanner(const SshPayloadPtr& p) { return CUserAuthBannerMsg().setPayload(p); }
bool parseInfoResponse(const SshPayloadPtr& p) { return CUserAuthInfoResponseMsg(3).setPayload(p); }

constexpr int kParseLogDebug = log4cxx::Level::DEBUG_INT;
constexpr int kParseLogError = log4cxx::Level::ERROR_INT;

TEST(TransportMessages, ParseFailuresNameTheField)
{
    const std::vector<ParseCase> cases = {
        {"empty", parseDisconnect, {}, false, 0, L""},
        {"other number", parseDisconnect, MessageBuilder(2).uint32(3).string("x").bytes, false, 0, L""},
        {"disconnect without code", parseDisconnect, {1, 0, 0}, false, kParseLogDebug,
         L"Disconnect message out_of_range : Reason Code"},
        {"disconnect without description", parseDisconnect, MessageBuilder(1).uint32(11).bytes, false, kParseLogDebug,
         L"Disconnect message out_of_range : Reason Description"},
        {"disconnect without language tag", parseDisconnect, MessageBuilder(1).uint32(11).string("bye").bytes,
         true, 0, L""},
        {"debug empty after number", parseDebug, {4}, false, kParseLogError, L"CDebugMsg out_of_range : Always Display"},
        {"debug without message", parseDebug, {4, 1}, false, kParseLogError, L"CDebugMsg out_of_range : Message"},
        {"debug without language", parseDebug, MessageBuilder(4).byte(0).string("m").bytes, false, kParseLogError,
         L"CDebugMsg out_of_range : Language tag"},
        {"service request of one byte", parseServiceRequest, {5}, false, kParseLogError,
         L"CServiceRequestMsg out_of_range : Service Request"},
        {"service accept truncated", parseServiceAccept, {6, 0, 0, 0, 9, 'a'}, false, kParseLogError,
         L"CServiceAcceptMsg out_of_range : Service Request"},
        {"banner without tag", parseBanner, MessageBuilder(53).string("hi").bytes, false, kParseLogError,
         L"CUserAuthBannerMsg out_of_range : Language Tag"},
        {"info response without count", parseInfoResponse, {61, 0}, false, kParseLogError,
         L"CUserAuthInfoResponseMsg out_of_range : Response count"},
        {"info response over the maximum", parseInfoResponse, MessageBuilder(61).uint32(4).bytes, false, kParseLogError,
         L"CUserAuthInfoResponseMsg out_of_range : Too many responses"},
        {"info response missing one", parseInfoResponse, MessageBuilder(61).uint32(2).string("a").bytes, false,
         kParseLogError, L"CUserAuthInfoResponseMsg out_of_range : Response"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"ssh", log4cxx::Level::getTrace());
        EXPECT_EQ(c.parse(payloadOf(c.bytes)), c.parses);
        if (c.level == 0) {
            EXPECT_EQ(log.size(), 0u);
        } else {
            // The string readers may log their own line first; ours is the last.
            ASSERT_FALSE(log.lines().empty());
            EXPECT_EQ(log.lines().back().level, c.level);
            EXPECT_EQ(log.lines().back().text, c.line);
        }
    }
}

TEST(TransportMessages, BuiltDisconnectReadsBackWithAnEmptyLanguageTag)
{
    CDisconnectMsg sent(ssh::kDisconnectKeyExchangeFailed, L"Kex reply failure \u00e9");
    const SshPayloadPtr payload = sent.getPayload();
    const MessageBytes& bytes = payload->bytes();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(MessageBytes(bytes.end() - 4, bytes.end()), (MessageBytes{0, 0, 0, 0}));

    CDisconnectMsg read;
    ASSERT_TRUE(read.setPayload(payload));
    EXPECT_EQ(read.reasonCode(), ssh::kDisconnectKeyExchangeFailed);
    EXPECT_EQ(read.description(), L"Kex reply failure \u00e9");
}

TEST(TransportMessages, DebugAlwaysDisplayIsAnyNonZeroByte)
{
    CDebugMsg message;
    ASSERT_TRUE(message.setPayload(MessageBuilder(4).byte(2).string("hello").string("").payload()));
    EXPECT_TRUE(message.alwaysDisplay());
    EXPECT_EQ(message.message(), L"hello");

    CDebugMsg built(true);
    built.setMessage(L"note");
    const MessageBytes expected = MessageBuilder(4).byte(1).string("note").string("").bytes;
    EXPECT_EQ(built.getPayload()->bytes(), expected);
}

TEST(TransportMessages, ServiceAndBannerRoundTrip)
{
    CServiceRequestMsg request;
    ASSERT_TRUE(request.setPayload(CServiceRequestMsg("ssh-userauth").getPayload()));
    EXPECT_EQ(request.serviceName(), "ssh-userauth");

    CUserAuthBannerMsg banner;
    ASSERT_TRUE(banner.setPayload(CUserAuthBannerMsg(L"Welcome \u00fc", "en-US").getPayload()));
    EXPECT_EQ(banner.message(), L"Welcome \u00fc");
    EXPECT_EQ(banner.languageTag(), "en-US");
}

TEST(TransportMessages, InfoResponseKeepsWhatWasRead)
{
    logtest::LogCapture quiet(L"ssh");
    CUserAuthInfoResponseMsg tooMany(3);
    EXPECT_FALSE(tooMany.setPayload(MessageBuilder(61).uint32(4).string("a").payload()));
    EXPECT_TRUE(tooMany.responses().empty());

    CUserAuthInfoResponseMsg short1(3);
    EXPECT_FALSE(short1.setPayload(MessageBuilder(61).uint32(2).string("123456").payload()));
    EXPECT_EQ(short1.responses(), std::vector<std::string>{"123456"});

    CUserAuthInfoResponseMsg none(3);
    EXPECT_TRUE(none.setPayload(MessageBuilder(61).uint32(0).payload()));
    EXPECT_TRUE(none.responses().empty());

    CUserAuthInfoResponseMsg trailing(3);
    EXPECT_TRUE(trailing.setPayload(MessageBuilder(61).uint32(1).string("x").byte(9).payload()));
    EXPECT_EQ(trailing.responses(), std::vector<std::string>{"x"});
}

} // namespace
