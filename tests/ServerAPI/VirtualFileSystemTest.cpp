// A user with directory entries and a group that adds more, on a real
// temporary tree: the login's directory list fills a translator, client
// paths translate to real paths and masks in alias and simple mode, and the
// protocols' verdicts on upload, download, rename, delete and make-directory
// follow the permission bits.

#include "ServerAPI/EffectiveUserAccount.h"
#include "ServerAPI/FileCheck.h"
#include "ServerAPI/FilePermissions.h"
#include "ServerAPI/Groups.h"
#include "ServerAPI/PathTranslator.h"
#include "shared/Common/CharConvert.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace P = FilePermission;
constexpr std::int32_t kList = P::ListDir | P::ListFiles;

// The tree:
//   home/alice/notes.txt        the user's home (%USER%)
//   shared/readme.txt           a folder the user and the group both list
//   shared/sub/                 (empty)
//   team/plan.txt               the group's own folder
//   team/drafts/.keep           a folder holding only a dot-file
class VirtualFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        filetest::writeFile(dir / "home/alice/notes.txt", "n");
        filetest::writeFile(dir / "shared/readme.txt", "r");
        std::filesystem::create_directories(dir / "shared/sub");
        filetest::writeFile(dir / "team/plan.txt", "p");
        filetest::writeFile(dir / "team/drafts/.keep", "");

        CGroupAccount team;
        team.name = L"Team";
        team.rootList = {
            CRootDir(L"Team", dir.wide("team"), P::Download | P::Upload | P::RenameFiles | P::DeleteDir | kList),
            CRootDir(L"Shared", dir.wide("shared"), P::Upload),
        };
        std::wstring error;
        ASSERT_TRUE(groups.addGroup(team, error));

        user.name = L"alice";
        user.setGroup(L"team", false);
        user.addVirtualDirectory(CRootDir(L"Home", dir.wide("home") + L"/%USER%",
                                          P::Download | P::Upload | P::CreateDir | P::DeleteFiles | P::RenameFiles |
                                              P::RenameDir | P::DeleteDir | kList),
                                 DirectoryAddMode::replaceExisting);
        user.addVirtualDirectory(CRootDir(L"shared", dir.wide("shared"), P::Download | kList),
                                 DirectoryAddMode::replaceExisting);
    }

    // What the login does: effective account, directory list, translator.
    CPathTranslator login(bool simpleMode) {
        CEffectiveUserAccount account;
        EXPECT_TRUE(account.setAccount(user, &groups, AuthenticationTypeNative));
        CPathTranslator translator;
        account.getVirtualDirectories(translator.directories, true);
        translator.isSimpleDirectoryMode = simpleMode;
        return translator;
    }

    filetest::TempDir dir;
    CGroups groups;
    CUserAccount user;
};

TEST_F(VirtualFileSystemTest, RootListingMergesTheEntries) {
    const CPathTranslator translator = login(false);
    const CTranslatedPath root = translator.translatePath(L"/");
    EXPECT_EQ(root.status, CTranslatedPath::kVirtualRoot);

    std::vector<std::wstring> names;
    for (const CVirtualDirectory& entry : translator.directories)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Team", L"Shared", L"Home"}))
        << "the user's 'shared' merges into the group's 'Shared'";
    EXPECT_EQ(translator.directories[1].permissions, P::Upload | P::Download | kList);
}

struct AliasCase {
    std::wstring input;
    std::int32_t status;
    std::string real; // below the temporary folder; "" for none
    std::int32_t mask;
    bool isDirectoryRoot;
};

TEST_F(VirtualFileSystemTest, AliasModeTranslationTable) {
    CPathTranslator translator = login(false);
    const std::int32_t team = P::Download | P::Upload | P::RenameFiles | P::DeleteDir | kList;
    const std::int32_t shared = P::Upload | P::Download | kList;
    const std::int32_t home = P::Download | P::Upload | P::CreateDir | P::DeleteFiles | P::RenameFiles |
                              P::RenameDir | P::DeleteDir | kList;
    constexpr std::int32_t M = CTranslatedPath::kMatched;
    constexpr std::int32_t I = CTranslatedPath::kInvalid;
    const std::vector<AliasCase> cases = {
        {L"/Team/plan.txt", M, "team/plan.txt", team, false},
        {L"/team", M, "team", team, true},
        {L"/TEAM/", M, "team", team, true},
        {L"//Shared//sub//", M, "shared/sub", shared, false},
        {L"/SHARED/readme.txt", M, "shared/readme.txt", shared, false},
        {L"/Home/notes.txt", M, "home/alice/notes.txt", home, false},
        {L"/home/../Team/./plan.txt", M, "team/plan.txt", team, false},
        {L"\\Home\\Notes.TXT", M, "home/alice/Notes.TXT", home, false}, // real names keep their case
        {L"/Home/..", CTranslatedPath::kVirtualRoot, "", 0, true},
        {L"/Home/../..", I, "", 0, false},
        {L"/../Home", I, "", 0, false},
        {L"/Nowhere/x", I, "", 0, false},
        {L"/alice", I, "", 0, false}, // the replaced folder name is no entry name
    };
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.input));
        const CTranslatedPath result = translator.translatePath(c.input);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.realPath, c.real.empty() ? std::wstring() : dir.wide(c.real));
        EXPECT_EQ(result.directory.permissions, c.mask);
        EXPECT_EQ(result.isDirectoryRoot, c.isDirectoryRoot);
    }

    translator.currentDirectory = L"/Home";
    const CTranslatedPath relative = translator.translatePath(L"notes.txt");
    EXPECT_EQ(relative.virtualPath, L"/Home/notes.txt");
    EXPECT_EQ(relative.realPath, dir.wide("home/alice/notes.txt"));

    std::wstring virtualPath;
    ASSERT_TRUE(translator.getVirtualPathOfRealPath(dir.wide("home/alice/unq1.tmp"), virtualPath));
    EXPECT_EQ(virtualPath, L"/Home/unq1.tmp");
}

