#include "shared/Common/FileMappedCom.h"

#include "platform/SharedBlock.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr wchar_t kBlockName[] = L"Global\\QuillmarFTPFileMappingObject";
constexpr int kError = log4cxx::Level::ERROR_INT;
constexpr int kInfo = log4cxx::Level::INFO_INT;

// The connection record the SOAP service publishes: its port as a 16-bit
// number in network byte order, then 1 when its listener is secure.
std::string soapRecord(std::uint16_t port, bool secure) {
    const std::uint16_t net = htons(port);
    std::string record(3, '\0');
    std::memcpy(record.data(), &net, sizeof net);
    record[2] = secure ? 1 : 0;
    return record;
}

// What a reader in another process sees: the exit status of a child that
// reads the block and compares the record with the expected one. 0: read and
// equal; 1: read but different; 2: the read failed.
int readInChild(std::uint16_t port, bool secure) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        CFileMappedCom reader;
        std::string buffer;
        if (!reader.OpenFile(kBlockName, buffer))
            ::_exit(2);
        std::uint16_t net = 0;
        std::memcpy(&net, buffer.data(), sizeof net);
        const bool same = buffer.size() == platform::kSharedBlockSize && ntohs(net) == port &&
                          buffer[2] == (secure ? 1 : 0) && buffer.back() == '\0';
        ::_exit(same ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class FileMappedComTest : public testsupport::StateDirTest {};

TEST_F(FileMappedComTest, AnotherProcessReadsThePublishedRecordUntilThePublisherCloses) {
    {
        CFileMappedCom publisher;
        ASSERT_TRUE(publisher.CreateFileW(kBlockName, soapRecord(44321, true)));
        EXPECT_TRUE(publisher.isOpen());
        EXPECT_EQ(readInChild(44321, true), 0);
        EXPECT_EQ(readInChild(44321, false), 1);

        struct stat st {};
        ASSERT_EQ(::stat(platform::SharedBlock::filePath("Global\\QuillmarFTPFileMappingObject").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(static_cast<std::size_t>(st.st_size), platform::kSharedBlockSize);
    }
    EXPECT_EQ(readInChild(44321, true), 2);
}

TEST_F(FileMappedComTest, ReadGivesTheDataThenZerosAndAlwaysEndsInZero) {
    CFileMappedCom publisher;
    ASSERT_TRUE(publisher.CreateFileW(kBlockName, "abc"));

    CFileMappedCom reader;
    std::string buffer = "old";
    ASSERT_TRUE(reader.OpenFile(kBlockName, buffer));
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(buffer, "abc" + std::string(253, '\0'));

    // A full block reads back as its first 255 bytes and a zero.
    const std::string full(platform::kSharedBlockSize, 'x');
    ASSERT_TRUE(publisher.CreateFileW(kBlockName, full));
    ASSERT_TRUE(reader.OpenFile(kBlockName, buffer));
    EXPECT_EQ(buffer, std::string(255, 'x') + '\0');
}

TEST_F(FileMappedComTest, ReadingWithoutPublisherFailsWithTheMissingFileText) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    CFileMappedCom reader;
    std::string buffer = "unchanged";
    EXPECT_FALSE(reader.OpenFile(kBlockName, buffer));
    EXPECT_EQ(buffer, "unchanged");
    EXPECT_FALSE(reader.isOpen());
    const auto errors = log.texts(kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"Could not open file mapping object: The system cannot find the file specified.");
}

TEST_F(FileMappedComTest, SecondPublisherJoinsTheLiveBlockAndWritesOverItsStart) {
    CFileMappedCom first;
    ASSERT_TRUE(first.CreateFileW(kBlockName, "123456"));
    {
        logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
        CFileMappedCom second;
        ASSERT_TRUE(second.CreateFileW(kBlockName, "ab"));
        EXPECT_EQ(log.texts(kInfo), std::vector<std::wstring>{L"The file mapping object already exists"});
        EXPECT_TRUE(log.texts(kError).empty());

        CFileMappedCom reader;
        std::string buffer;
        ASSERT_TRUE(reader.OpenFile(kBlockName, buffer));
        EXPECT_EQ(buffer.substr(0, 7), std::string("ab3456\0", 7));
    }
    // The block outlives the second publisher while the first still holds it.
    CFileMappedCom reader;
    std::string buffer;
    ASSERT_TRUE(reader.OpenFile(kBlockName, buffer));
    EXPECT_EQ(buffer.substr(0, 6), "ab3456");

    // An empty record succeeds and leaves the content as it was.
    ASSERT_TRUE(first.CreateFileW(kBlockName, std::string()));
    ASSERT_TRUE(reader.OpenFile(kBlockName, buffer));
    EXPECT_EQ(buffer.substr(0, 6), "ab3456");

    first.close();
    EXPECT_FALSE(reader.OpenFile(kBlockName, buffer));
}

TEST_F(FileMappedComTest, DataLongerThanTheBlockIsRefusedAndNothingIsWritten) {
    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    CFileMappedCom publisher;
    ASSERT_TRUE(publisher.CreateFileW(kBlockName, "keep"));
    EXPECT_FALSE(publisher.CreateFileW(kBlockName, std::string(platform::kSharedBlockSize + 1, 'y')));
    EXPECT_TRUE(publisher.isOpen());
    EXPECT_EQ(log.texts(kError), std::vector<std::wstring>{L"Unable to write to mapped file"});

    CFileMappedCom reader;
    std::string buffer;
    ASSERT_TRUE(reader.OpenFile(kBlockName, buffer));
    EXPECT_EQ(buffer.substr(0, 5), std::string("keep\0", 5));
}

TEST_F(FileMappedComTest, StaleBlockLeftByACrashIsReplacedByTheNextPublisher) {
    // A publisher that dies without closing leaves its file behind.
    const pid_t pid = ::fork();
    if (pid == 0) {
        CFileMappedCom crashed;
        ::_exit(crashed.CreateFileW(kBlockName, "stale!") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::string path = platform::SharedBlock::filePath("Global\\QuillmarFTPFileMappingObject");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    logtest::LogCapture log(L"server", log4cxx::Level::getTrace());
    CFileMappedCom publisher;
    ASSERT_TRUE(publisher.CreateFileW(kBlockName, "new"));
    EXPECT_TRUE(log.texts(kInfo).empty()); // a fresh block, not the stale one joined
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);

    CFileMappedCom reader;
    std::string buffer;
    ASSERT_TRUE(reader.OpenFile(kBlockName, buffer));
    EXPECT_EQ(buffer, "new" + std::string(253, '\0'));
}

} // namespace
