#include "platform/KnownFolders.h"
#include "tests/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/knownfolders-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

using testenv::ScopedEnv;

constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);

TEST(KnownFolders, UnderTheStateRootOverride) {
    TempDir root;
    ScopedEnv env("QUILLMAR_PROGRAMDATA", root.path().string());

    std::string path = "stale";
    ASSERT_EQ(platform::getKnownFolderPath(platform::KnownFolder::ProgramData, path), 0);
    EXPECT_EQ(path, root.path().string());

    ASSERT_EQ(platform::getKnownFolderPath(platform::KnownFolder::LocalAppData, path), 0);
    EXPECT_EQ(path, (root.path() / "home").string());
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(KnownFolders, LocalAppDataFollowsXdgThenHome) {
    TempDir root;
    ScopedEnv noOverride("QUILLMAR_PROGRAMDATA", std::nullopt);
    ScopedEnv home("HOME", (root.path() / "user").string());

    {
        ScopedEnv xdg("XDG_DATA_HOME", (root.path() / "xdg" / "data").string());
        std::string path;
        ASSERT_EQ(platform::getKnownFolderPath(platform::KnownFolder::LocalAppData, path), 0);
        EXPECT_EQ(path, (root.path() / "xdg" / "data").string());
        EXPECT_TRUE(fs::is_directory(path)); // made with its parents
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/data"); // not absolute: ignored
        std::string path;
        ASSERT_EQ(platform::getKnownFolderPath(platform::KnownFolder::LocalAppData, path), 0);
        EXPECT_EQ(path, (root.path() / "user" / ".local" / "share").string());
        EXPECT_TRUE(fs::is_directory(path));
    }
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(KnownFolders, FolderThatCannotBeMadeFails) {
    TempDir root;
    ScopedEnv env("QUILLMAR_PROGRAMDATA", root.path().string());
    std::ofstream(root.path() / "home") << "a file where the folder belongs";

    std::string path = "stale";
    EXPECT_EQ(platform::getKnownFolderPath(platform::KnownFolder::LocalAppData, path), kPathNotFound);
    EXPECT_TRUE(path.empty());
}

} // namespace
