#pragma once
// Shared set-up of the users-file and groups-file tests: a fresh data folder
// (also the machine-wide state root), crypto started, and small helpers for
// documents on disk.

#include "shared/Common/CharConvert.h"
#include "shared/Security/SSLUtils.h"
#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace accountxmltest {

class DataFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    void SetUp() override
    {
        m_dir = testsupport::makeTempDir("quillmar-accountxml-");
        ASSERT_FALSE(m_dir.empty());
        ::setenv("QUILLMAR_PROGRAMDATA", m_dir.c_str(), 1);
    }

    void TearDown() override
    {
        ::unsetenv("QUILLMAR_PROGRAMDATA");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::wstring wpath(const std::string& name) const { return convert::Utf8ToWide(path(name)); }
    const std::string& dir() const { return m_dir; }
    std::wstring wdir() const { return convert::Utf8ToWide(m_dir); }

    // Every file below the folder, relative to it, sorted.
    std::vector<std::string> listFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir))
            if (entry.is_regular_file())
                files.push_back(std::filesystem::relative(entry.path(), m_dir).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Validates the document at `file` against the generated schema with the
    // root "quillmar" of the ns1 type `rootType`; reports xmllint's messages.
    void expectValid(const std::string& file, const std::string& rootType) const
    {
        std::string messages;
        EXPECT_EQ(schematest::validateWithXmllint(m_dir, file, rootType, messages), 0) << messages;
    }

private:
    std::string m_dir;
};

} // namespace accountxmltest
