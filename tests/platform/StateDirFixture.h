#pragma once
// A fresh temporary folder for the machine-wide state of one test:
// QUILLMAR_PROGRAMDATA points at it while the test runs, and it is removed
// afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::string makeTempDir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

class StateDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = makeTempDir("quillmar-state-");
        ASSERT_FALSE(m_dir.empty());
        ::setenv("QUILLMAR_PROGRAMDATA", m_dir.c_str(), 1);
    }

    void TearDown() override {
        ::unsetenv("QUILLMAR_PROGRAMDATA");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    const std::string& stateDir() const { return m_dir; }

private:
    std::string m_dir;
};

} // namespace testsupport
