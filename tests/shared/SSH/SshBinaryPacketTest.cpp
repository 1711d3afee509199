#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshPacketReader.h"
#include "shared/SSH/SshPacketWriter.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using WireBytes = CBuffer::Bytes;

WireBytes sequenceOf(std::size_t size, std::uint8_t start)
{
    WireBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + 31 * i);
    return bytes;
}

// Both ends of one direction, keyed alike: what the writer sends, the
// reader reads.
struct KeyedDirection {
    CSshCrypto sender;
    CSshCrypto receiver;
};

bool keyDirection(KeyedDirection& direction, const std::wstring& cipherName, const std::wstring& macName)
{
    CCipherDef def;
    if (!CCipher::getDefinition(cipherName, def))
        return false;
    const WireBytes key = sequenceOf(def.keyLength, 0x10);
    const WireBytes iv = sequenceOf(std::max(def.ivLength, def.blockSize), 0x80);
    auto encryptor = CCipher::create(cipherName);
    auto decryptor = CCipher::create(cipherName);
    auto sendMac = CMac::create(macName);
    auto receiveMac = CMac::create(macName);
    if (!encryptor || !decryptor || !sendMac || !receiveMac)
        return false;
    const WireBytes macKey = sequenceOf(sendMac->keyLength(), 0x33);
    if (!encryptor->init(key, iv, CCipher::kEncrypt) || !decryptor->init(key, iv, CCipher::kDecrypt) ||
        !sendMac->setKey(macKey) || !receiveMac->setKey(macKey))
        return false;
    direction.sender.install(encryptor, sendMac);
    direction.receiver.install(decryptor, receiveMac);
    return true;
}

class SshBinaryPackets : public ciphertest::ProvidersSuite {
protected:
    SshBinaryPackets()
        : writer([this](const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
              ++sends;
              wire.insert(wire.end(), a, a + an);
              wire.insert(wire.end(), b, b + bn);
              return sendSucceeds;
          })
    {
    }

    bool send(CSshCrypto& crypto, const WireBytes& payloadBytes)
    {
        CSshPacket packet(std::make_shared<CSshPayload>(payloadBytes));
        const bool sent = writer.sendPacket(L"SSH2_MSG_IGNORE", crypto, packet);
        ++crypto.sequence;
        return sent;
    }

    // Feeds the wire to the reader in chunks and collects the payloads.
    std::vector<WireBytes> receiveAll(CSshCrypto& crypto, std::size_t chunk, SshStatus& last)
    {
        std::vector<WireBytes> payloads;
        last = SshStatus::Incomplete;
        for (std::size_t at = 0; at < wire.size() && last != SshStatus::Failed; at += chunk) {
            reader.append(wire.data() + at, std::min(chunk, wire.size() - at));
            for (;;) {
                CSshPacket packet;
                last = reader.read(crypto, packet);
                if (last != SshStatus::Complete)
                    break;
                payloads.push_back(packet.payload()->bytes());
                ++crypto.sequence;
            }
        }
        return payloads;
    }

    WireBytes wire;
    int sends = 0;
    bool sendSucceeds = true;
    CSshPacketWriter writer;
    CSSHPacketReader reader;
    logtest::LogCapture quiet{L"ssh"};
};

TEST_F(SshBinaryPackets, FramingPadsToWholeBlocksOfAtLeastSixteenBytes)
{
    struct Case {
        std::size_t payload;
        std::uint16_t block;
        std::uint32_t aad;
        std::uint32_t packetLength;
        std::uint8_t padding;
    };
    const std::vector<Case> cases = {
        {1, 8, 0, 12, 10}, {7, 16, 0, 12, 4}, {8, 16, 0, 28, 19}, {7, 16, 4, 16, 8}, {100, 8, 0, 108, 7},
        {300, 16, 4, 320, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.payload << " bytes, block " << c.block << ", aad " << c.aad);
        CSshPacket packet(std::make_shared<CSshPayload>(sequenceOf(c.payload, 2)));
        packet.blockSize = c.block;
        const WireBytes framed = packet.build(c.aad);
        EXPECT_EQ(packet.packetLength, c.packetLength);
        EXPECT_EQ(packet.paddingLength, c.padding);
        ASSERT_EQ(framed.size(), c.packetLength + 4u);
        EXPECT_EQ((framed.size() - c.aad) % c.block, 0u);
        EXPECT_GE(framed.size() - c.aad, 16u);
        EXPECT_GE(packet.paddingLength, 4u);
        EXPECT_EQ(WireBytes(framed.begin() + 5, framed.begin() + 5 + static_cast<std::ptrdiff_t>(c.payload)),
                  sequenceOf(c.payload, 2));
    }
}