TEST_F(VirtualFileSystemTest, SimpleModeUsesTheFirstEntryAsTheWholeTree) {
    const CPathTranslator translator = login(true);
    const CTranslatedPath root = translator.translatePath(L"/");
    EXPECT_EQ(root.status, CTranslatedPath::kMatched);
    EXPECT_EQ(root.realPath, dir.wide("team"));
    EXPECT_TRUE(root.isVirtualRoot);
    EXPECT_EQ(translator.translatePath(L"/drafts//").realPath, dir.wide("team/drafts"));
    EXPECT_EQ(translator.translatePath(L"/Home/notes.txt").realPath, dir.wide("team/Home/notes.txt"));
    EXPECT_EQ(translator.translatePath(L"/..").status, CTranslatedPath::kInvalid);

    std::wstring virtualPath;
    ASSERT_TRUE(translator.getVirtualPathOfRealPath(dir.wide("team/plan.txt"), virtualPath));
    EXPECT_EQ(virtualPath, L"/plan.txt");
    EXPECT_FALSE(translator.getVirtualPathOfRealPath(dir.wide("home/alice/notes.txt"), virtualPath));
}

// One client operation on a virtual path and the verdict it should get.
enum class Operation { download, upload, makeDirectory, remove, renameTo };

struct VerdictCase {
    Operation operation;
    std::wstring path;
    std::wstring target; // renameTo only
    bool allowed;
    FileCheckCode code; // for remove, renameTo and upload
};

TEST_F(VirtualFileSystemTest, OperationVerdictsFollowThePermissionBits) {
    const CPathTranslator translator = login(false);
    using C = FileCheckCode;
    const std::vector<VerdictCase> cases = {
        {Operation::download, L"/Team/plan.txt", L"", true, C::ok},
        {Operation::download, L"/Shared/readme.txt", L"", true, C::ok}, // the user's own bit
        {Operation::upload, L"/Shared/new.txt", L"", true, C::ok},      // the group's bit
        {Operation::upload, L"/Shared/readme.txt", L"", false, C::deleteFilesDenied},
        {Operation::upload, L"/Home/notes.txt", L"", true, C::ok},
        {Operation::makeDirectory, L"/Home/new", L"", true, C::ok},
        {Operation::makeDirectory, L"/Team/new", L"", false, C::ok},
        {Operation::remove, L"/Home/notes.txt", L"", true, C::ok},
        {Operation::remove, L"/Team/plan.txt", L"", false, C::deleteFilesDenied},
        {Operation::remove, L"/Team/drafts", L"", false, C::directoryHasFiles}, // a dot-file is a file
        {Operation::remove, L"/Shared/sub", L"", false, C::deleteDirDenied},
        {Operation::remove, L"/Team/missing", L"", false, C::notFound},
        {Operation::renameTo, L"/Team/plan.txt", L"/Team/plan2.txt", true, C::ok},
        {Operation::renameTo, L"/Team/plan.txt", L"/Home/plan.txt", true, C::ok},
        {Operation::renameTo, L"/Home/notes.txt", L"/Team/drafts", false, C::kindMismatch},
        {Operation::renameTo, L"/Shared/readme.txt", L"/Home/r.txt", false, C::renameFilesDenied},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.path) + " -> " + convert::WideToUtf8(c.target));
        const CTranslatedPath source = translator.translatePath(c.path);
        ASSERT_EQ(source.status, CTranslatedPath::kMatched);
        const std::int32_t mask = source.directory.permissions;
        switch (c.operation) {
        case Operation::download:
            EXPECT_EQ((mask & P::Download) != 0, c.allowed);
            break;
        case Operation::makeDirectory:
            EXPECT_EQ((mask & P::CreateDir) != 0, c.allowed);
            break;
        case Operation::upload: {
            std::wstring folder = source.realPath.substr(0, source.realPath.rfind(L'/'));
            const CFileCheckResult result = checkFileUploadTarget(folder, false, source.realPath, mask);
            EXPECT_EQ(result.allowed, c.allowed);
            EXPECT_EQ(result.code, c.code);
            break;
        }
        case Operation::remove: {
            const CFileCheckResult result = checkDelete(source.realPath, mask);
            EXPECT_EQ(result.allowed, c.allowed);
            EXPECT_EQ(result.code, c.code);
            break;
        }
        case Operation::renameTo: {
            const CTranslatedPath target = translator.translatePath(c.target);
            ASSERT_EQ(target.status, CTranslatedPath::kMatched);
            const CRenameCheckResult result =
                checkRename(source.realPath, mask, target.realPath, target.directory.permissions);
            EXPECT_EQ(result.allowed, c.allowed);
            const FileCheckCode first = result.source.allowed ? result.target.code : result.source.code;
            EXPECT_EQ(first, c.code);
            break;
        }
        }
    }
}

} // namespace
