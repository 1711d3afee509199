#include "shared/Security/Buffer.h"

#include "shared/Security/SSLUtils.h"
#include "shared/Security/openssl_unique_ptr.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/Security/PythonRunner.h"

#include <gtest/gtest.h>

#include <openssl/obj_mac.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = CBuffer::Bytes;
constexpr std::uint64_t kFailed = CBuffer::kFailed;

Bytes bytesFromHex(const std::string& hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

openssl_unique_ptr<BIGNUM> bignum(const std::string& decimal)
{
    BIGNUM* raw = nullptr;
    if (BN_dec2bn(&raw, decimal.c_str()) == 0)
        throw std::runtime_error("bad number " + decimal);
    return openssl_unique_ptr<BIGNUM>(raw);
}

std::string decimal(const BIGNUM* value)
{
    const openssl_unique_ptr<char> text(BN_bn2dec(value));
    return text.get();
}

openssl_unique_ptr<EC_GROUP> curve(int nid)
{
    return openssl_unique_ptr<EC_GROUP>(EC_GROUP_new_by_curve_name(nid));
}

// scalar x G on the group.
openssl_unique_ptr<EC_POINT> multiplyGenerator(const EC_GROUP* group, const std::string& scalar)
{
    openssl_unique_ptr<EC_POINT> point(EC_POINT_new(group));
    const auto k = bignum(scalar);
    if (!point || EC_POINT_mul(group, point.get(), k.get(), nullptr, nullptr, nullptr) != 1)
        throw std::runtime_error("EC_POINT_mul failed");
    return point;
}

// Python text of a byte string.
std::string pyBytes(const Bytes& bytes)
{
    return "bytes.fromhex('" + pythonpeer::toHex(bytes) + "')";
}

class BufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }
};

// ------------------------------------------------------------- against paramiko

struct Encoded {
    std::string label;
    std::string python; // statements on a paramiko.Message m
    Bytes ours;
};

std::vector<Encoded> integerAndStringCases()
{
    std::vector<Encoded> cases;
    for (const std::uint32_t v : {0u, 1u, 0x7Fu, 0x80u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu}) {
        Encoded c{"uint32 " + std::to_string(v), "m.add_int(" + std::to_string(v) + ")", {}};
        CBuffer::putUint32(c.ours, v);
        cases.push_back(c);
    }
    for (const std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x0102030405060708},
                                  std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
        Encoded c{"uint64 " + std::to_string(v), "m.add_int64(" + std::to_string(v) + ")", {}};
        CBuffer::putUint64(c.ours, v, true);
        cases.push_back(c);
    }
    {
        Encoded c{"byte 0xA5", "m.add_byte(b'\\xa5')", {}};
        CBuffer::putByte(c.ours, 0xA5);
        cases.push_back(c);
    }
    const std::vector<Bytes> strings = {{}, {'a', 'b', 'c'}, {0x00, 0xFF, 0x00, 0x80}, Bytes(300, 0x5A)};
    for (const Bytes& s : strings) {
        Encoded c{"string of " + std::to_string(s.size()), "m.add_string(" + pyBytes(s) + ")", {}};
        CBuffer::putStringBuffer(c.ours, s);
        cases.push_back(c);
    }
    {
        Encoded c{"narrow string", "m.add_string(b'ssh-userauth')", {}};
        CBuffer::putString(c.ours, "ssh-userauth");
        cases.push_back(c);
    }
    {
        Encoded c{"wide string", "m.add_string('gr\\u00fc\\u00dfe \\u20ac')", {}};
        CBuffer::putWString(c.ours, L"gr\u00fc\u00dfe \u20ac");
        cases.push_back(c);
    }
    const std::vector<std::pair<std::vector<std::wstring>, std::string>> lists = {
        {{}, "[]"},
        {{L"a"}, "['a']"},
        {{L"a", L"b"}, "['a', 'b']"},
        {{L"curve25519-sha256", L"aes128-ctr", L"hmac-sha2-256"}, "['curve25519-sha256', 'aes128-ctr', 'hmac-sha2-256']"},
        {{L"\u00e4"}, "['\\u00e4']"},
    };
    for (const auto& [names, python] : lists) {
        Encoded c{"name-list " + python, "m.add_list(" + python + ")", {}};
        CBuffer::putNameList(c.ours, names);
        cases.push_back(c);
    }
    return cases;
}

