#include "shared/File/VirtualDirectory.h"
#include "shared/File/VirtualDirectoryMerge.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

constexpr std::int32_t kRead = 0x0001;
constexpr std::int32_t kWrite = 0x0002;
constexpr std::int32_t kList = 0x0040;

using Names = CVirtualDirectory::NameSet;

CVirtualDirectory entry(const std::wstring& name, const std::wstring& path, std::int32_t permissions,
                        std::optional<Names> groups = std::nullopt) {
    return CVirtualDirectory(CRootDir(name, path, permissions), std::move(groups));
}

TEST(VirtualDirectory, MergeNames) {
    CVirtualDirectory own = entry(L"a", L"/a", 0);
    own.mergeNames(std::nullopt);
    EXPECT_FALSE(own.groupNames); // nothing to add: no set is made

    own.mergeNames(Names{L"staff", L"ops"});
    EXPECT_EQ(own.groupNames, (Names{L"", L"ops", L"staff"})); // the user's own entry shows as the empty name

    CVirtualDirectory fromGroup = entry(L"a", L"/a", 0, Names{L"staff"});
    fromGroup.mergeNames(Names{L"staff", L"web"});
    EXPECT_EQ(fromGroup.groupNames, (Names{L"staff", L"web"}));
}

TEST(VirtualDirectory, CopiesEveryField) {
    const CVirtualDirectory original = entry(L"Shared", L"/srv/shared", kRead | kList, Names{L"staff"});
    CVirtualDirectory copy = original;
    EXPECT_EQ(copy.name, L"Shared");
    EXPECT_EQ(copy.path, L"/srv/shared");
    EXPECT_EQ(copy.permissions, kRead | kList);
    EXPECT_EQ(copy.groupNames, original.groupNames);

    CVirtualDirectory target = entry(L"x", L"/x", 0, Names{L"g"});
    target = entry(L"y", L"/y", kWrite);
    EXPECT_FALSE(target.groupNames); // a source without a set removes the target's
}

TEST(VirtualDirectoryMerge, SameNameAndPathMergeRightsAndNames) {
    VirtualDirectoryList user{entry(L"shared", L"/srv/Shared", kWrite), entry(L"home", L"/home/u", kRead)};
    mergeVirtualDirectory(user, entry(L"Shared", L"/srv/Shared", kRead, Names{L"staff"}));
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user[0].name, L"shared"); // the first list's entry stays as it was named
    EXPECT_EQ(user[0].permissions, kRead | kWrite);
    EXPECT_EQ(user[0].groupNames, (Names{L"", L"staff"}));

    mergeVirtualDirectory(user, entry(L"Other", L"/srv/other", kList, Names{L"ops"}));
    ASSERT_EQ(user.size(), 3u);
    EXPECT_EQ(user[2].name, L"Other");
    EXPECT_EQ(user[2].permissions, kList);
    EXPECT_EQ(user[2].groupNames, (Names{L"ops"}));
}

TEST(VirtualDirectoryMerge, RealPathsDifferingInCaseAreDifferentFolders) {
    VirtualDirectoryList user{entry(L"shared", L"/srv/shared", kWrite)};
    mergeVirtualDirectory(user, entry(L"Shared", L"/srv/Shared", kRead));
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user[0].permissions, kWrite);
    EXPECT_EQ(user[1].path, L"/srv/Shared");
    EXPECT_EQ(user[1].permissions, kRead);

    // Same path under another name is another entry too.
    mergeVirtualDirectory(user, entry(L"alias", L"/srv/shared", kList));
    EXPECT_EQ(user.size(), 3u);
}

TEST(VirtualDirectoryMerge, ListsKeepTheFirstOrderAndAppendInTheSecondOrder) {
    VirtualDirectoryList user{entry(L"b", L"/b", kRead), entry(L"a", L"/a", kRead)};
    const VirtualDirectoryList group{entry(L"z", L"/z", kList, Names{L"g1"}), entry(L"A", L"/a", kWrite, Names{L"g1"}),
                                     entry(L"y", L"/y", kList, Names{L"g1"})};
    mergeVirtualDirectories(user, group);
    ASSERT_EQ(user.size(), 4u);
    EXPECT_EQ(user[0].name, L"b");
    EXPECT_EQ(user[1].name, L"a");
    EXPECT_EQ(user[1].permissions, kRead | kWrite);
    EXPECT_EQ(user[2].name, L"z");
    EXPECT_EQ(user[3].name, L"y");

    // A second group merges into entries the first group added.
    const VirtualDirectoryList second{entry(L"Z", L"/z", kWrite, Names{L"g2"})};
    mergeVirtualDirectories(user, second.begin(), second.end());
    ASSERT_EQ(user.size(), 4u);
    EXPECT_EQ(user[2].permissions, kList | kWrite);
    EXPECT_EQ(user[2].groupNames, (Names{L"g1", L"g2"}));
}

TEST(VirtualDirectoryMerge, AListMergedIntoItselfKeepsItsEntries) {
    VirtualDirectoryList list{entry(L"a", L"/a", kRead, Names{L"g"}), entry(L"b", L"/b", kWrite)};
    mergeVirtualDirectories(list, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].groupNames, (Names{L"g"}));
    EXPECT_EQ(list[1].permissions, kWrite);
}

TEST(VirtualDirectoryMerge, AddPermissions) {
    CVirtualDirectory directory = entry(L"a", L"/a", kRead);
    addPermissions(directory, kWrite | kList);
    EXPECT_EQ(directory.permissions, kRead | kWrite | kList);
    addPermissions(directory, 0);
    EXPECT_EQ(directory.permissions, kRead | kWrite | kList);
}

} // namespace