TEST_F(SshBinaryPackets, EveryCipherAndMacRoundTripsInAnyChunking)
{
    const std::vector<std::wstring> classicCiphers = {
        L"none",       L"des",        L"3des-cbc",   L"blowfish-cbc", L"cast128-cbc", L"arcfour",   L"arcfour128",
        L"arcfour256", L"aes128-cbc", L"aes192-cbc", L"aes256-cbc",   L"aes128-ctr",  L"aes192-ctr", L"aes256-ctr"};
    const std::vector<std::wstring> macs = {L"none",          L"hmac-sha1",        L"hmac-sha1-96",
                                            L"hmac-sha2-256", L"hmac-sha2-256-96", L"hmac-sha2-512",
                                            L"hmac-sha2-512-96", L"hmac-md5",      L"hmac-md5-96",
                                            L"hmac-ripemd160", L"hmac-ripemd160@openssh.com"};
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (const auto& cipher : classicCiphers)
        for (const auto& mac : macs)
            pairs.emplace_back(cipher, mac);
    for (const wchar_t* aead : {L"aes128-gcm@openssh.com", L"AEAD_AES_128_GCM", L"aes256-gcm@openssh.com",
                                L"AEAD_AES_256_GCM", L"chacha20-poly1305@openssh.com"})
        pairs.emplace_back(aead, aead);

    const std::vector<WireBytes> payloads = {{ssh::kMsgIgnore}, sequenceOf(1, 20), sequenceOf(37, 94),
                                             sequenceOf(5000, 94)};
    for (const auto& [cipherName, macName] : pairs) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
            SCOPED_TRACE(convert::WideToUtf8(cipherName + L" " + macName) + " chunk " + std::to_string(chunk));
            wire.clear();
            reader.reset();
            KeyedDirection direction;
            ASSERT_TRUE(keyDirection(direction, cipherName, macName));
            direction.sender.sequence = direction.receiver.sequence = 0xFFFFFFFE; // wraps on the way
            for (const WireBytes& payload : payloads)
                ASSERT_TRUE(send(direction.sender, payload));
            SshStatus last = SshStatus::Incomplete;
            EXPECT_EQ(receiveAll(direction.receiver, chunk, last), payloads);
            EXPECT_EQ(last, SshStatus::Incomplete);
            EXPECT_TRUE(reader.input().empty());
            EXPECT_TRUE(reader.output().empty());
        }
    }
}

TEST_F(SshBinaryPackets, SamePayloadNeverGivesTheSameWireBytes)
{
    KeyedDirection direction;
    ASSERT_TRUE(keyDirection(direction, L"none", L"none"));
    ASSERT_TRUE(send(direction.sender, sequenceOf(40, 1)));
    const WireBytes first = wire;
    wire.clear();
    ASSERT_TRUE(send(direction.sender, sequenceOf(40, 1)));
    EXPECT_EQ(first.size(), wire.size());
    EXPECT_NE(first, wire) << "the padding is random";
    EXPECT_EQ(sends, 2);
}