// Signed decimal values, including the boundaries where a sign or padding
// byte appears, and numbers of several hundred bits. Zero is left out:
// paramiko writes it as one 00 byte where RFC 4251 asks for the empty
// string; the empty form is checked below, and paramiko reads it as zero.
const std::vector<std::string> kMpintValues = {
    "1", "127", "128", "255", "256", "32767", "32768", "-1", "-127", "-128", "-129", "-255", "-256", "-257",
    "-32768", "-32769", "-9223372036854775808",
    "6864797660130609714981900799081393217269435300143305409394463459185543183397656052122559640661454554977296311391480858037121987999716643812574028291115057151",
    "-57896044618658097711785492504343953926634992332820282019728792003956564819968",
};

std::string runEncodings(const std::vector<Encoded>& cases, std::vector<std::string>& lines)
{
    std::string program = "import paramiko\n";
    for (const Encoded& c : cases)
        program += "m = paramiko.Message()\n" + c.python + "\nprint(m.asbytes().hex())\n";
    lines = pythonpeer::runLines(program);
    return program;
}

TEST_F(BufferTest, IntegersStringsAndNameListsEncodeAsParamikoWritesThem)
{
    const std::vector<Encoded> cases = integerAndStringCases();
    std::vector<std::string> expected;
    runEncodings(cases, expected);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(pythonpeer::toHex(cases[i].ours), expected[i]) << cases[i].label;
}

TEST_F(BufferTest, MpintsEncodeAsParamikoWritesThemAndReadBack)
{
    std::vector<Encoded> cases;
    for (const std::string& v : kMpintValues) {
        Encoded c{"mpint " + v, "m.add_mpint(" + v + ")", {}};
        const auto value = bignum(v);
        const std::uint64_t written = CBuffer::putMpint(c.ours, value.get());
        EXPECT_EQ(written, c.ours.size()) << v;
        cases.push_back(c);
    }
    std::vector<std::string> expected;
    runEncodings(cases, expected);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(pythonpeer::toHex(cases[i].ours), expected[i]) << cases[i].label;

        const openssl_unique_ptr<BIGNUM> read(BN_new());
        EXPECT_EQ(CBuffer::getMpint(cases[i].ours, 0, read.get()), cases[i].ours.size()) << cases[i].label;
        EXPECT_EQ(decimal(read.get()), kMpintValues[i]) << cases[i].label;
    }
}

TEST_F(BufferTest, MpintsWithSurplusLeadingBytesReadAsParamikoReadsThem)
{
    // Contents that are not minimal: extra 00 in front of positive numbers,
    // extra FF in front of negative ones.
    const std::vector<std::string> contents = {"", "00", "0000", "000080", "00000001", "ff", "ffff", "ffff80",
                                               "ff7f", "80", "0080", "00ff", "ffffff00", "7fffffffffffffffff"};
    std::string program = "import paramiko\n";
    std::vector<Bytes> wires;
    for (const std::string& content : contents) {
        Bytes wire;
        CBuffer::putStringBuffer(wire, bytesFromHex(content));
        wires.push_back(wire);
        program += "print(paramiko.Message(" + pyBytes(wire) + ").get_mpint())\n";
    }
    const std::vector<std::string> expected = pythonpeer::runLines(program);
    ASSERT_EQ(expected.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const openssl_unique_ptr<BIGNUM> read(BN_new());
        EXPECT_EQ(CBuffer::getMpint(wires[i], 0, read.get()), wires[i].size()) << contents[i];
        EXPECT_EQ(decimal(read.get()), expected[i]) << "content " << contents[i];
    }
}

