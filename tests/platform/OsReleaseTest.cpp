#include "platform/OsRelease.h"

#include "tests/platform/StateDirFixture.h"

#include "tests/platform/CaseLabel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include <sys/utsname.h>

namespace {

using testlabel::label;

using platform::OsReleaseFields;

struct ValueCase {
    const char* line;
    const char* key;
    std::optional<std::string> value; // nothing: the line is skipped
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << label(c.line); }

class OsReleaseValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OsReleaseValueTest, OneLine) {
    const ValueCase& c = GetParam();
    const OsReleaseFields fields = platform::parseOsRelease(c.line);
    if (!c.value) {
        EXPECT_TRUE(fields.empty()) << c.line;
        return;
    }
    ASSERT_EQ(fields.size(), 1u) << c.line;
    const auto it = fields.find(c.key);
    ASSERT_NE(it, fields.end()) << c.line;
    EXPECT_EQ(it->second, *c.value) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OsReleaseValueTest,
    ::testing::Values(
        ValueCase{R"~(PRETTY_NAME="Debian GNU/Linux 12 (bookworm)")~", "PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        ValueCase{"ID=debian", "ID", "debian"},
        ValueCase{"NAME='Fedora Linux'", "NAME", "Fedora Linux"},
        ValueCase{R"~(NAME='it''s')~", "NAME", "its"},
        ValueCase{R"~(X="say \"hi\" \$HOME \\ \`x\` \n")~", "X", R"~(say "hi" $HOME \ `x` \n)~"},
        ValueCase{R"~(X='a\"b')~", "X", R"~(a\"b)~"},
        ValueCase{R"~(X="a"'b'c\ d)~", "X", "abc d"},
        ValueCase{"X=", "X", ""},
        ValueCase{R"~(X="")~", "X", ""},
        ValueCase{"  ID=debian  ", "ID", "debian"},
        ValueCase{"ID = debian", "ID", "debian"},
        ValueCase{"ID=debian # the distribution", "ID", "debian"},
        ValueCase{"ID=debian\r", "ID", "debian"},
        ValueCase{"LOGO=\"\xC3\xA9l\xC3\xA9ment\"", "LOGO", "\xC3\xA9l\xC3\xA9ment"},
        ValueCase{"# PRETTY_NAME=\"commented\"", "", std::nullopt},
        ValueCase{"   # indented comment", "", std::nullopt},
        ValueCase{"no assignment here", "", std::nullopt},
        ValueCase{"X=\"unclosed", "", std::nullopt},
        ValueCase{"X='unclosed", "", std::nullopt},
        ValueCase{"X=two words", "", std::nullopt},
        ValueCase{"X=continued\\", "", std::nullopt},
        ValueCase{"1X=a", "", std::nullopt},
        ValueCase{"X-Y=a", "", std::nullopt},
        ValueCase{"=a", "", std::nullopt},
        ValueCase{"", "", std::nullopt}));

TEST(OsReleaseParseTest, WholeFileKeepsEveryValidLineAndTheLastOfARepeatedName) {
    const char* text = "# os-release of a test system\n"
                       "\n"
                       "NAME=\"Test Linux\"\r\n"
                       "VERSION_ID=\"1.2\"\n"
                       "broken line\n"
                       "VERSION_ID=3\n"
                       "VARIANT_ID=server"; // no final line break
    const OsReleaseFields fields = platform::parseOsRelease(text);
    EXPECT_EQ(fields, (OsReleaseFields{{"NAME", "Test Linux"}, {"VERSION_ID", "3"}, {"VARIANT_ID", "server"}}));
    EXPECT_EQ(fields.count("PRETTY_NAME"), 0u);
}

using OsReleaseFileTest = testsupport::StateDirTest;

TEST_F(OsReleaseFileTest, EtcTakesPrecedenceOverUsrLib) {
    writeStateFile("/usr/lib/os-release", "ID=vendor\n");
    auto fields = platform::readOsRelease(stateDir());
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("ID"), "vendor");

    writeStateFile("/etc/os-release", "ID=local\n");
    fields = platform::readOsRelease(stateDir() + "/");
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("ID"), "local");
}

TEST_F(OsReleaseFileTest, MissingOrOversizedFileGivesNothing) {
    EXPECT_FALSE(platform::readOsRelease(stateDir()));

    writeStateFile("/usr/lib/os-release", "ID=vendor\n");
    writeStateFile("/etc/os-release", "ID=big\n" + std::string(64 * 1024, '#'));
    EXPECT_FALSE(platform::readOsRelease(stateDir())) << "an unusable /etc/os-release is not passed over";
}

TEST_F(OsReleaseFileTest, VersionRecordWithoutOsReleaseStillDescribesTheKernel) {
    platform::OsVersionInfo info;
    info.osRelease["STALE"] = "x";
    ASSERT_TRUE(platform::getVersionInfo(info, stateDir()));
    EXPECT_EQ(info.sysname, "Linux");
    EXPECT_FALSE(info.release.empty());
    EXPECT_TRUE(info.osRelease.empty());
}

struct ReleaseCase {
    const char* release;
    DWORD major, minor, patch;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << label(c.release); }

class KernelReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(KernelReleaseTest, LeadingNumbers) {
    const ReleaseCase& c = GetParam();
    const platform::KernelReleaseNumbers n = platform::parseKernelRelease(c.release);
    EXPECT_EQ(n.major, c.major) << c.release;
    EXPECT_EQ(n.minor, c.minor) << c.release;
    EXPECT_EQ(n.patch, c.patch) << c.release;
}

INSTANTIATE_TEST_SUITE_P(Releases, KernelReleaseTest,
                         ::testing::Values(ReleaseCase{"6.1.0-18-amd64", 6, 1, 0},
                                           ReleaseCase{"6.18.44-fc-v2771", 6, 18, 44},
                                           ReleaseCase{"5.10", 5, 10, 0}, ReleaseCase{"4.19.0.1", 4, 19, 0},
                                           ReleaseCase{"3.x.5", 3, 0, 0}, ReleaseCase{"", 0, 0, 0},
                                           ReleaseCase{"abc", 0, 0, 0}, ReleaseCase{"1234567890.1", 0, 0, 0},
                                           ReleaseCase{"6.1234567890.1", 6, 0, 0}));

TEST(OsReleaseMachineTest, RunningSystemDescribesItself) {
    platform::OsVersionInfo info;
    ASSERT_TRUE(platform::getVersionInfo(info));
    EXPECT_EQ(info.sysname, "Linux");
    EXPECT_FALSE(info.machine.empty());
    EXPECT_GE(info.majorVersion, 2u);
    EXPECT_TRUE(info.release.starts_with(std::to_string(info.majorVersion) + "." + std::to_string(info.minorVersion)))
        << info.release;

    const auto fields = platform::readOsRelease();
    ASSERT_TRUE(fields) << "this machine has no readable os-release";
    EXPECT_EQ(*fields, info.osRelease);
    EXPECT_TRUE(fields->count("PRETTY_NAME") || fields->count("NAME"));
}

} // namespace
