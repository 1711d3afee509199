#include "shared/SSH/SshPayload.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/TransportMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using PayloadBytes = CSshPayload::Bytes;

TEST(SshPayload, TakesItsNumberFromTheFirstReceivedByte)
{
    EXPECT_EQ(CSshPayload(PayloadBytes{}).getType(), 0);
    EXPECT_EQ(CSshPayload(PayloadBytes{20, 1, 2}).getType(), 20);
    const PayloadBytes packet{9, 9, 94, 7, 7};
    const CSshPayload slice(packet.begin() + 2, packet.end());
    EXPECT_EQ(slice.getType(), 94);
    EXPECT_EQ(slice.bytes(), (PayloadBytes{94, 7, 7}));
    EXPECT_EQ(CSshPayload(packet.begin(), packet.begin()).getType(), 0);
}

TEST(SshPayload, KeepsOnlyTheLowByteOfAMessageNumber)
{
    const CSshPayload payload(0x15E); // 0x5E = 94
    EXPECT_EQ(payload.getType(), 94);
    EXPECT_TRUE(payload.empty());
}

TEST(SshPayload, SetDataRefusesNothingAndKeepsTheNumber)
{
    CSshPayload payload(PayloadBytes{21});
    EXPECT_FALSE(payload.setData({}));
    EXPECT_EQ(payload.getType(), 21);
    EXPECT_EQ(payload.bytes(), PayloadBytes{21});
    EXPECT_TRUE(payload.setData({5, 0, 0, 0, 0}));
    EXPECT_EQ(payload.getType(), 5);
    EXPECT_EQ(payload.size(), 5u);
}

TEST(SshPayload, AFilledMessageStartsWithItsNumber)
{
    CServiceAcceptMsg accept("ssh-userauth");
    const SshPayloadPtr payload = accept.getPayload();
    ASSERT_FALSE(payload->empty());
    EXPECT_EQ(payload->bytes().front(), ssh::kMsgServiceAccept);
    EXPECT_EQ(payload->getType(), payload->bytes().front());
}

TEST(SshPayload, AppendsAfterWhatTheTargetHolds)
{
    const CSshPayload payload(PayloadBytes{2, 0, 0, 0, 0});
    PayloadBytes target{0xAA};
    EXPECT_TRUE(payload.appendTo(target));
    EXPECT_EQ(target, (PayloadBytes{0xAA, 2, 0, 0, 0, 0}));
}

TEST(SshPayload, CopiesKeepBothAndMovesEmptyTheSource)
{
    CSshPayload source(PayloadBytes{94, 1, 2, 3});
    const CSshPayload copy(source);
    EXPECT_EQ(copy.bytes(), source.bytes());
    EXPECT_EQ(copy.getType(), 94);

    CSshPayload moved(std::move(source));
    EXPECT_EQ(moved.bytes(), (PayloadBytes{94, 1, 2, 3}));
    EXPECT_EQ(moved.getType(), 94);
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is what is tested

    CSshPayload assigned(1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getType(), 94);
    EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move)
}

} // namespace