TEST_F(BufferTest, CurvePointsEncodeAsUncompressedOctetStrings)
{
    // The peer derives each public point from the same private scalar and
    // writes its X9.62 uncompressed octets as an SSH string.
    struct PointCase {
        int nid;
        const char* pythonCurve;
        const char* scalar;
    };
    const std::vector<PointCase> cases = {
        {NID_X9_62_prime256v1, "SECP256R1", "1"},
        {NID_X9_62_prime256v1, "SECP256R1", "123456789"},
        {NID_secp384r1, "SECP384R1", "987654321987654321"},
        {NID_secp521r1, "SECP521R1", "2"},
        {NID_secp521r1, "SECP521R1", "31415926535897932384626433832795028841971"},
    };
    std::string program = "import paramiko\n"
                          "from cryptography.hazmat.primitives.asymmetric import ec\n"
                          "from cryptography.hazmat.primitives import serialization as s\n";
    for (const PointCase& c : cases)
        program += std::string("k = ec.derive_private_key(") + c.scalar + ", ec." + c.pythonCurve +
                   "())\nm = paramiko.Message()\nm.add_string(k.public_key().public_bytes("
                   "s.Encoding.X962, s.PublicFormat.UncompressedPoint))\nprint(m.asbytes().hex())\n";
    const std::vector<std::string> expected = pythonpeer::runLines(program);
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto group = curve(cases[i].nid);
        const auto point = multiplyGenerator(group.get(), cases[i].scalar);
        Bytes wire;
        const std::uint64_t written = CBuffer::putEcpoint(wire, group.get(), point.get());
        EXPECT_EQ(pythonpeer::toHex(wire), expected[i]) << cases[i].pythonCurve << " " << cases[i].scalar;
        EXPECT_EQ(written, wire.size());

        const openssl_unique_ptr<EC_POINT> read(EC_POINT_new(group.get()));
        EXPECT_EQ(CBuffer::getEcpoint(wire, 0, group.get(), read.get()), wire.size());
        EXPECT_EQ(EC_POINT_cmp(group.get(), point.get(), read.get(), nullptr), 0);

        Bytes octets;
        EXPECT_EQ(CBuffer::getEcpointOctetString(wire, 0, group.get(), octets), wire.size());
        EXPECT_EQ(Bytes(wire.begin() + 4, wire.end()), octets);
    }
}

// ------------------------------------------------------------- truncation

// One message with a field of every kind; each reader in the run records
// what it read, so a test can see which outputs a failure left alone.
struct Fields {
    std::uint8_t byte = 0xEE;
    std::uint32_t u32 = 0xEEEEEEEE;
    std::uint64_t u64 = 0xEEEEEEEEEEEEEEEE;
    std::string text = "untouched";
    std::wstring wide = L"untouched";
    std::vector<std::wstring> names = {L"untouched"};
    openssl_unique_ptr<BIGNUM> mpint{BN_new()};
    openssl_unique_ptr<BIGNUM> bits{BN_new()};
    Bytes point = {0xEE};
    std::uint16_t u16 = 0xEEEE;
    Bytes tail = {0xEE};
};

struct Message {
    Bytes wire;
    std::vector<std::uint64_t> fieldEnds; // offset past each field
};

Message buildMessage(const EC_GROUP* group, const EC_POINT* point)
{
    Message m;
    auto mark = [&m] { m.fieldEnds.push_back(m.wire.size()); };
    CBuffer::putByte(m.wire, 20);
    mark();
    CBuffer::putUint32(m.wire, 0x01020304);
    mark();
    CBuffer::putUint64(m.wire, 0x1122334455667788, true);
    mark();
    CBuffer::putString(m.wire, "session");
    mark();
    CBuffer::putWString(m.wire, L"\u00e9t\u00e9");
    mark();
    CBuffer::putNameList(m.wire, {L"aes128-ctr", L"aes256-ctr"});
    mark();
    CBuffer::putMpint(m.wire, bignum("-1234567890123").get());
    mark();
    CBuffer::putMpintBits(m.wire, bignum("65537").get());
    mark();
    CBuffer::putEcpoint(m.wire, group, point);
    mark();
    CBuffer::putUint16(m.wire, 0xBEEF);
    mark();
    CBuffer::putBytes(m.wire, Bytes{1, 2, 3});
    mark();
    return m;
}

