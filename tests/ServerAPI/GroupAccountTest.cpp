#include "ServerAPI/GroupAccount.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GroupAccount, Defaults) {
    const CGroupAccount group;
    EXPECT_TRUE(group.name.empty());
    EXPECT_TRUE(group.isAllowPasswordChange);
    EXPECT_EQ(group.maxLoginsAllowed, -1);
    EXPECT_EQ(group.protocols, 31);
    EXPECT_TRUE(group.mfa.allowed);
    EXPECT_EQ(group.mfa.MFAPolicySSH, 1);
    EXPECT_FALSE(group.isAnonymous || group.isSimpleDirectoryMode || group.isDisabled || group.requireSecureControl ||
                 group.requireSecureData || group.mfa.required || group.mfa.requiredFTP);
    EXPECT_EQ(group.disableAfterTime, 0);
    EXPECT_EQ(group.maxUploadFilesize, 0u);
    EXPECT_TRUE(group.ipAllowedList.empty());
    EXPECT_TRUE(group.rootList.empty());
}

TEST(GroupAccount, ValueConstructor) {
    const CGroupAccount group(L"staff", true, 5, true, true, true, true, 777, 1024, false, IpAccessList(3));
    EXPECT_EQ(group.name, L"staff");
    EXPECT_TRUE(group.isAnonymous);
    EXPECT_EQ(group.maxLoginsAllowed, 5);
    EXPECT_TRUE(group.isSimpleDirectoryMode);
    EXPECT_TRUE(group.isDisabled);
    EXPECT_TRUE(group.requireSecureControl);
    EXPECT_TRUE(group.requireSecureData);
    EXPECT_EQ(group.disableAfterTime, 777);
    EXPECT_EQ(group.maxUploadFilesize, 1024u);
    EXPECT_FALSE(group.isAllowPasswordChange);
    EXPECT_EQ(group.ipAllowedList.size(), 3u);
    EXPECT_EQ(group.protocols, 31);
    EXPECT_TRUE(group.mfa.allowed);
    EXPECT_TRUE(group.desc.empty());
}

TEST(GroupAccount, AddDirectoryKeepsOrReplaces) {
    CGroupAccount group;
    ASSERT_TRUE(group.addVirtualDirectory(CRootDir(L"docs", L"/srv/docs", 0x1), DirectoryAddMode::keepExisting));
    ASSERT_TRUE(group.addVirtualDirectory(CRootDir(L"pub", L"/srv/pub", 0x61), DirectoryAddMode::keepExisting));

    EXPECT_FALSE(group.addVirtualDirectory(CRootDir(L"Docs", L"/new", 0x3), DirectoryAddMode::keepExisting));
    ASSERT_EQ(group.rootList.size(), 2u);
    EXPECT_EQ(group.rootList[0].name, L"docs");
    EXPECT_EQ(group.rootList[0].path, L"/srv/docs");

    EXPECT_TRUE(group.addVirtualDirectory(CRootDir(L"Docs", L"/new", 0x3), DirectoryAddMode::replaceExisting));
    ASSERT_EQ(group.rootList.size(), 2u);
    EXPECT_EQ(group.rootList[0].name, L"Docs");
    EXPECT_EQ(group.rootList[0].path, L"/new");
    EXPECT_EQ(group.rootList[0].permissions, 0x3);

    // Whatever object is added, the list keeps only the entry's three fields.
    const CVirtualDirectory session(CRootDir(L"home", L"/srv/home", 0x40), true, true, L"%USER%",
                                    CVirtualDirectory::NameSet{L"g"});
    EXPECT_TRUE(group.addVirtualDirectory(session, DirectoryAddMode::keepExisting));
    ASSERT_EQ(group.rootList.size(), 3u);
    EXPECT_EQ(group.rootList[2].name, L"home");
    EXPECT_EQ(group.rootList[2].permissions, 0x40);
}

TEST(GroupAccount, LookupAndRemoveOfDuplicateNames) {
    CGroupAccount group;
    group.rootList = {CRootDir(L"Share", L"/a", 1), CRootDir(L"other", L"/b", 2), CRootDir(L"SHARE", L"/c", 4)};

    CRootDir out(L"before", L"/before", 9);
    EXPECT_FALSE(group.getVirtualDirectory(L"none", out));
    EXPECT_EQ(out.name, L"before");
    EXPECT_TRUE(group.getVirtualDirectory(L"share", out));
    EXPECT_EQ(out.path, L"/a"); // the first of two alike
    EXPECT_TRUE(group.getVirtualDirectoryByPath(L"/B", out));
    EXPECT_EQ(out.name, L"other");

    EXPECT_TRUE(group.removeVirtualDirectory(L"share"));
    ASSERT_EQ(group.rootList.size(), 1u);
    EXPECT_EQ(group.rootList[0].name, L"other");
    EXPECT_FALSE(group.removeVirtualDirectory(L"share"));
}

TEST(GroupAccount, CopyAndMove) {
    CGroupAccount source(L"staff", false, 2, false, false, false, false, 0, 0, true, IpAccessList(2));
    source.desc = L"the staff";
    source.sshAuthentication.keyPath = L"/keys/staff.pub";
    source.rootList = {CRootDir(L"a", L"/a", 1), CRootDir(L"b", L"/b", 2)};

    CGroupAccount copy(L"x", false, 0, false, false, false, false, 0, 0, true, IpAccessList(5));
    copy.rootList = {CRootDir(L"z", L"/z", 0)};
    copy = source;
    EXPECT_EQ(copy.name, L"staff");
    EXPECT_EQ(copy.rootList.size(), 2u);
    EXPECT_EQ(copy.rootList[1].path, L"/b");
    EXPECT_EQ(copy.ipAllowedList.size(), 2u);
    CGroupAccount& self = copy;
    copy = self;
    EXPECT_EQ(copy.rootList.size(), 2u);
    EXPECT_EQ(copy.desc, L"the staff");

    CGroupAccount moved = std::move(source);
    EXPECT_EQ(moved.name, L"staff");
    EXPECT_EQ(moved.maxLoginsAllowed, 2);
    EXPECT_EQ(moved.rootList.size(), 2u);
    EXPECT_EQ(moved.sshAuthentication.keyPath, L"/keys/staff.pub");
    EXPECT_TRUE(source.rootList.empty());
    EXPECT_TRUE(source.ipAllowedList.empty());

    CGroupAccount target;
    target.rootList = {CRootDir(L"q", L"/q", 0)};
    target = std::move(moved);
    EXPECT_EQ(target.rootList.size(), 2u);
    EXPECT_EQ(target.ipAllowedList.size(), 2u);
    EXPECT_TRUE(moved.rootList.empty());
    EXPECT_TRUE(moved.ipAllowedList.empty());
}

TEST(GroupAccount, DisableAfterTimeText) {
    EXPECT_EQ(getDisableAfterTimeText(0, true), L"Never");
    EXPECT_EQ(getDisableAfterTimeText(0, false), L"Forever");
    const std::wstring date = getDisableAfterTimeText(1700000000, true);
    EXPECT_FALSE(date.empty());
    EXPECT_NE(date, L"Never");
    EXPECT_EQ(date, getDisableAfterTimeText(1700000000, false));
    EXPECT_NE(date, getDisableAfterTimeText(1600000000, false));
}

} // namespace
