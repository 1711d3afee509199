// The delete, rename and upload checks on a real temporary tree: each case
// names a path of the tree, a permission mask and the verdict expected.

#include "ServerAPI/FileCheck.h"
#include "ServerAPI/FilePermissions.h"
#include "ServerAPI/RootedPath.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using filetest::TempDir;
using filetest::writeFile;
namespace P = FilePermission;

constexpr std::int32_t kAll = P::Download | P::Upload | P::CreateDir | P::ListDir | P::ListFiles |
                              P::DisplayHidden | P::Zip | P::Unzip | P::PubDownload | P::PubUpload |
                              P::DeleteDir | P::DeleteFiles | P::RenameDir | P::RenameFiles;

// The tree every case runs against:
//   file.txt              a file
//   empty/                an empty folder
//   onlyDirs/a/b/         folders and nothing else
//   dotOnly/.hidden       a folder holding only a dot-file
//   dotDeep/x/.profile    a dot-file two levels down
//   full/sub/data.bin     a file two levels down
//   linkToFile -> file.txt, linkToDir -> full, dangling -> missing
//   loopA -> loopB -> loopA (status cannot be read)
class FileCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "file.txt", "x");
        fs::create_directories(dir / "empty");
        fs::create_directories(dir / "onlyDirs/a/b");
        writeFile(dir / "dotOnly/.hidden", "h");
        writeFile(dir / "dotDeep/x/.profile", "p");
        writeFile(dir / "full/sub/data.bin", "d");
        fs::create_symlink(dir / "file.txt", dir / "linkToFile");
        fs::create_directory_symlink(dir / "full", dir / "linkToDir");
        fs::create_symlink(dir / "missing", dir / "dangling");
        fs::create_symlink(dir / "loopB", dir / "loopA");
        fs::create_symlink(dir / "loopA", dir / "loopB");
    }

    std::wstring at(const std::string& relative) const { return dir.wide(relative); }

    TempDir dir;
};

struct StatusCase {
    std::string path;
    bool exists;
    DWORD existsError;
    bool isDirectory;
    DWORD isDirectoryError;
};

TEST_F(FileCheckTest, StatusQueriesFollowLinksAndSeparateMissingFromFailure) {
    const std::vector<StatusCase> cases = {
        {"file.txt", true, 0, false, 0},
        {"empty", true, 0, true, 0},
        {"linkToFile", true, 0, false, 0},
        {"linkToDir", true, 0, true, 0},
        {"missing", false, 0, false, ERROR_FILE_NOT_FOUND},
        {"dangling", false, 0, false, ERROR_FILE_NOT_FOUND},
        {"file.txt/below", false, 0, false, ERROR_PATH_NOT_FOUND},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.path);
        DWORD error = 12345;
        EXPECT_EQ(existsWithStatus(at(c.path), error), c.exists);
        EXPECT_EQ(error, c.existsError);
        error = 12345;
        EXPECT_EQ(isDirectoryWithStatus(at(c.path), error), c.isDirectory);
        EXPECT_EQ(error, c.isDirectoryError);
    }

    DWORD error = 0;
    EXPECT_FALSE(existsWithStatus(at("loopA"), error));
    EXPECT_NE(error, 0u) << "a link loop is a failure, not a missing path";
    EXPECT_FALSE(isDirectoryWithStatus(at("loopA"), error));
    EXPECT_NE(error, 0u);
}

TEST_F(FileCheckTest, PathWithNulNamesNothing) {
    // The system would see only "file.txt" before the NUL.
    std::wstring withNul = at("file.txt");
    withNul += L'\0';
    withNul += L"/../empty";
    DWORD error = 1;
    EXPECT_FALSE(existsWithStatus(withNul, error));
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(isDirectoryWithStatus(withNul, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_NAME));

    const CFileCheckResult result = checkDelete(withNul, kAll);
    EXPECT_EQ(result.code, FileCheckCode::notFound);
    EXPECT_FALSE(result.allowed);
}

struct SingleCase {
    std::string path;
    std::int32_t mask;
    FileCheckCode code;
    bool exists;
    bool isDirectory;
};