TEST_F(SshBinaryPackets, TamperedMacsAndTagsFailAsMacErrors)
{
    struct Case {
        std::wstring cipher;
        std::wstring mac;
        std::size_t flipAt; // counted from the end of the wire
    };
    const std::vector<Case> cases = {
        {L"aes128-ctr", L"hmac-sha2-256", 1},
        {L"aes256-ctr", L"hmac-sha1-96", 12},
        {L"aes256-gcm@openssh.com", L"aes256-gcm@openssh.com", 1},
        {L"chacha20-poly1305@openssh.com", L"chacha20-poly1305@openssh.com", 16},
        {L"aes128-ctr", L"hmac-sha2-256", 40}, // the ciphertext itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.cipher + L" " + c.mac) + " byte " + std::to_string(c.flipAt));
        wire.clear();
        reader.reset();
        KeyedDirection direction;
        ASSERT_TRUE(keyDirection(direction, c.cipher, c.mac));
        ASSERT_TRUE(send(direction.sender, sequenceOf(60, 94)));
        wire[wire.size() - c.flipAt] ^= 0x01;
        SshStatus last = SshStatus::Incomplete;
        EXPECT_TRUE(receiveAll(direction.receiver, wire.size(), last).empty());
        EXPECT_EQ(last, SshStatus::Failed);
        EXPECT_EQ(reader.failureReason(), ssh::kDisconnectMacError);
    }
}

TEST_F(SshBinaryPackets, CbcFaultsAreAnsweredOnlyAtThePacketLimit)
{
    for (const bool badLength : {false, true}) {
        SCOPED_TRACE(badLength ? "bad length" : "bad MAC");
        wire.clear();
        reader.reset();
        KeyedDirection direction;
        ASSERT_TRUE(keyDirection(direction, L"aes128-cbc", L"hmac-sha2-256"));
        ASSERT_TRUE(send(direction.sender, sequenceOf(60, 94)));
        wire[badLength ? 0 : wire.size() - 1] ^= 0x01;
        reader.append(wire.data(), wire.size());
        CSshPacket packet;
        EXPECT_EQ(reader.read(direction.receiver, packet), SshStatus::Incomplete);
        // Junk keeps being swallowed until a full packet's worth arrived.
        const WireBytes junk(4096, 0x5A);
        std::size_t fed = wire.size();
        SshStatus status = SshStatus::Incomplete;
        while (status == SshStatus::Incomplete && fed < 2 * kSshMaxPacketSize) {
            reader.append(junk.data(), junk.size());
            fed += junk.size();
            status = reader.read(direction.receiver, packet);
        }
        EXPECT_EQ(status, SshStatus::Failed);
        EXPECT_GE(fed, kSshMaxPacketSize);
        EXPECT_LT(fed, kSshMaxPacketSize + junk.size() + wire.size());
        EXPECT_EQ(reader.failureReason(), ssh::kDisconnectMacError);
    }
}

// A packet in the clear (cipher "none") with the given header values and
// enough bytes after the header to fill it.
WireBytes clearPacket(std::uint32_t packetLength, std::uint8_t padding)
{
    WireBytes bytes;
    CBuffer::putUint32(bytes, packetLength);
    bytes.push_back(padding);
    bytes.push_back(ssh::kMsgIgnore);
    bytes.resize(std::uint64_t{packetLength} + 4, 0);
    return bytes;
}

