#include "ServerAPI/VirtualDirectory.h"
#include "ServerAPI/VirtualDirectoryMerge.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

constexpr std::int32_t kRead = 0x0001;
constexpr std::int32_t kWrite = 0x0002;
constexpr std::int32_t kListFiles = 0x0040;

using Names = CVirtualDirectory::NameSet;

CVirtualDirectory virtualDirectory(const std::wstring& name, const std::wstring& path, std::int32_t permissions,
                        std::optional<Names> groups = std::nullopt) {
    return CVirtualDirectory(CRootDir(name, path, permissions), groups.has_value(), false, std::move(groups));
}

TEST(VirtualDirectory, MergeNames) {
    CVirtualDirectory own = virtualDirectory(L"a", L"/a", 0);
    own.mergeNames(std::nullopt);
    EXPECT_FALSE(own.groupNames); // nothing to add: no set is made

    own.mergeNames(Names{L"staff", L"ops"});
    EXPECT_EQ(own.groupNames, (Names{L"", L"ops", L"staff"})); // the user's own entry shows as the empty name

    CVirtualDirectory fromGroup = virtualDirectory(L"a", L"/a", 0, Names{L"staff"});
    fromGroup.mergeNames(Names{L"staff", L"web"});
    EXPECT_EQ(fromGroup.groupNames, (Names{L"staff", L"web"}));
}

TEST(VirtualDirectory, CopiesEveryField) {
    const CVirtualDirectory original(CRootDir(L"alice", L"/srv/home/alice", kRead | kListFiles), true, true,
                                     L"%USER%", Names{L"staff"});
    const CVirtualDirectory copy = original;
    EXPECT_EQ(copy.name, L"alice");
    EXPECT_EQ(copy.path, L"/srv/home/alice");
    EXPECT_EQ(copy.permissions, kRead | kListFiles);
    EXPECT_TRUE(copy.isGroupDirectory);
    EXPECT_TRUE(copy.isFirstDirectory);
    EXPECT_EQ(copy.configuredName, L"%USER%");
    EXPECT_EQ(copy.groupNames, original.groupNames);

    CVirtualDirectory target = virtualDirectory(L"x", L"/x", 0, Names{L"g"});
    target = virtualDirectory(L"y", L"/y", kWrite);
    EXPECT_FALSE(target.groupNames); // a source without a set removes the target's
    EXPECT_FALSE(target.isGroupDirectory);
    EXPECT_EQ(target.configuredName, L"y");

    CVirtualDirectory& self = target;
    target = self;
    EXPECT_EQ(target.name, L"y");
    EXPECT_EQ(target.permissions, kWrite);
}

TEST(VirtualDirectory, ConfiguredNameDefaultsToTheDirectorysName) {
    const CVirtualDirectory plain(CRootDir(L"Docs", L"/srv/docs", kRead), false, false);
    EXPECT_EQ(plain.configuredName, L"Docs");
    EXPECT_FALSE(plain.groupNames);
}

TEST(RootDir, MoveEmptiesTheSourceAndCopyLeavesIt) {
    CRootDir source(L"Docs", L"/srv/docs", kRead | kWrite);
    const CRootDir copied = source;
    EXPECT_EQ(source.name, L"Docs");
    EXPECT_EQ(copied.path, L"/srv/docs");

    const CRootDir moved = std::move(source);
    EXPECT_EQ(moved.name, L"Docs");
    EXPECT_EQ(moved.path, L"/srv/docs");
    EXPECT_EQ(moved.permissions, kRead | kWrite);
    EXPECT_TRUE(source.name.empty()); // NOLINT(bugprone-use-after-move): the state after a move is defined
    EXPECT_TRUE(source.path.empty());

    CRootDir assigned(L"a", L"/a", 0);
    CRootDir other(L"Long name that is not held inline", L"/a/long/real/path/beyond/any/small/buffer", kListFiles);
    assigned = std::move(other);
    EXPECT_EQ(assigned.name, L"Long name that is not held inline");
    EXPECT_EQ(assigned.permissions, kListFiles);
    EXPECT_TRUE(other.name.empty());
    EXPECT_TRUE(other.path.empty());

    const CRootDir empty;
    EXPECT_TRUE(empty.name.empty());
    EXPECT_EQ(empty.permissions, 0);
}