void expectResult(const CFileCheckResult& result, const std::wstring& path, const SingleCase& c) {
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(static_cast<int>(result.code), static_cast<int>(c.code));
    EXPECT_EQ(result.allowed, c.code == FileCheckCode::ok);
    EXPECT_EQ(result.exists, c.exists);
    EXPECT_EQ(result.isDirectory, c.isDirectory);
}

TEST_F(FileCheckTest, DeleteFollowsDeleteBitsAndCountsDotFilesAsFiles) {
    using C = FileCheckCode;
    const std::vector<SingleCase> cases = {
        {"missing", kAll, C::notFound, false, false},
        {"dangling", kAll, C::notFound, false, false},
        {"loopA", kAll, C::statusError, false, false},
        {"file.txt", P::DeleteFiles, C::ok, true, false},
        {"file.txt", kAll & ~P::DeleteFiles, C::deleteFilesDenied, true, false},
        {"linkToFile", P::DeleteFiles, C::ok, true, false},
        {"empty", P::DeleteDir, C::ok, true, true},
        {"empty", kAll & ~P::DeleteDir, C::deleteDirDenied, true, true},
        {"onlyDirs", P::DeleteDir, C::ok, true, true},
        {"dotOnly", P::DeleteDir, C::directoryHasFiles, true, true},
        {"dotOnly", P::DeleteDir | P::DeleteFiles, C::ok, true, true},
        {"dotDeep", P::DeleteDir, C::directoryHasFiles, true, true},
        {"full", P::DeleteDir, C::directoryHasFiles, true, true},
        {"full", P::DeleteFiles, C::deleteDirDenied, true, true},
        {"full", P::DeleteDir | P::DeleteFiles, C::ok, true, true},
        {"linkToDir", P::DeleteDir, C::directoryHasFiles, true, true},
    };
    for (const SingleCase& c : cases) {
        SCOPED_TRACE(c.path + " mask " + std::to_string(c.mask));
        expectResult(checkDelete(at(c.path), c.mask), at(c.path), c);
    }
}

TEST_F(FileCheckTest, RenameSourceNeedsTheRenameBitOfItsKind) {
    using C = FileCheckCode;
    const std::vector<SingleCase> cases = {
        {"missing", kAll, C::notFound, false, false},
        {"loopA", kAll, C::statusError, false, false},
        {"file.txt", P::RenameFiles, C::ok, true, false},
        {"file.txt", kAll & ~P::RenameFiles, C::renameFilesDenied, true, false},
        {"full", P::RenameDir, C::ok, true, true},
        {"full", kAll & ~P::RenameDir, C::renameDirDenied, true, true},
    };
    for (const SingleCase& c : cases) {
        SCOPED_TRACE(c.path + " mask " + std::to_string(c.mask));
        expectResult(checkRenameSource(at(c.path), c.mask), at(c.path), c);
    }
}

struct TargetCase {
    std::string path;
    std::int32_t mask;
    bool sourceIsDirectory;
    bool allowOverwrite;
    FileCheckCode code;
    bool exists;
    bool isDirectory;
};

