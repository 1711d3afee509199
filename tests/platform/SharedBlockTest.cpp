#include "platform/SharedBlock.h"
#include "platform/StateRoot.h"

#include "tests/platform/StateDirFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class SharedBlockTest : public testsupport::StateDirTest {};

TEST_F(SharedBlockTest, NamesStayInsideTheRuntimeFolderAndNeverShareAFile) {
    const std::string folder = platform::runtimeStateDir() + "/";
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Global\\QuillmarFTPFileMappingObject", "block-Global%5CQuillmarFTPFileMappingObject"},
        {"../../etc/passwd", "block-%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
        {"a%2F", "block-a%252F"},
        {"a/", "block-a%2F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SharedBlock::filePath(c.name), folder + c.file) << c.name;

    platform::SharedBlock block;
    bool existed = true;
    EXPECT_EQ(platform::SharedBlock::create(std::string(300, 'n'), block, existed), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(block.valid());
}

TEST_F(SharedBlockTest, AFileShorterThanTheBlockIsRefusedInsteadOfFaulting) {
    ASSERT_TRUE(platform::ensureDirectory(platform::runtimeStateDir()));
    std::ofstream(platform::SharedBlock::filePath("short")) << "tiny";

    platform::SharedBlock reader;
    ASSERT_EQ(platform::SharedBlock::open("short", reader), ERROR_SUCCESS);
    platform::SharedBlockView view;
    EXPECT_EQ(view.map(reader), ERROR_HANDLE_EOF);
    EXPECT_EQ(view.data(), nullptr);

    // No publisher holds it: a new publisher replaces it with a whole block.
    platform::SharedBlock publisher;
    bool existed = true;
    ASSERT_EQ(platform::SharedBlock::create("short", publisher, existed), ERROR_SUCCESS);
    EXPECT_FALSE(existed);
    ASSERT_EQ(view.map(publisher), ERROR_SUCCESS);
    EXPECT_EQ(view.size(), platform::kSharedBlockSize);
    view.data()[0] = 7;
    EXPECT_EQ(view.unmap(), ERROR_SUCCESS);

    ASSERT_EQ(platform::SharedBlock::open("short", reader), ERROR_SUCCESS);
    ASSERT_EQ(view.map(reader), ERROR_SUCCESS);
    EXPECT_EQ(view.data()[0], 7);
    EXPECT_EQ(view.data()[platform::kSharedBlockSize - 1], 0);
}

TEST_F(SharedBlockTest, TheLastPublisherRemovesTheFileAMovedBlockStaysOpen) {
    platform::SharedBlock first;
    platform::SharedBlock second;
    bool existed = false;
    ASSERT_EQ(platform::SharedBlock::create("shared", first, existed), ERROR_SUCCESS);
    EXPECT_FALSE(existed);
    ASSERT_EQ(platform::SharedBlock::create("shared", second, existed), ERROR_SUCCESS);
    EXPECT_TRUE(existed);

    platform::SharedBlock moved = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_TRUE(moved.valid());
    second.close();
    platform::SharedBlock reader;
    EXPECT_EQ(platform::SharedBlock::open("shared", reader), ERROR_SUCCESS);
    moved.close();
    EXPECT_EQ(platform::SharedBlock::open("shared", reader), ERROR_FILE_NOT_FOUND);
}

} // namespace
