// Starts the real program and checks what its start-up leaves behind: the
// data folder under the common application-data folder, the logging
// configuration of its role and the log it writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmar-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_dataFolder = m_root / "Quillmar LLC" / "Quillmar FTP Server";
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Runs the program with the given arguments and the state root set to
    // this test's folder; returns its exit status (-1 when it did not exit).
    int run(const std::vector<std::string>& args) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QUILLMAR_PROGRAMDATA=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("QUILLMAR_PROGRAMDATA=" + m_root.string());

        std::vector<char*> argv{const_cast<char*>(QUILLMAR_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t pid = 0;
        if (posix_spawn(&pid, QUILLMAR_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_root;
    fs::path m_dataFolder;
};

TEST_F(ProgramStart, RoleChoosesTheLoggingConfigurationCopiedIntoTheDataFolder) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;
        const char* absent;
    };
    const Case cases[] = {
        {{"-Service"}, "log4j.xml", "log4j_ui.xml"},
        {{"/service"}, "log4j.xml", "log4j_ui.xml"},
        {{"-AllowMultipleInstances", "SERVICE"}, "log4j.xml", "log4j_ui.xml"},
        {{}, "log4j_ui.xml", "log4j.xml"},
        {{"-Services"}, "log4j_ui.xml", "log4j.xml"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args)
            label += a + " ";
        EXPECT_EQ(run(c.args), 0) << label;
        EXPECT_TRUE(fs::is_regular_file(m_dataFolder / c.expected)) << label;
        EXPECT_FALSE(fs::exists(m_dataFolder / c.absent)) << label;
        // The copy is the shipped file.
        EXPECT_EQ(readFile(m_dataFolder / c.expected),
                  readFile(fs::path(QUILLMAR_PROGRAM).parent_path() / "data" / "logging" / c.expected))
            << label;
        fs::remove_all(m_root / "Quillmar LLC");
    }
}

TEST_F(ProgramStart, KeepsTheAdministratorsLoggingConfiguration) {
    fs::create_directories(m_dataFolder);
    // A configuration of the administrator's own: everything from DEBUG
    // into a file of its own name.
    const std::string own =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<log4j:configuration xmlns:log4j=\"http://jakarta.apache.org/log4j/\">\n"
        "  <appender name=\"Own\" class=\"FileAppender\">\n"
        "    <param name=\"File\" value=\"own.log\"/>\n"
        "    <layout class=\"PatternLayout\"><param name=\"ConversionPattern\" value=\"%p %c %m%n\"/></layout>\n"
        "  </appender>\n"
        "  <root><level value=\"DEBUG\"/><appender-ref ref=\"Own\"/></root>\n"
        "</log4j:configuration>\n";
    std::ofstream(m_dataFolder / "log4j.xml") << own;

    ASSERT_EQ(run({"-Service"}), 0);

    EXPECT_EQ(readFile(m_dataFolder / "log4j.xml"), own);
    // Relative file names are relative to the data folder, which the
    // program made its working directory.
    const std::string log = readFile(m_dataFolder / "own.log");
    EXPECT_NE(log.find("DEBUG server Service start-up complete"), std::string::npos) << log;
}

TEST_F(ProgramStart, WritesItsLogBelowTheDataFolderOnly) {
    ASSERT_EQ(run({"-Service"}), 0);
    EXPECT_TRUE(fs::is_regular_file(m_dataFolder / "log" / "server.log"));
    // Nothing is created beside the data folder's company folder except the
    // platform's own state folders.
    for (const auto& entry : fs::directory_iterator(m_root)) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "Quillmar LLC" || name == "etc" || name == "run" || name == "home") << name;
    }
}

} // namespace