TEST_F(SshBinaryPackets, LengthsAndPaddingAreCheckedInTheClear)
{
    struct Case {
        const char* label;
        std::uint32_t packetLength;
        std::uint8_t padding;
        SshStatus result;
        std::wstring line;
    };
    const std::vector<Case> cases = {
        {"largest packet", kSshMaxPacketSize - 4, 11, SshStatus::Complete, L""},
        {"one byte over the limit", kSshMaxPacketSize - 3, 11, SshStatus::Failed,
         L"ERROR Packet decryption failure - packet length 262145 is larger than supported maximum 262144"},
        {"padding as long as the packet", 12, 12, SshStatus::Failed,
         L"ERROR Packet decryption failure - payload length is larger than packet length : payload 4294967295, "
         L"packet 16"},
        {"padding under 4", 12, 3, SshStatus::Failed,
         L"ERROR Packet decryption failure - SSH protocol mandates at padding size between 4 and 255 bytes : "
         L"paddingLen 3"},
        {"misaligned", 13, 4, SshStatus::Failed,
         L"ERROR Packet decryption failure - packet length 17 is not a multiple of the block size 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"ssh");
        CSSHPacketReader fresh;
        CSshCrypto clear;
        ASSERT_TRUE(clear.initNone());
        const WireBytes bytes = clearPacket(c.packetLength, c.padding);
        fresh.append(bytes.data(), bytes.size());
        CSshPacket packet;
        EXPECT_EQ(fresh.read(clear, packet), c.result);
        if (c.result == SshStatus::Failed) {
            EXPECT_EQ(fresh.failureReason(), ssh::kDisconnectProtocolError);
            EXPECT_EQ(log.count(c.line), 1u);
        } else {
            EXPECT_EQ(packet.payload()->getType(), ssh::kMsgIgnore);
        }
    }
}

TEST_F(SshBinaryPackets, AnOversizedAeadPacketIsConsumedExactly)
{
    KeyedDirection direction;
    ASSERT_TRUE(keyDirection(direction, L"aes128-gcm@openssh.com", L"aes128-gcm@openssh.com"));
    WireBytes bytes;
    CBuffer::putUint32(bytes, kSshMaxPacketSize - 16); // + 4 + 16 exceeds the limit
    bytes.resize(300000, 0);
    reader.append(bytes.data(), bytes.size());
    CSshPacket packet;
    EXPECT_EQ(reader.read(direction.receiver, packet), SshStatus::Failed);
    EXPECT_EQ(reader.input().size(), 300000u - (kSshMaxPacketSize + 4));
}

TEST_F(SshBinaryPackets, TwoPacketsInOneReceiveComeOutOneByOne)
{
    KeyedDirection direction;
    ASSERT_TRUE(keyDirection(direction, L"aes256-ctr", L"hmac-sha1-96"));
    ASSERT_TRUE(send(direction.sender, sequenceOf(10, 5)));
    ASSERT_TRUE(send(direction.sender, sequenceOf(20, 6)));
    // The first packet's MAC arrives on its own.
    const std::size_t firstEnd = 32 + 12;
    reader.append(wire.data(), firstEnd - 12);
    CSshPacket packet;
    EXPECT_EQ(reader.read(direction.receiver, packet), SshStatus::Incomplete);
    reader.append(wire.data() + firstEnd - 12, wire.size() - (firstEnd - 12));
    ASSERT_EQ(reader.read(direction.receiver, packet), SshStatus::Complete);
    EXPECT_EQ(packet.payload()->bytes(), sequenceOf(10, 5));
    ++direction.receiver.sequence;
    ASSERT_EQ(reader.read(direction.receiver, packet), SshStatus::Complete);
    EXPECT_EQ(packet.payload()->bytes(), sequenceOf(20, 6));
}

TEST_F(SshBinaryPackets, WithoutKeysOrWithAFailedSendNothingPretendsToWork)
{
    logtest::LogCapture log(L"server.user.ssh");
    CSshCrypto empty;
    CSshPacket packet(std::make_shared<CSshPayload>(WireBytes{2, 0, 0, 0, 0}));
    EXPECT_FALSE(writer.sendPacket(L"SSH2_MSG_IGNORE", empty, packet));
    CSshPacket readPacket;
    EXPECT_EQ(reader.read(empty, readPacket), SshStatus::Failed);

    CSshCrypto clear;
    ASSERT_TRUE(clear.initNone());
    EXPECT_EQ(clear.describe(), L"none, none");
    sendSucceeds = false;
    EXPECT_FALSE(writer.sendPacket(L"SSH2_MSG_KEXINIT", clear, packet));
    EXPECT_TRUE(log.anyStartsWith(L"ERROR Unable to send SSH packet for SSH2_MSG_KEXINIT : "));
}

} // namespace