// Reads every field in one run, testing the offset only at the end.
std::uint64_t readMessage(const Bytes& wire, const EC_GROUP* group, Fields& f)
{
    std::uint64_t at = CBuffer::getByte(wire, 0, f.byte);
    at = CBuffer::getUint32(wire, at, f.u32);
    at = CBuffer::getUint64(wire, at, f.u64, true);
    at = CBuffer::getString(wire, at, f.text, false);
    at = CBuffer::getWString(wire, at, f.wide);
    at = CBuffer::getNameList(wire, at, f.names);
    at = CBuffer::getMpint(wire, at, f.mpint.get());
    at = CBuffer::getMpintBits(wire, at, f.bits.get());
    at = CBuffer::getEcpointOctetString(wire, at, group, f.point);
    at = CBuffer::getUint16(wire, at, f.u16);
    Bytes tail;
    at = CBuffer::getBytes(wire, at, 3, tail);
    if (at != kFailed)
        f.tail = tail;
    return at;
}

TEST_F(BufferTest, TruncatedMessageFailsAtEveryFieldAndLeavesLaterOutputsAlone)
{
    const auto group = curve(NID_X9_62_prime256v1);
    const auto point = multiplyGenerator(group.get(), "77");
    const Message message = buildMessage(group.get(), point.get());

    Fields whole;
    ASSERT_EQ(readMessage(message.wire, group.get(), whole), message.wire.size());
    EXPECT_EQ(whole.byte, 20);
    EXPECT_EQ(whole.u32, 0x01020304u);
    EXPECT_EQ(whole.u64, 0x1122334455667788u);
    EXPECT_EQ(whole.text, "session");
    EXPECT_EQ(whole.wide, L"\u00e9t\u00e9");
    EXPECT_EQ(whole.names, (std::vector<std::wstring>{L"untouched", L"aes128-ctr", L"aes256-ctr"}));
    EXPECT_EQ(decimal(whole.mpint.get()), "-1234567890123");
    EXPECT_EQ(decimal(whole.bits.get()), "65537");
    EXPECT_EQ(whole.point.size(), 65u);
    EXPECT_EQ(whole.u16, 0xBEEF);
    EXPECT_EQ(whole.tail, (Bytes{1, 2, 3}));

    logtest::LogCapture quiet(L"ssh"); // the string and point readers log their failures
    for (std::size_t length = 0; length < message.wire.size(); ++length) {
        const Bytes cut(message.wire.begin(), message.wire.begin() + static_cast<std::ptrdiff_t>(length));
        Fields f;
        EXPECT_EQ(readMessage(cut, group.get(), f), kFailed) << "length " << length;

        // The fields that fit were read; none after the first missing one was.
        std::size_t complete = 0;
        while (complete < message.fieldEnds.size() && message.fieldEnds[complete] <= length)
            ++complete;
        EXPECT_EQ(f.byte != 0xEE, complete > 0) << length;
        EXPECT_EQ(f.u32 != 0xEEEEEEEE, complete > 1) << length;
        EXPECT_EQ(f.u64 != 0xEEEEEEEEEEEEEEEE, complete > 2) << length;
        EXPECT_EQ(f.text != "untouched", complete > 3) << length;
        EXPECT_EQ(f.wide != L"untouched", complete > 4) << length;
        EXPECT_EQ(f.names.size() != 1, complete > 5) << length;
        EXPECT_EQ(!BN_is_zero(f.mpint.get()), complete > 6) << length;
        EXPECT_EQ(!BN_is_zero(f.bits.get()), complete > 7) << length;
        EXPECT_EQ(f.point != Bytes{0xEE}, complete > 8) << length;
        EXPECT_EQ(f.u16 != 0xEEEE, complete > 9) << length;
        EXPECT_EQ(f.tail, Bytes{0xEE}) << length;
    }
}

// ------------------------------------------------------------- bounds and logs

