// The real server against clients that do not play by the rules: one that
// never logs in, one that sends CR, control bytes and the look of a log
// line, one address that opens connection after connection, and a second
// server started on the same data folder.

#include "tests/e2e/FtpServerFixture.h"
#include "tests/e2e/RawFtpControl.h"

#include <memory>
#include <regex>
#include <sstream>

namespace e2e {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class FtpHostileClientE2E : public FtpServerFixture {
protected:
    // A client from the address that got the welcome, trying for a while:
    // the sessions the fixture's own probes opened may still be ending.
    std::unique_ptr<RawFtpControl> welcomed(const char* from) {
        std::unique_ptr<RawFtpControl> client;
        waitFor(
            [&] {
                client = std::make_unique<RawFtpControl>("127.0.0.1", plainPort(), from);
                return client->valid() && startsWith(client->reply(5s), "220");
            },
            20s);
        return client;
    }

    std::string passLine() const { return std::string("PASS ") + kPassword; }
};

TEST_F(FtpHostileClientE2E, AClientThatNeverLogsInIsCutAtTheDeadlineWhileALoggedInOneStays) {
    FtpServerOptions options;
    options.settings = {{L"general.ftp.loginTimeout", L"3"}};
    ASSERT_NO_FATAL_FAILURE(startServer(options));

    auto member = welcomed("127.0.0.1");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->command("USER alice"), "331 User alice, password please\r\n");
    EXPECT_EQ(member->command(passLine()), "230 Password Ok, User logged in\r\n");

    auto stranger = welcomed("127.0.0.1");
    ASSERT_TRUE(stranger);
    const auto started = std::chrono::steady_clock::now();
    // A byte every half second, never a line end: it keeps nothing alive.
    std::string answer;
    while (answer.empty() && std::chrono::steady_clock::now() - started < 30s) {
        stranger->sendRaw("x");
        answer = stranger->reply(500ms);
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(answer, "421 Login time-out, closing control connection\r\n");
    EXPECT_TRUE(stranger->closedWithin(10s));
    // Three seconds counted in whole seconds, and the receive loop's wait.
    EXPECT_GE(waited, 2s);
    EXPECT_LT(waited, 15s);

    EXPECT_EQ(member->command("NOOP"), "200 NOOP command received\r\n");
    EXPECT_TRUE(waitFor([&] { return serverLog().find("No login within 3 seconds - Closing connection") != std::string::npos; },
                        10s))
        << serverLog();
}

TEST_F(FtpHostileClientE2E, ClientTextWithCarriageReturnsAndControlBytesCannotForgeALogLine) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto client = welcomed("127.0.0.1");
    ASSERT_TRUE(client);
    // The look of one of the server's own lines, behind a CR that is no
    // line end, with control bytes that would move a terminal's cursor.
    const std::string forged = "INFO    20261217 12:00:00 [7] - [10.0.0.1]:admin - Successfully sent file";
    EXPECT_TRUE(startsWith(client->command("USER eve\r" + forged + "\x01\x1b[2K"), "331 "));
    client->sendRaw("NOOP now\r" + forged + " again\x7f\n");
    EXPECT_TRUE(startsWith(client->reply(), "530 "));
    EXPECT_EQ(client->command("QUIT").substr(0, 4), "221 ");

    const std::string escapedUser = "eve\\r" + forged + "\\x01\\x1b[2K";
    ASSERT_TRUE(waitFor([&] { return serverLog().find("NOOP now\\r" + forged + " again\\x7f") != std::string::npos; },
                        10s))
        << serverLog();
    const std::string log = serverLog();
    // The command line and the user name of the session's lines, escaped.
    EXPECT_NE(log.find("USER " + escapedUser), std::string::npos) << log;
    EXPECT_NE(log.find("]:" + escapedUser + " - "), std::string::npos) << log;

    // Every line of the log is one of the server's own, in its layout.
    const std::regex ownLine(
        "(TRACE|DEBUG|INFO|WARN|ERROR|FATAL|SYSTEM|REPLY|CONNECT|COMMAND|SUGGEST) +[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2} \\[.*");
    std::istringstream lines(log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, ownLine)) << "not a line of the server's: " << line;
        EXPECT_FALSE(startsWith(line, "INFO    20261217 12:00:00 [7]")) << "forged: " << line;
        for (const char c : line)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << "control byte in: " << line;
    }
    EXPECT_GT(count, 10);
}

TEST_F(FtpHostileClientE2E, OneAddressGetsAtMostItsLimitOfConnectionsWhileAnotherIsServed) {
    FtpServerOptions options;
    options.settings = {{L"general.connectionLimitPerAddress", L"2"}};
    ASSERT_NO_FATAL_FAILURE(startServer(options));

    auto first = welcomed("127.0.0.1");
    auto second = welcomed("127.0.0.1");
    ASSERT_TRUE(first && second);
    RawFtpControl third("127.0.0.1", plainPort(), "127.0.0.1");
    ASSERT_TRUE(third.valid());
    EXPECT_EQ(third.reply(), "421 Max connections reached. Try again later.\r\n");
    EXPECT_TRUE(third.closedWithin(10s));

    // Another address is served meanwhile.
    RawFtpControl other("127.0.0.1", plainPort(), "127.0.0.2");
    ASSERT_TRUE(other.valid());
    EXPECT_TRUE(startsWith(other.reply(), "220"));

    // Once one of the first two has gone, the address is let in again.
    EXPECT_EQ(first->command("QUIT").substr(0, 4), "221 ");
    EXPECT_TRUE(first->closedWithin(10s));
    auto again = welcomed("127.0.0.1");
    ASSERT_TRUE(again);
    EXPECT_TRUE(startsWith(again->command("USER alice"), "331 "));

    const std::string log = serverLog();
    EXPECT_NE(log.find("because the address has reached its limit of simultaneous connections"), std::string::npos)
        << log;
}

TEST_F(FtpHostileClientE2E, ASecondStartOnTheSameDataFolderFailsAndTheFirstGoesOnServing) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const fs::path root = dataFolder().parent_path().parent_path();
    ProgramProcess second(root);
    EXPECT_EQ(second.run({"-Service"}, scratch("second.out"), 60s), 2) << readFile(scratch("second.out"));
    EXPECT_NE(serverLog().find("another Quillmar process is already running"), std::string::npos) << serverLog();

    ASSERT_TRUE(serverRunning());
    auto client = welcomed("127.0.0.1");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->command("USER alice"), "331 User alice, password please\r\n");
    EXPECT_EQ(client->command(passLine()), "230 Password Ok, User logged in\r\n");
    EXPECT_EQ(client->command("PWD").substr(0, 4), "257 ");
}

} // namespace
} // namespace e2e