TEST_F(FileCheckTest, RenameTargetTable) {
    using C = FileCheckCode;
    const std::vector<TargetCase> cases = {
        // An existing target: overwrite first, then kinds, then the bits.
        {"file.txt", kAll, false, false, C::targetExists, true, false},
        {"full", kAll, false, false, C::targetExists, true, true},
        {"full", kAll, false, true, C::kindMismatch, true, true},
        {"file.txt", kAll, true, true, C::kindMismatch, true, false},
        {"empty", P::RenameDir | P::DeleteDir, true, true, C::ok, true, true},
        {"empty", P::RenameDir, true, true, C::deleteDirDenied, true, true},
        {"empty", P::DeleteDir | P::CreateDir, true, true, C::renameDirDenied, true, true},
        {"file.txt", P::RenameFiles | P::DeleteFiles, false, true, C::ok, true, false},
        {"file.txt", P::RenameFiles, false, true, C::deleteFilesDenied, true, false},
        {"file.txt", P::DeleteFiles, false, true, C::renameFilesDenied, true, false},
        // A new name: a folder needs Rename and Create Directories, a file
        // Rename Files only; the result carries the source's kind.
        {"newName", P::RenameDir | P::CreateDir, true, false, C::ok, false, true},
        {"newName", P::RenameDir, true, false, C::createDirDenied, false, true},
        {"newName", P::CreateDir, true, false, C::renameDirDenied, false, true},
        {"newName", P::RenameFiles, false, false, C::ok, false, false},
        {"newName", kAll & ~P::RenameFiles, false, false, C::renameFilesDenied, false, false},
        {"loopA", kAll, false, true, C::statusError, false, false},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.path + " mask " + std::to_string(c.mask) + (c.sourceIsDirectory ? " dir" : " file") +
                     (c.allowOverwrite ? " overwrite" : ""));
        const CFileCheckResult result = checkRenameTarget(at(c.path), c.mask, c.sourceIsDirectory, c.allowOverwrite);
        expectResult(result, at(c.path), {c.path, c.mask, c.code, c.exists, c.isDirectory});
    }
}

TEST_F(FileCheckTest, RenameChecksBothHalvesAndOverwrites) {
    const std::int32_t renameFiles = P::RenameFiles | P::DeleteFiles;

    CRenameCheckResult both = checkRename(at("file.txt"), renameFiles, at("renamed.txt"), renameFiles);
    EXPECT_TRUE(both.allowed);
    EXPECT_EQ(both.source.code, FileCheckCode::ok);
    EXPECT_EQ(both.target.code, FileCheckCode::ok);

    // Overwriting an existing file of the same kind is allowed with the bits.
    both = checkRename(at("file.txt"), renameFiles, at("full/sub/data.bin"), renameFiles);
    EXPECT_TRUE(both.allowed);
    EXPECT_TRUE(both.target.exists);

    // Each half keeps its own refusal.
    both = checkRename(at("file.txt"), P::Download, at("full/sub/data.bin"), P::RenameFiles);
    EXPECT_FALSE(both.allowed);
    EXPECT_EQ(both.source.code, FileCheckCode::renameFilesDenied);
    EXPECT_EQ(both.target.code, FileCheckCode::deleteFilesDenied);

    // The target is checked against the source's kind: a folder onto a file.
    both = checkRename(at("empty"), kAll, at("file.txt"), kAll);
    EXPECT_FALSE(both.allowed);
    EXPECT_TRUE(both.source.allowed);
    EXPECT_EQ(both.target.code, FileCheckCode::kindMismatch);

    // A missing source: the target is still checked, as a file.
    both = checkRename(at("missing"), kAll, at("newName"), P::RenameFiles);
    EXPECT_FALSE(both.allowed);
    EXPECT_EQ(both.source.code, FileCheckCode::notFound);
    EXPECT_TRUE(both.target.allowed);
}

struct UploadCase {
    std::string folder;
    bool createsFolder;
    std::string target;
    std::int32_t mask;
    FileCheckCode code;
    bool exists;
    bool isDirectory;
};

TEST_F(FileCheckTest, UploadTargetTable) {
    using C = FileCheckCode;
    const std::vector<UploadCase> cases = {
        {"empty", false, "empty/new.txt", P::Upload, C::ok, false, false},
        {"empty", false, "empty/new.txt", kAll & ~P::Upload, C::uploadDenied, false, false},
        // Replacing a file is deleting it.
        {"", false, "file.txt", P::Upload, C::deleteFilesDenied, true, false},
        {"", false, "file.txt", P::Upload | P::DeleteFiles, C::ok, true, false},
        // A folder the upload creates needs Create Directories only while it is missing.
        {"newFolder", true, "newFolder/new.txt", P::Upload, C::createDirDenied, false, false},
        {"newFolder", true, "newFolder/new.txt", P::Upload | P::CreateDir, C::ok, false, false},
        {"empty", true, "empty/new.txt", P::Upload, C::ok, false, false},
        // A folder in the way goes as a delete of that folder would.
        {"", false, "empty", P::Upload, C::deleteDirDenied, true, true},
        {"", false, "full", P::Upload | P::DeleteDir, C::directoryHasFiles, true, true},
        {"", false, "onlyDirs", P::Upload | P::DeleteDir, C::ok, true, true},
        // Below a file nothing exists; that is not a status failure.
        {"file.txt", false, "file.txt/x", P::Upload, C::ok, false, false},
        {"", false, "loopA", kAll, C::statusError, false, false},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.target + " mask " + std::to_string(c.mask) + (c.createsFolder ? " creates" : ""));
        const CFileCheckResult result = checkFileUploadTarget(at(c.folder), c.createsFolder, at(c.target), c.mask);
        expectResult(result, at(c.target), {c.target, c.mask, c.code, c.exists, c.isDirectory});
    }
}

