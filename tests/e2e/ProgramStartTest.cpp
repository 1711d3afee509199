// Starts the real program and checks what its start-up leaves behind: the
// data folder under the common application-data folder, the logging
// configuration of its role and the log it writes.

#include "tests/e2e/ProgramProcess.h"

#include "XmlSerializers/Listeners/XMLInterfaceSerializer2.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_root.path().empty());
        m_dataFolder = m_root.path() / "Quillmar LLC" / "Quillmar FTP Server";
    }

    fs::path output(const std::string& name) const { return m_root.path() / (name + ".out"); }
    static fs::path shipped(const char* name) {
        return testpaths::binaryDir() / "data" / "logging" / name;
    }

    // An empty listeners file: the server then opens no listener of its
    // own choosing, and its administration listener takes a port of the
    // test's block, so these tests take no well-known port.
    void writeNoListeners() {
        fs::create_directories(m_dataFolder);
        CXMLInterfaceSerializer2::Listeners none;
        CXMLInterfaceSerializer2 serializer(none);
        std::wstring error;
        ASSERT_TRUE(serializer.save((m_dataFolder / "listeners_7.0.xml").wstring(), error));
    }

    // Runs the service role until its log says it started, then stops it.
    void runServiceBriefly(const std::vector<std::string>& args, const std::string& label) {
        writeNoListeners();
        ASSERT_TRUE(m_ports.valid()) << "no free block of ports";
        ProgramProcess server(m_root.path(),
                              {{kAdminListenerPortVariable, std::to_string(m_ports.listenerPort(0))}});
        ASSERT_TRUE(server.start(args, output(label)));
        EXPECT_TRUE(waitFor([&] { return fs::exists(m_dataFolder / "log4j.xml"); }, 30s)) << label;
        // Let it finish its start before asking it to stop.
        waitFor([&] { return readFile(m_dataFolder / "log" / "server.log").find("Listener") != std::string::npos; },
                10s);
        ASSERT_TRUE(server.signal(SIGTERM));
        const auto status = server.waitExit(30s);
        ASSERT_TRUE(status.has_value()) << label;
        EXPECT_EQ(*status, 0) << label;
    }

    TempRoot m_root;
    fs::path m_dataFolder;
    PortBlock m_ports;
};

TEST_F(ProgramStart, ConsoleRoleTakesTheConsoleLoggingConfiguration) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-Services"}, {"-Start"}}) {
        std::string label;
        for (const auto& a : args)
            label += a + " ";
        ProgramProcess program(m_root.path(), {{"QUILLMAR_SERVICE_MANAGER", "builtin"}});
        // No console here, and no service installed to start: -1 either way.
        EXPECT_EQ(program.run(args, output("console")), 255) << label;
        EXPECT_EQ(readFile(m_dataFolder / "log4j_ui.xml"), readFile(shipped("log4j_ui.xml"))) << label;
        EXPECT_FALSE(fs::exists(m_dataFolder / "log4j.xml")) << label;
        fs::remove_all(m_root.path() / "Quillmar LLC");
    }
}

TEST_F(ProgramStart, ServiceRoleTakesTheServiceLoggingConfiguration) {
    runServiceBriefly({"-AllowMultipleInstances", "/service"}, "service");
    EXPECT_EQ(readFile(m_dataFolder / "log4j.xml"), readFile(shipped("log4j.xml")));
    EXPECT_FALSE(fs::exists(m_dataFolder / "log4j_ui.xml"));
}

TEST_F(ProgramStart, KeepsTheAdministratorsLoggingConfiguration) {
    fs::create_directories(m_dataFolder);
    // A configuration of the administrator's own: everything from DEBUG
    // into a file of its own name.
    const std::string own =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<log4j:configuration xmlns:log4j=\"http://jakarta.apache.org/log4j/\">\n"
        "  <categoryFactory class=\"XFactory\"/>\n"
        "  <appender name=\"Own\" class=\"FileAppender\">\n"
        "    <param name=\"File\" value=\"own.log\"/>\n"
        "    <layout class=\"PatternLayout\"><param name=\"ConversionPattern\" value=\"%p %c %m%n\"/></layout>\n"
        "  </appender>\n"
        "  <root><level value=\"DEBUG\"/><appender-ref ref=\"Own\"/></root>\n"
        "</log4j:configuration>\n";
    writeFile(m_dataFolder / "log4j.xml", own);

    runServiceBriefly({"-Service"}, "own");

    EXPECT_EQ(readFile(m_dataFolder / "log4j.xml"), own);
    // Relative file names are relative to the data folder, which the
    // program made its working directory.
    const std::string log = readFile(m_dataFolder / "own.log");
    EXPECT_NE(log.find("SYSTEM server The server has shutdown"), std::string::npos) << log;
}

TEST_F(ProgramStart, WritesBelowTheDataFolderOnly) {
    runServiceBriefly({"-Service"}, "service");
    EXPECT_TRUE(fs::is_regular_file(m_dataFolder / "log" / "server.log"));
    // Nothing is created beside the data folder's company folder except the
    // platform's own state folders and this test's output.
    for (const auto& entry : fs::directory_iterator(m_root.path())) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "Quillmar LLC" || name == "etc" || name == "run" || name == "home" ||
                    entry.path().extension() == ".out")
            << name;
    }
}

} // namespace
} // namespace e2e