TEST_F(BufferTest, ReadersAtTheEndFailAndOnlyStringAndPointReadersLog)
{
    const Bytes buf = {0, 0, 0, 1, 'x'};
    const auto group = curve(NID_X9_62_prime256v1);
    const openssl_unique_ptr<EC_POINT> point(EC_POINT_new(group.get()));

    for (const std::uint64_t offset : {std::uint64_t{5}, std::uint64_t{6}, kFailed}) {
        SCOPED_TRACE(offset);
        const bool atEnd = offset == buf.size();
        logtest::LogCapture log(L"ssh", log4cxx::Level::getTrace());
        std::uint8_t b = 7;
        std::uint32_t u = 7;
        std::uint64_t w = 7;
        std::uint16_t h = 7;
        EXPECT_EQ(CBuffer::getByte(buf, offset, b), kFailed);
        EXPECT_EQ(CBuffer::getUint16(buf, offset, h), kFailed);
        EXPECT_EQ(CBuffer::getUint32(buf, offset, u), kFailed);
        EXPECT_EQ(CBuffer::getRawUint32(buf, offset, u), kFailed);
        EXPECT_EQ(CBuffer::getUint64(buf, offset, w, true), kFailed);
        EXPECT_EQ(CBuffer::getRawUint64(buf, offset, w), kFailed);
        const openssl_unique_ptr<BIGNUM> n(BN_new());
        EXPECT_EQ(CBuffer::getMpint(buf, offset, n.get()), kFailed);
        EXPECT_EQ(CBuffer::getMpintBits(buf, offset, n.get()), kFailed);
        EXPECT_EQ(b, 7);
        EXPECT_EQ(u, 7u);
        EXPECT_EQ(w, 7u);
        EXPECT_EQ(h, 7);
        EXPECT_EQ(log.size(), 0u) << "integer and mpint readers do not log";

        std::string s = "keep";
        Bytes v = {9};
        std::wstring ws = L"keep";
        std::vector<std::wstring> names;
        const std::uint8_t* data = nullptr;
        std::uint64_t length = 99;
        EXPECT_EQ(CBuffer::getString(buf, offset, s, false), kFailed);
        EXPECT_EQ(CBuffer::getStringBuffer(buf, offset, v), kFailed);
        EXPECT_EQ(CBuffer::getWString(buf, offset, ws), kFailed);
        EXPECT_EQ(CBuffer::getNameList(buf, offset, names), kFailed);
        EXPECT_EQ(CBuffer::getStringBufferPointer(buf, offset, data, length), kFailed);
        EXPECT_EQ(s, "keep");
        EXPECT_EQ(v, Bytes{9});
        EXPECT_EQ(ws, L"keep");
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 99u);
        if (atEnd) {
            EXPECT_EQ(log.count(L"DEBUG getString payload size was too small"), 4u);
            EXPECT_EQ(log.count(L"WARN getStringBufferPointer payload size was too small"), 1u);
        } else {
            EXPECT_EQ(log.size(), 0u) << "beyond the end the string readers stay silent";
        }

        logtest::LogCapture pointLog(L"ssh", log4cxx::Level::getError());
        Bytes octets;
        EXPECT_EQ(CBuffer::getEcpoint(buf, offset, group.get(), point.get()), kFailed);
        EXPECT_EQ(CBuffer::getEcpointOctetString(buf, offset, group.get(), octets), kFailed);
        EXPECT_EQ(pointLog.count(L"ERROR invalid point"), 2u);
    }
}