// The forms beneath a root, on a root of their own beside an outside
// folder: a path through a link that leads out is refused as leading out,
// and a last link is judged as the operation takes it.
TEST_F(FileCheckTest, RootedChecksStayBeneathTheRootAndJudgeALastLinkAsTheOperationTakesIt) {
    writeFile(dir / "outside/full/data.bin", "d");
    writeFile(dir / "root/file.txt", "x");
    fs::create_directories(dir / "root/folder/inner");
    writeFile(dir / "root/filled/a.txt", "a");
    fs::create_symlink("../outside/full", dir / "root/outDir");
    fs::create_symlink("folder", dir / "root/inDir");
    using C = FileCheckCode;
    enum class Check { remove, renameSource, renameTarget, upload };
    struct RootedCase {
        Check check;
        std::wstring path;
        std::int32_t mask;
        C code;
        bool isDirectory;
    };
    const std::vector<RootedCase> cases = {
        {Check::remove, L"file.txt", kAll, C::ok, false},
        {Check::remove, L"missing.txt", kAll, C::notFound, false},
        // A link goes as a link: it is a file, whatever it points to.
        {Check::remove, L"outDir", P::DeleteFiles, C::ok, false},
        {Check::remove, L"inDir", P::DeleteDir, C::deleteFilesDenied, false},
        {Check::remove, L"outDir/data.bin", kAll, C::leadsOut, false},
        {Check::remove, L"filled", P::DeleteDir, C::directoryHasFiles, true},
        {Check::remove, L"folder", P::DeleteDir, C::ok, true},
        {Check::renameSource, L"inDir", P::RenameFiles, C::ok, false},
        {Check::renameSource, L"outDir/data.bin", kAll, C::leadsOut, false},
        {Check::renameTarget, L"outDir/new.txt", kAll, C::leadsOut, false},
        {Check::renameTarget, L"fresh.txt", P::RenameFiles, C::ok, false},
        {Check::renameTarget, L"file.txt", kAll, C::targetExists, false},
        // An upload writes through a link to what it points to.
        {Check::upload, L"inDir", P::Upload | P::DeleteDir, C::ok, true},
        {Check::upload, L"inDir/new.txt", P::Upload, C::ok, false},
        {Check::upload, L"outDir", kAll, C::leadsOut, false},
        {Check::upload, L"outDir/new.txt", kAll, C::leadsOut, false},
    };
    const std::wstring root = dir.wide("root");
    for (const RootedCase& c : cases) {
        const CRootedPath path(root, c.path);
        SCOPED_TRACE(fs::path(c.path).string() + " check " + std::to_string(static_cast<int>(c.check)));
        CFileCheckResult result;
        switch (c.check) {
        case Check::remove: result = checkDelete(path, c.mask); break;
        case Check::renameSource: result = checkRenameSource(path, c.mask); break;
        case Check::renameTarget: result = checkRenameTarget(path, c.mask, false, false); break;
        case Check::upload: result = checkFileUploadTarget(path.parent(), false, path, c.mask); break;
        }
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.allowed, c.code == C::ok);
        EXPECT_EQ(result.isDirectory, c.isDirectory);
        EXPECT_EQ(result.path, path.realPath());
    }
    EXPECT_EQ(filetest::readFile(dir / "outside/full/data.bin"), "d");
}

} // namespace
