#include "shared/Security/PrivateFileWriter.h"

#include "tests/shared/Security/KeyFilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using keyfiles::readFile;

std::size_t entriesIn(const keyfiles::fs::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : keyfiles::fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(PrivateFileWriter, CommittedFileIsOwnerOnlyWhateverTheUmask)
{
    keyfiles::TempDir dir;
    const mode_t old = ::umask(0);
    CPrivateFileWriter writer(dir.file("secret.key"));
    const bool opened = writer.open();
    ::umask(old);
    ASSERT_TRUE(opened);
    ASSERT_EQ(BIO_puts(writer.bio(), "key material\n"), 13);
    EXPECT_FALSE(keyfiles::fs::exists(dir.file("secret.key"))) << "nothing at the target before the commit";
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(readFile(dir.file("secret.key")), "key material\n");
    EXPECT_EQ(keyfiles::permissions(dir.file("secret.key")), 0600u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(PrivateFileWriter, UncommittedWriteLeavesTheOldFileAndNoTemporary)
{
    keyfiles::TempDir dir;
    keyfiles::writeFile(dir.file("secret.key"), "old\n");
    {
        CPrivateFileWriter writer(dir.file("secret.key"));
        ASSERT_TRUE(writer.open());
        BIO_puts(writer.bio(), "half a ke");
        EXPECT_EQ(entriesIn(dir.path()), 2u);
    }
    EXPECT_EQ(readFile(dir.file("secret.key")), "old\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(PrivateFileWriter, FolderThatDoesNotExist)
{
    keyfiles::TempDir dir;
    CPrivateFileWriter writer(dir.file("missing/secret.key"));
    EXPECT_FALSE(writer.open());
    EXPECT_EQ(writer.bio(), nullptr);
    EXPECT_FALSE(writer.commit());
    CPrivateFileWriter unnamed("");
    EXPECT_FALSE(unnamed.open());
}

} // namespace