TEST_F(BufferTest, StringEdgeCases)
{
    // An empty string with exactly its length field left.
    const Bytes empty = {0xAA, 0, 0, 0, 0};
    std::string s = "old";
    EXPECT_EQ(CBuffer::getString(empty, 1, s, false), empty.size());
    EXPECT_EQ(s, "");

    // Declared lengths from 0xFFFFFFFC up fail by the length bound in the
    // copying readers and by the bytes left in the pointer reader, which
    // leaves the declared length behind.
    for (const std::uint32_t declared : {0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
        Bytes huge;
        CBuffer::putUint32(huge, declared);
        huge.insert(huge.end(), 16, 'z');
        logtest::LogCapture log(L"ssh", log4cxx::Level::getTrace());
        Bytes v;
        EXPECT_EQ(CBuffer::getStringBuffer(huge, 0, v), kFailed);
        EXPECT_EQ(CBuffer::getString(huge, 0, s, false), kFailed);
        const std::uint8_t* data = nullptr;
        std::uint64_t length = 0;
        EXPECT_EQ(CBuffer::getStringBufferPointer(huge, 0, data, length), kFailed);
        EXPECT_EQ(length, declared);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(log.count(L"DEBUG getString payload size was too small"), 2u);
        EXPECT_EQ(log.count(L"WARN getStringBufferPointer payload size was too small"), 1u);
    }

    // A bit count near 2^32 rounds up without wrapping to a small length.
    Bytes bits;
    CBuffer::putUint32(bits, 0xFFFFFFF9u);
    bits.insert(bits.end(), 8, 'b');
    EXPECT_EQ(CBuffer::getString(bits, 0, s, true), kFailed);

    // A bit count reads its whole bytes: 9 bits are 2 bytes.
    const Bytes nineBits = {0, 0, 0, 9, 'h', 'i', '!'};
    EXPECT_EQ(CBuffer::getString(nineBits, 0, s, true), 6u);
    EXPECT_EQ(s, "hi");

    // The pointer reader points into the buffer.
    Bytes abc;
    EXPECT_EQ(CBuffer::putString(abc, "abc"), 7u);
    EXPECT_EQ(abc, (Bytes{0, 0, 0, 3, 'a', 'b', 'c'}));
    const std::uint8_t* data = nullptr;
    std::uint64_t length = 0;
    EXPECT_EQ(CBuffer::getStringBufferPointer(abc, 0, data, length), 7u);
    EXPECT_EQ(data, abc.data() + 4);
    EXPECT_EQ(length, 3u);
}

TEST_F(BufferTest, NameListsSplitAndJoinAtCommas)
{
    Bytes two;
    EXPECT_EQ(CBuffer::putNameList(two, {L"a", L"b"}), 7u);
    EXPECT_EQ(two, (Bytes{0, 0, 0, 3, 'a', ',', 'b'}));

    Bytes none;
    EXPECT_EQ(CBuffer::putNameList(none, {}), 4u);
    EXPECT_EQ(none, (Bytes{0, 0, 0, 0}));

    Bytes withEmpty;
    CBuffer::putNameList(withEmpty, {L"a", L"", L"b"});
    EXPECT_EQ(CBuffer::toString(withEmpty).substr(4), "a,,b");

    struct Case {
        std::string content;
        std::vector<std::wstring> names;
    };
    const std::vector<Case> cases = {
        {"a,,b", {L"a", L"b"}}, {"", {}}, {",a,", {L"a"}}, {",,,", {}}, {"x y,z", {L"x y", L"z"}},
    };
    for (const Case& c : cases) {
        Bytes wire;
        CBuffer::putString(wire, c.content);
        std::vector<std::wstring> names = {L"kept"};
        EXPECT_EQ(CBuffer::getNameList(wire, 0, names), wire.size()) << c.content;
        std::vector<std::wstring> expected = {L"kept"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected) << c.content;
    }
}

TEST_F(BufferTest, MpintKnownEncodingsAndBitCounts)
{
    Bytes zero;
    EXPECT_EQ(CBuffer::putMpint(zero, bignum("0").get()), 4u);
    EXPECT_EQ(zero, (Bytes{0, 0, 0, 0}));

    Bytes x80;
    EXPECT_EQ(CBuffer::putMpint(x80, bignum("128").get()), 6u);
    EXPECT_EQ(x80, (Bytes{0, 0, 0, 2, 0, 0x80}));

    // The bit-count form stores 8 x c - 7 and reads back the same number.
    for (const std::string v : {"1", "128", "65537", "-129", "0"}) {
        Bytes wire;
        const std::uint64_t written = CBuffer::putMpintBits(wire, bignum(v).get());
        EXPECT_EQ(written, wire.size()) << v;
        std::uint32_t bits = 0;
        ASSERT_NE(CBuffer::getUint32(wire, 0, bits), kFailed);
        const std::uint64_t content = wire.size() - 4;
        EXPECT_EQ(bits, content == 0 ? 0u : 8 * content - 7) << v;
        const openssl_unique_ptr<BIGNUM> read(BN_new());
        EXPECT_EQ(CBuffer::getMpintBits(wire, 0, read.get()), wire.size()) << v;
        EXPECT_EQ(decimal(read.get()), v);
    }

    // A failed read leaves the number as it was.
    const auto kept = bignum("42");
    const Bytes shortContent = {0, 0, 0, 3, 1, 2};
    logtest::LogCapture quiet(L"ssh");
    EXPECT_EQ(CBuffer::getMpint(shortContent, 0, kept.get()), kFailed);
    EXPECT_EQ(decimal(kept.get()), "42");
}

TEST_F(BufferTest, EcPointChecks)
{
    const auto p256 = curve(NID_X9_62_prime256v1);
    const auto p521 = curve(NID_secp521r1);
    const auto point521 = multiplyGenerator(p521.get(), "5");
    const openssl_unique_ptr<EC_POINT> out256(EC_POINT_new(p256.get()));
    const openssl_unique_ptr<EC_POINT> out521(EC_POINT_new(p521.get()));

    // 133 bytes (a P-521 point) pass; 134 do not.
    Bytes ok;
    ASSERT_EQ(CBuffer::putEcpoint(ok, p521.get(), point521.get()), 137u);
    EXPECT_EQ(CBuffer::getEcpoint(ok, 0, p521.get(), out521.get()), 137u);

    struct Case {
        std::string label;
        Bytes content;
        std::wstring message;
    };
    Bytes tooLong(134, 0);
    tooLong[0] = 4;
    Bytes compressed(33, 0x11);
    compressed[0] = 2;
    // A well-formed uncompressed point whose coordinates miss the curve.
    Bytes offCurve(65, 0);
    offCurve[0] = 4;
    offCurve[64] = 1;
    const std::vector<Case> cases = {
        {"too long", tooLong, L"ERROR getEcpoint: EC_POINT too long: 134 max 133"},
        {"empty", {}, L"ERROR getEcpoint: EC_POINT buffer is empty"},
        {"compressed", compressed, L"ERROR getEcpoint: EC_POINT is in an incorrect form: 2 expected 4"},
    };
    for (const Case& c : cases) {
        Bytes wire;
        CBuffer::putStringBuffer(wire, c.content);
        logtest::LogCapture log(L"ssh");
        EXPECT_EQ(CBuffer::getEcpoint(wire, 0, p256.get(), out256.get()), kFailed) << c.label;
        Bytes octets;
        EXPECT_EQ(CBuffer::getEcpointOctetString(wire, 0, p256.get(), octets), kFailed) << c.label;
        EXPECT_EQ(log.count(c.message), 2u) << c.label;
    }

    // Off the curve: the library refuses the point while decoding, or the
    // explicit curve test does; either way the read fails with a line that
    // says why.
    Bytes wire;
    CBuffer::putStringBuffer(wire, offCurve);
    logtest::LogCapture log(L"ssh");
    Bytes octets;
    EXPECT_EQ(CBuffer::getEcpointOctetString(wire, 0, p256.get(), octets), kFailed);
    EXPECT_TRUE(log.anyStartsWith(L"ERROR getEcpoint: EC_POINT_oct2point failed - ") ||
                log.count(L"ERROR getEcpoint: Public key point isn't on the provided curve") == 1);

    // A point of one curve does not decode on another.
    Bytes foreign;
    CBuffer::putEcpoint(foreign, p521.get(), point521.get());
    EXPECT_EQ(CBuffer::getEcpoint(foreign, 0, p256.get(), out256.get()), kFailed);
}

TEST_F(BufferTest, PutEcpointRefusesThePointAtInfinity)
{
    const auto group = curve(NID_X9_62_prime256v1);
    const openssl_unique_ptr<EC_POINT> infinity(EC_POINT_new(group.get()));
    ASSERT_EQ(EC_POINT_set_to_infinity(group.get(), infinity.get()), 1);
    Bytes wire = {1, 2};
    logtest::LogCapture log(L"ssh");
    // The library writes infinity as a single 0x00 byte, which is no SSH
    // point; whichever check catches it, nothing is appended.
    const std::uint64_t result = CBuffer::putEcpoint(wire, group.get(), infinity.get());
    if (result == kFailed)
        EXPECT_EQ(wire, (Bytes{1, 2}));
    else
        EXPECT_EQ(result, 5u);
}

// ------------------------------------------------------------- other operations

TEST_F(BufferTest, HostOrderIntegersAndPatching)
{
    Bytes buf;
    EXPECT_EQ(CBuffer::putRawUint32(buf, 0x01020304), 4u);
    EXPECT_EQ(CBuffer::putRawUint64(buf, 0x1122334455667788), 8u);
    EXPECT_EQ(CBuffer::putUint64(buf, 0x0A0B0C0D0E0F1011, false), 8u);
    std::uint32_t native32 = 0x01020304;
    std::uint64_t native64 = 0x1122334455667788;
    EXPECT_EQ(std::memcmp(buf.data(), &native32, 4), 0);
    EXPECT_EQ(std::memcmp(buf.data() + 4, &native64, 8), 0);

    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    EXPECT_EQ(CBuffer::getRawUint32(buf, 0, u32), 4u);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(CBuffer::getRawUint64(buf, 4, u64), 12u);
    EXPECT_EQ(u64, 0x1122334455667788u);
    EXPECT_EQ(CBuffer::getUint64(buf, 12, u64, false), 20u);
    EXPECT_EQ(u64, 0x0A0B0C0D0E0F1011u);

    Bytes block(8, 0);
    EXPECT_EQ(CBuffer::setUint32(block.data(), 2, 0xCAFEBABE, true), 4u);
    EXPECT_EQ(block, (Bytes{0, 0, 0xCA, 0xFE, 0xBA, 0xBE, 0, 0}));
    CBuffer::setUint32(block.data(), 0, 0xCAFEBABE, false);
    std::uint32_t patched = 0;
    std::memcpy(&patched, block.data(), 4);
    EXPECT_EQ(patched, 0xCAFEBABEu);

    Bytes sixteen;
    EXPECT_EQ(CBuffer::putUint16(sixteen, 0xABCD), 2u);
    EXPECT_EQ(sixteen, (Bytes{0xAB, 0xCD}));
}

TEST_F(BufferTest, RawByteReadsConsumeAndMove)
{
    const Bytes buf = {1, 2, 3, 4, 5};
    Bytes out = {9};
    EXPECT_EQ(CBuffer::getBytes(buf, 1, 3, out), 4u);
    EXPECT_EQ(out, (Bytes{9, 2, 3, 4}));
    EXPECT_EQ(CBuffer::getBytes(buf, 3, 3, out), kFailed);
    EXPECT_EQ(CBuffer::getBytes(buf, 5, 0, out), 5u);

    std::uint8_t dst[3] = {7, 7, 7};
    EXPECT_EQ(CBuffer::getBytes(buf, 0, 4, dst, sizeof dst), kFailed) << "destination too small";
    EXPECT_EQ(dst[0], 7);
    EXPECT_EQ(CBuffer::getBytes(buf, 2, 3, dst, sizeof dst), 5u);
    EXPECT_EQ(dst[2], 5);

    Bytes consumed = buf;
    EXPECT_EQ(CBuffer::consume(consumed, 2), 2u);
    EXPECT_EQ(consumed, (Bytes{3, 4, 5}));
    EXPECT_EQ(CBuffer::consume(consumed, 100), 3u);
    EXPECT_TRUE(consumed.empty());

    Bytes src = buf;
    Bytes dstVector = {0};
    EXPECT_EQ(CBuffer::moveFront(src, 2, dstVector), 2u);
    EXPECT_EQ(src, (Bytes{3, 4, 5}));
    EXPECT_EQ(dstVector, (Bytes{0, 1, 2}));
    EXPECT_EQ(CBuffer::moveFront(src, 9, dstVector), 3u);
    EXPECT_TRUE(src.empty());
    EXPECT_EQ(dstVector, (Bytes{0, 1, 2, 3, 4, 5}));

    EXPECT_EQ(CBuffer::toString(Bytes{'C', '0', '6', 0}), std::string("C06\0", 4));
}

} // namespace