TEST(VirtualDirectoryMerge, SameNameAndPathMergeRightsAndNames) {
    VirtualDirectoryList user{virtualDirectory(L"shared", L"/srv/Shared", kWrite), virtualDirectory(L"home", L"/home/u", kRead)};
    mergeVirtualDirectory(user, virtualDirectory(L"Shared", L"/srv/Shared", kRead, Names{L"staff"}));
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user[0].name, L"shared"); // the first list's entry stays as it was named
    EXPECT_EQ(user[0].permissions, kRead | kWrite);
    EXPECT_EQ(user[0].groupNames, (Names{L"", L"staff"}));

    mergeVirtualDirectory(user, virtualDirectory(L"Other", L"/srv/other", kListFiles, Names{L"ops"}));
    ASSERT_EQ(user.size(), 3u);
    EXPECT_EQ(user[2].name, L"Other");
    EXPECT_EQ(user[2].permissions, kListFiles);
    EXPECT_EQ(user[2].groupNames, (Names{L"ops"}));
}

TEST(VirtualDirectoryMerge, RealPathsDifferingInCaseAreDifferentFolders) {
    VirtualDirectoryList user{virtualDirectory(L"shared", L"/srv/shared", kWrite)};
    mergeVirtualDirectory(user, virtualDirectory(L"Shared", L"/srv/Shared", kRead));
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user[0].permissions, kWrite);
    EXPECT_EQ(user[1].path, L"/srv/Shared");
    EXPECT_EQ(user[1].permissions, kRead);

    // Same path under another name is another entry too.
    mergeVirtualDirectory(user, virtualDirectory(L"alias", L"/srv/shared", kListFiles));
    EXPECT_EQ(user.size(), 3u);
}

TEST(VirtualDirectoryMerge, ListsKeepTheFirstOrderAndAppendInTheSecondOrder) {
    VirtualDirectoryList user{virtualDirectory(L"b", L"/b", kRead), virtualDirectory(L"a", L"/a", kRead)};
    const VirtualDirectoryList group{virtualDirectory(L"z", L"/z", kListFiles, Names{L"g1"}), virtualDirectory(L"A", L"/a", kWrite, Names{L"g1"}),
                                     virtualDirectory(L"y", L"/y", kListFiles, Names{L"g1"})};
    mergeVirtualDirectories(user, group);
    ASSERT_EQ(user.size(), 4u);
    EXPECT_EQ(user[0].name, L"b");
    EXPECT_EQ(user[1].name, L"a");
    EXPECT_EQ(user[1].permissions, kRead | kWrite);
    EXPECT_EQ(user[2].name, L"z");
    EXPECT_EQ(user[3].name, L"y");

    // A second group merges into entries the first group added.
    const VirtualDirectoryList second{virtualDirectory(L"Z", L"/z", kWrite, Names{L"g2"})};
    mergeVirtualDirectories(user, second.begin(), second.end());
    ASSERT_EQ(user.size(), 4u);
    EXPECT_EQ(user[2].permissions, kListFiles | kWrite);
    EXPECT_EQ(user[2].groupNames, (Names{L"g1", L"g2"}));
}

TEST(VirtualDirectoryMerge, AListMergedIntoItselfKeepsItsEntries) {
    VirtualDirectoryList list{virtualDirectory(L"a", L"/a", kRead, Names{L"g"}), virtualDirectory(L"b", L"/b", kWrite)};
    mergeVirtualDirectories(list, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].groupNames, (Names{L"g"}));
    EXPECT_EQ(list[1].permissions, kWrite);
}

TEST(VirtualDirectoryMerge, AddPermissions) {
    CVirtualDirectory directory = virtualDirectory(L"a", L"/a", kRead);
    addPermissions(directory, kWrite | kListFiles);
    EXPECT_EQ(directory.permissions, kRead | kWrite | kListFiles);
    addPermissions(directory, 0);
    EXPECT_EQ(directory.permissions, kRead | kWrite | kListFiles);
}

} // namespace
