#include "shared/SSH/SshIdentification.h"
#include "shared/SSH/SshPacketReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct VersionCase {
    const char* label;
    std::string chunk;
    SshStatus result;
    std::string line;      // the line handed out when Complete
    std::size_t leftOver;  // input bytes left after the call
};

TEST(SshIdentification, TheClientsLineMustComeFirstAndFitTheLimit)
{
    const std::string longest = "SSH-2.0-" + std::string(245, 'x'); // 253 bytes + CR LF = 255
    const std::vector<VersionCase> cases = {
        {"CR LF then a packet", std::string("SSH-2.0-OpenSSH_9.2\r\n") + std::string("\0\0\0\x0c", 4), SshStatus::Complete, "SSH-2.0-OpenSSH_9.2", 4},
        {"1.99 with LF alone", "SSH-1.99-old\n", SshStatus::Complete, "SSH-1.99-old", 0},
        {"longest accepted", longest + "\r\n", SshStatus::Complete, longest, 0},
        {"one byte too long", longest + "y\r\n", SshStatus::Failed, "", 0},
        {"long without terminator", "SSH-2.0-" + std::string(300, 'x'), SshStatus::Failed, "", 308},
        {"SSH-1.5", "SSH-1.5-ancient\r\n", SshStatus::Failed, "", 0},
        {"a banner line first", "Hello\r\nSSH-2.0-x\r\n", SshStatus::Failed, "", 11},
        {"four bytes wait", "SSH-", SshStatus::Incomplete, "", 4},
        {"the prefix waits", "SSH-2.0", SshStatus::Incomplete, "", 7},
        {"seven other bytes", "GET / H", SshStatus::Failed, "", 7},
        {"SSH-1.9 is not yet 1.99", "SSH-1.9", SshStatus::Failed, "", 7},
        {"SSH-1.99 waits", "SSH-1.99", SshStatus::Incomplete, "", 8},
        {"nothing", "", SshStatus::Incomplete, "", 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.label);
        CSSHPacketReader reader;
        reader.append(reinterpret_cast<const std::uint8_t*>(c.chunk.data()), c.chunk.size());
        std::string line;
        EXPECT_EQ(reader.readVersion(line), c.result);
        if (c.result == SshStatus::Complete) {
            EXPECT_EQ(line, c.line);
            EXPECT_TRUE(reader.identificationReceived());
            EXPECT_EQ(reader.readVersion(line), SshStatus::AlreadyDone);
        } else {
            EXPECT_FALSE(reader.identificationReceived());
        }
        EXPECT_EQ(reader.input().size(), c.leftOver);
    }
}

TEST(SshIdentification, ALineArrivingInPiecesIsTakenWhenItsTerminatorComes)
{
    CSSHPacketReader reader;
    std::string line;
    // The CR and the LF of the line's end come in two pieces: the line
    // waits for the LF, which is not left for the first packet.
    for (const std::string piece : {"SS", "H-2.0-pie", "ces\r", "\n\x01"}) {
        reader.append(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
        const SshStatus status = reader.readVersion(line);
        if (piece == "\n\x01") {
            EXPECT_EQ(status, SshStatus::Complete);
            EXPECT_EQ(line, "SSH-2.0-pieces");
            EXPECT_EQ(reader.input().size(), 1u) << "only the packet's byte is left";
        } else {
            EXPECT_EQ(status, SshStatus::Incomplete) << piece;
        }
    }
}

TEST(SshIdentification, RefusedLinesAreNamedByWhatTheyLookLike)
{
    struct Case {
        std::string line;
        std::wstring guess;
        bool recognised;
    };
    const std::vector<Case> cases = {
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), L" (looks like a TLS-based protocol) ", true},
        {std::string("xx\x16\x03\x00", 5), L" (looks like a TLS-based protocol) ", true},
        {"GET / HTTP/1.1", L" (looks like HTTP) ", true},
        {"get /index.html", L" (looks like HTTP) ", true},
        {"CONNECT host:22 HTTP/1.1", L" (looks like HTTP) ", true},
        {"SSH-2.0-x", L" (looks like SSH2) ", true},
        {"SSH-1.5-x", L" (unknown protocol) ", false},
        {"", L" (unknown protocol) ", false},
    };
    for (const Case& c : cases) {
        const auto [guess, recognised] = ssh::guessClientProtocol(c.line);
        EXPECT_EQ(guess, c.guess) << c.line;
        EXPECT_EQ(recognised, c.recognised) << c.line;
    }
    EXPECT_TRUE(ssh::isPrintableLine("GET / HTTP/1.1"));
    EXPECT_FALSE(ssh::isPrintableLine(std::string("\x16\x03\x01", 3)));
}

TEST(SshIdentification, TheServerLineCanBeMasked)
{
    EXPECT_EQ(ssh::serverIdentification(true), "SSH-2.0-SshServer");
    EXPECT_EQ(ssh::serverIdentification(false), "SSH-2.0-QuillmarFTPServer_2024");
}

} // namespace
