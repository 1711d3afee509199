// CRootedPath on a real temporary tree: links whose targets stay inside the
// root are followed; links that lead out (absolute, climbing "..", chains,
// "/", a link in a middle component) are refused with EXDEV for every
// operation, and an inotify watch on the outside tree shows that nothing
// there was read, written, created, removed or moved. A last component that
// is a link is removed and renamed as the link. A folder swapped for a link
// while the operations run never lets one of them out.

#include "ServerAPI/RootedPath.h"
#include "shared/Common/CharConvert.h"
#include "shared/File/FileStat.h"
#include "tests/shared/File/FileTestSupport.h"
#include "tests/shared/File/InotifyWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using filetest::InotifyWatch;
using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;
using Disposition = CRootedPath::WriteDisposition;
using LastLink = CRootedPath::LastLink;

constexpr char kInside[] = "inside bytes";
constexpr char kOutside[] = "outside bytes";

std::string errorName(int error) { return error == 0 ? "0" : std::string(std::strerror(error)); }

// Everything a descriptor still has to read.
std::string readAll(int fd) {
    std::string bytes;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0)
            return bytes;
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

// The tree of every case:
//   outside/secret.txt, outside/dir/inner.txt      what no operation may touch
//   root/file.txt ("inside bytes"), root/sub/data.bin, root/sub/deeper/x.txt
//   root/linkInFile -> file.txt        root/linkInDir -> sub
//   root/sub/up -> ../file.txt         root/chainIn1 -> chainIn2 -> file.txt
//   root/outAbs -> <tmp>/outside/secret.txt (absolute)
//   root/absIn -> <tmp>/root/file.txt (absolute, even though inside)
//   root/outRel -> ../outside/secret.txt      root/outDir -> ../outside
//   root/outSlash -> /                        root/chain1 -> chain2 -> ../outside/secret.txt
//   root/sub/outMiddle -> ../../outside       root/danglingOut -> ../outside/new.txt
//   root/dangling -> missing                  root/loop1 -> loop2 -> loop1
//   second/other.txt                          a second root of the same account
class RootedPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "outside/secret.txt", kOutside);
        writeFile(dir / "outside/dir/inner.txt", kOutside);
        writeFile(dir / "root/file.txt", kInside);
        writeFile(dir / "root/sub/data.bin", "data");
        writeFile(dir / "root/sub/deeper/x.txt", "x");
        writeFile(dir / "second/other.txt", "other");
        link("file.txt", "root/linkInFile");
        link("sub", "root/linkInDir");
        link("../file.txt", "root/sub/up");
        link("chainIn2", "root/chainIn1");
        link("file.txt", "root/chainIn2");
        link((dir / "outside/secret.txt").string(), "root/outAbs");
        link((dir / "root/file.txt").string(), "root/absIn");
        link("../outside/secret.txt", "root/outRel");
        link("../outside", "root/outDir");
        link("/", "root/outSlash");
        link("chain2", "root/chain1");
        link("../outside/secret.txt", "root/chain2");
        link("../../outside", "root/sub/outMiddle");
        link("../outside/new.txt", "root/danglingOut");
        link("missing", "root/dangling");
        link("loop2", "root/loop1");
        link("loop1", "root/loop2");
        ASSERT_TRUE(watch.valid());
        ASSERT_TRUE(watch.addTree(dir / "outside"));
    }

    void TearDown() override {
        EXPECT_EQ(watch.events(), std::vector<std::string>()) << "something outside the root was touched";
        EXPECT_EQ(readFile(dir / "outside/secret.txt"), kOutside);
        EXPECT_EQ(readFile(dir / "outside/dir/inner.txt"), kOutside);
        EXPECT_EQ(filetest::listNames(dir / "outside"), (std::vector<std::string>{"dir", "secret.txt"}));
    }

    void link(const std::string& target, const std::string& at) const { fs::create_symlink(target, dir / at); }

    CRootedPath at(const std::wstring& path) const { return CRootedPath(dir.wide("root"), path); }
    CRootedPath inSecond(const std::wstring& path) const { return CRootedPath(dir.wide("second"), path); }
    bool existsInRoot(const std::string& path) const { return filetest::pathExists(dir / "root" / path); }

    TempDir dir;
    InotifyWatch watch;
};

// ---- reading

struct ReadCase {
    std::wstring path;
    int error;            // of openForReading
    std::string contents; // what it reads when it opens
};

TEST_F(RootedPathTest, ReadingFollowsLinksThatStayInsideAndRefusesEveryWayOut) {
    const std::vector<ReadCase> cases = {
        {L"file.txt", 0, kInside},
        {L"/file.txt", 0, kInside},
        {L"linkInFile", 0, kInside},
        {L"linkInDir/data.bin", 0, "data"},
        {L"sub/up", 0, kInside},
        {L"chainIn1", 0, kInside},
        {L"sub/../file.txt", 0, kInside},
        {L"outAbs", EXDEV, ""},
        {L"absIn", EXDEV, ""},
        {L"outRel", EXDEV, ""},
        {L"outDir/secret.txt", EXDEV, ""},
        {L"outDir/dir/inner.txt", EXDEV, ""},
        {L"outSlash/etc/hostname", EXDEV, ""},
        {L"chain1", EXDEV, ""},
        {L"sub/outMiddle/secret.txt", EXDEV, ""},
        {L"linkInDir/outMiddle/secret.txt", EXDEV, ""},
        {L"../outside/secret.txt", EXDEV, ""},
        {L"sub/../../outside/secret.txt", EXDEV, ""},
        {L"..\\outside\\secret.txt", EXDEV, ""},
        {L"dangling", ENOENT, ""},
        {L"missing.txt", ENOENT, ""},
        {L"file.txt/below", ENOTDIR, ""},
        {L"loop1", ELOOP, ""},
        {L"sub", EISDIR, ""},
        {std::wstring(L"file.txt") + L'\0' + L"/../../outside/secret.txt", EINVAL, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string());
        platform::UniqueFd file;
        const int error = at(c.path).openForReading(file);
        EXPECT_EQ(errorName(error), errorName(c.error));
        EXPECT_EQ(file.valid(), error == 0);
        if (file) {
            EXPECT_EQ(readAll(file.get()), c.contents);
        }
    }
}

// A thread holding its roots keeps resolving beneath the folder it opened,
// with every wall in place, even when the folder at the root's path is
// replaced; the next scope (a new session) opens the new folder. Without a
// scope every call opens the root afresh.
TEST_F(RootedPathTest, HeldRootsStayWallsAndAreOpenedAfreshByTheNextScope) {
    const auto readThrough = [this](const std::wstring& path) {
        platform::UniqueFd file;
        const int error = at(path).openForReading(file);
        return error == 0 ? readAll(file.get()) : "error " + std::to_string(error);
    };
    const auto leadsOut = [this](const std::wstring& path) {
        platform::UniqueFd file;
        return CRootedPath::leadsOut(at(path).openForReading(file));
    };
    {
        const CRootedPath::HoldRoots held;
        EXPECT_EQ(readThrough(L"file.txt"), kInside);
        for (const wchar_t* out : {L"outRel", L"outAbs", L"../outside/secret.txt", L"outDir/secret.txt"})
            EXPECT_TRUE(leadsOut(out)) << convert::WideToUtf8(out);

        fs::rename(dir / "root", dir / "moved");
        writeFile(dir / "root/file.txt", "the new root");
        EXPECT_EQ(readThrough(L"file.txt"), kInside) << "the held root is the folder first opened";
        EXPECT_EQ(readThrough(L"sub/data.bin"), "data");
        EXPECT_TRUE(leadsOut(L"outRel"));
    }
    EXPECT_EQ(readThrough(L"file.txt"), "the new root") << "without a scope the root is opened per call";
    {
        const CRootedPath::HoldRoots held;
        EXPECT_EQ(readThrough(L"file.txt"), "the new root");
        // Several roots at once, and more than the few it holds.
        for (int round = 0; round < 3; ++round)
            for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
                writeFile(dir / name / "n.txt", name);
                platform::UniqueFd file;
                ASSERT_EQ(CRootedPath(dir.wide(name), L"n.txt").openForReading(file), 0) << name;
                EXPECT_EQ(readAll(file.get()), name);
            }
        EXPECT_EQ(readThrough(L"file.txt"), "the new root");
    }
}

TEST_F(RootedPathTest, ARootThatIsNoAbsolutePathOpensNothing) {
    for (const std::wstring& root : {std::wstring(), std::wstring(L"relative/root"), std::wstring(L"/tmp\0x", 6)}) {
        platform::UniqueFd file;
        EXPECT_EQ(CRootedPath(root, L"file.txt").openForReading(file), EINVAL);
    }
}

// ---- status

struct StatusCase {
    std::wstring path;
    LastLink lastLink;
    int error;
    mode_t kind; // S_IFREG, S_IFDIR or S_IFLNK when found
};

TEST_F(RootedPathTest, StatusFollowsInsideLinksOrTakesTheLinkItself) {
    const std::vector<StatusCase> cases = {
        {L"", LastLink::follow, 0, S_IFDIR},
        {L"file.txt", LastLink::follow, 0, S_IFREG},
        {L"linkInDir", LastLink::follow, 0, S_IFDIR},
        {L"linkInDir", LastLink::itself, 0, S_IFLNK},
        {L"linkInFile", LastLink::follow, 0, S_IFREG},
        {L"outAbs", LastLink::follow, EXDEV, 0},
        {L"outAbs", LastLink::itself, 0, S_IFLNK},
        {L"outDir", LastLink::follow, EXDEV, 0},
        {L"outDir", LastLink::itself, 0, S_IFLNK},
        {L"outDir/secret.txt", LastLink::itself, EXDEV, 0},
        {L"sub/outMiddle/dir", LastLink::follow, EXDEV, 0},
        {L"dangling", LastLink::follow, ENOENT, 0},
        {L"dangling", LastLink::itself, 0, S_IFLNK},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string() + (c.lastLink == LastLink::itself ? " (itself)" : " (follow)"));
        struct statx status {};
        const int error = at(c.path).status(status, c.lastLink);
        EXPECT_EQ(errorName(error), errorName(c.error));
        if (error == 0) {
            EXPECT_EQ(status.stx_mode & S_IFMT, c.kind);
        }
    }
    FileAttributeData attributes;
    ASSERT_EQ(at(L"linkInFile").attributes(attributes), 0);
    EXPECT_EQ(attributes.size, std::string(kInside).size());
    EXPECT_EQ(attributes.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    ASSERT_EQ(at(L"outDir").attributes(attributes, LastLink::itself), 0);
    EXPECT_NE(attributes.attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

// ---- listing

struct ListedEntry {
    std::string name;
    bool isDirectory;
    bool isLink;
};

std::vector<ListedEntry> listed(const std::vector<FileFindData>& entries) {
    std::vector<ListedEntry> result;
    for (const FileFindData& entry : entries)
        result.push_back({fs::path(entry.fileName).string(), (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                          (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    return result;
}

bool operator==(const ListedEntry& a, const ListedEntry& b) {
    return a.name == b.name && a.isDirectory == b.isDirectory && a.isLink == b.isLink;
}

void PrintTo(const ListedEntry& entry, std::ostream* out) {
    *out << entry.name << (entry.isDirectory ? "/" : "") << (entry.isLink ? "@" : "");
}

TEST_F(RootedPathTest, AListingLeavesOutLinksThatLeadOutAndShowsInsideLinksAsAsked) {
    struct ListCase {
        std::wstring path;
        CRootedPath::ListedLinks links;
        CRootedPath::Dots dots;
        std::vector<ListedEntry> expected;
    };
    using Links = CRootedPath::ListedLinks;
    using Dots = CRootedPath::Dots;
    const std::vector<ListCase> cases = {
        {L"",
         Links::asTargets,
         Dots::leftOut,
         {{"chainIn1", false, true},
          {"chainIn2", false, true},
          {"dangling", false, true},
          {"file.txt", false, false},
          {"linkInDir", true, true},
          {"linkInFile", false, true},
          {"sub", true, false}}},
        {L"",
         Links::asLinks,
         Dots::listed,
         {{".", true, false},
          {"..", true, false},
          {"chainIn1", false, true},
          {"chainIn2", false, true},
          {"dangling", false, true},
          {"file.txt", false, false},
          {"linkInDir", false, true},
          {"linkInFile", false, true},
          {"sub", true, false}}},
        {L"sub", Links::asTargets, Dots::leftOut,
         {{"data.bin", false, false}, {"deeper", true, false}, {"up", false, true}}},
        {L"linkInDir", Links::asTargets, Dots::listed,
         {{".", true, false}, {"..", true, false}, {"data.bin", false, false}, {"deeper", true, false},
          {"up", false, true}}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string());
        std::vector<FileFindData> entries;
        ASSERT_EQ(at(c.path).list(entries, c.links, c.dots), 0);
        EXPECT_EQ(listed(entries), c.expected);
    }
    for (const std::wstring path : {L"outDir", L"outSlash", L"sub/outMiddle", L"outDir/dir", L".."}) {
        SCOPED_TRACE(fs::path(path).string());
        std::vector<FileFindData> entries;
        EXPECT_EQ(errorName(at(path).list(entries)), errorName(EXDEV));
        EXPECT_TRUE(entries.empty());
    }
}

TEST_F(RootedPathTest, TheRootStandsInForItsOwnParentInAListing) {
    ::utimensat(AT_FDCWD, (dir / "root").c_str(), nullptr, 0);
    const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), old, 0), 0);
    std::vector<FileFindData> entries;
    ASSERT_EQ(at(L"").list(entries, CRootedPath::ListedLinks::asTargets, CRootedPath::Dots::listed), 0);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[1].fileName, L"..");
    EXPECT_EQ(entries[1].lastWriteTime, entries[0].lastWriteTime) << "the parent outside the root was described";
}

TEST_F(RootedPathTest, OneEntryIsFoundByItsNameOrByTheFirstWildcardMatch) {
    writeFile(dir / "root/sub/b.txt", "bb");
    writeFile(dir / "root/sub/a.txt", "a");
    struct FindCase {
        std::wstring path;
        int error;
        std::string name;
        bool isDirectory;
    };
    const std::vector<FindCase> cases = {
        {L"sub/b.txt", 0, "b.txt", false},
        {L"linkInDir/data.bin", 0, "data.bin", false},
        {L"sub/*.txt", 0, "a.txt", false},
        {L"sub/?.bin", ENOENT, "", false},
        {L"sub/*", 0, ".", true},
        {L"sub/d*", 0, "data.bin", false},
        {L"outDir/*.txt", EXDEV, "", false},
        {L"outDir", EXDEV, "", false},
        {L"*", 0, ".", true},
        {L"out*", ENOENT, "", false},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string());
        FileFindData entry;
        const int error = at(c.path).findEntry(entry);
        EXPECT_EQ(errorName(error), errorName(c.error));
        if (error == 0) {
            EXPECT_EQ(fs::path(entry.fileName).string(), c.name);
            EXPECT_EQ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.isDirectory);
        }
    }
}

// ---- writing

struct WriteCase {
    std::wstring path;
    Disposition disposition;
    int error;
    bool created;
    std::string landsIn; // the file below root/ that the bytes reach
};

TEST_F(RootedPathTest, WritingCreatesAndOpensBeneathTheRootOnly) {
    const std::vector<WriteCase> cases = {
        {L"new.txt", Disposition::openOrCreate, 0, true, "new.txt"},
        {L"file.txt", Disposition::openOrCreate, 0, false, "file.txt"},
        {L"linkInFile", Disposition::openOrCreate, 0, false, "file.txt"},
        {L"linkInDir/fresh.bin", Disposition::createNew, 0, true, "sub/fresh.bin"},
        {L"file.txt", Disposition::createNew, EEXIST, false, ""},
        {L"outAbs", Disposition::createNew, EEXIST, false, ""},
        {L"missing.txt", Disposition::openExisting, ENOENT, false, ""},
        {L"outRel", Disposition::openOrCreate, EXDEV, false, ""},
        {L"outRel", Disposition::openExisting, EXDEV, false, ""},
        {L"outDir/new.txt", Disposition::openOrCreate, EXDEV, false, ""},
        {L"outDir/new.txt", Disposition::createNew, EXDEV, false, ""},
        {L"sub/outMiddle/new.txt", Disposition::createNew, EXDEV, false, ""},
        {L"danglingOut", Disposition::openOrCreate, EXDEV, false, ""},
        {L"sub", Disposition::openOrCreate, EISDIR, false, ""},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string());
        const std::string before = c.landsIn.empty() ? std::string() : readFile(dir / "root" / c.landsIn);
        platform::UniqueFd file;
        bool created = !c.created;
        const int error = at(c.path).openForWriting(c.disposition, file, &created);
        EXPECT_EQ(errorName(error), errorName(c.error));
        if (error != 0)
            continue;
        EXPECT_EQ(created, c.created);
        // Opening never truncates: the new bytes go over the old ones.
        ASSERT_EQ(::write(file.get(), "NEW", 3), 3);
        file.reset();
        EXPECT_EQ(readFile(dir / "root" / c.landsIn), "NEW" + (before.size() > 3 ? before.substr(3) : std::string()));
    }
}

// ---- changes

TEST_F(RootedPathTest, FoldersAreMadeAndRemovedBeneathTheRootOnly) {
    struct ChangeCase {
        const char* operation;
        std::wstring path;
        int error;
    };
    const auto run = [this](const ChangeCase& c) {
        const CRootedPath path = at(c.path);
        const std::string operation = c.operation;
        if (operation == "mkdir")
            return path.makeDirectory();
        if (operation == "unlink")
            return path.removeFile();
        if (operation == "rmdir")
            return path.removeDirectory();
        return path.removeTree();
    };
    const std::vector<ChangeCase> cases = {
        {"mkdir", L"made", 0},
        {"mkdir", L"linkInDir/madeThroughLink", 0},
        {"mkdir", L"made", EEXIST},
        {"mkdir", L"outAbs", EEXIST},
        {"mkdir", L"outDir/made", EXDEV},
        {"mkdir", L"sub/outMiddle/made", EXDEV},
        {"mkdir", L"", EBUSY},
        {"mkdir", L"sub/..", EINVAL},
        {"unlink", L"outDir/secret.txt", EXDEV},
        {"unlink", L"sub/outMiddle/dir/inner.txt", EXDEV},
        {"unlink", L"sub", EISDIR},
        {"unlink", L"", EBUSY},
        {"rmdir", L"outDir", ENOTDIR},
        {"rmdir", L"linkInDir", ENOTDIR},
        {"rmdir", L"outDir/dir", EXDEV},
        {"rmdir", L"sub/deeper", ENOTEMPTY},
        {"rmdir", L"made", 0},
        {"tree", L"outDir/dir", EXDEV},
        {"tree", L"file.txt", ENOTDIR},
        {"tree", L"", EBUSY},
        // A link is removed as the link, whatever it points to.
        {"tree", L"outDir", 0},
        {"tree", L"outSlash", 0},
        // The tree holds a link out of the root: the link goes, its target stays.
        {"tree", L"sub", 0},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + fs::path(c.path).string());
        EXPECT_EQ(errorName(run(c)), errorName(c.error));
    }
    EXPECT_FALSE(existsInRoot("sub"));
    EXPECT_FALSE(existsInRoot("outDir"));
    EXPECT_TRUE(existsInRoot("linkInDir"));
    EXPECT_TRUE(existsInRoot("file.txt"));
}

TEST_F(RootedPathTest, RemovingALastLinkRemovesTheLinkAndLeavesItsTarget) {
    for (const std::wstring path : {L"outAbs", L"outDir", L"outSlash", L"linkInFile", L"dangling", L"loop1"}) {
        SCOPED_TRACE(fs::path(path).string());
        EXPECT_EQ(at(path).removeFile(), 0);
        EXPECT_FALSE(existsInRoot(fs::path(path).string()));
    }
    EXPECT_EQ(readFile(dir / "root/file.txt"), kInside);
}

TEST_F(RootedPathTest, RenamesStayBeneathTheirRootsAndMoveLinksAsLinks) {
    struct RenameCase {
        CRootedPath source;
        CRootedPath target;
        bool replace;
        int error;
    };
    const std::vector<RenameCase> cases = {
        {at(L"file.txt"), at(L"outDir/stolen.txt"), false, EXDEV},
        {at(L"file.txt"), at(L"sub/outMiddle/stolen.txt"), true, EXDEV},
        {at(L"outDir/secret.txt"), at(L"stolen.txt"), false, EXDEV},
        {at(L"outDir/dir"), at(L"stolenDir"), false, EXDEV},
        {at(L"file.txt"), at(L"sub/data.bin"), false, EEXIST},
        {at(L"file.txt"), at(L"outAbs"), false, EEXIST},
        {at(L""), at(L"rootMoved"), false, EBUSY},
        {at(L"file.txt"), at(L".."), false, EINVAL},
        {at(L"file.txt"), inSecond(L"../outside/stolen.txt"), false, EXDEV},
        // Links move as links.
        {at(L"outAbs"), at(L"sub/movedLink"), false, 0},
        {at(L"linkInFile"), at(L"renamedLink"), false, 0},
        // A link at the target is replaced as a link, never written through.
        {at(L"sub/data.bin"), at(L"outRel"), true, 0},
        // Between two roots of one account, each end beneath its own root.
        {at(L"file.txt"), inSecond(L"moved.txt"), false, 0},
        {inSecond(L"other.txt"), at(L"linkInDir/fromSecond.txt"), false, 0},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(fs::path(c.source.realPath()).string() + " -> " + fs::path(c.target.realPath()).string());
        CRootedPath::RenameOptions options;
        options.replaceExisting = c.replace;
        options.copyAcrossDevices = true;
        EXPECT_EQ(errorName(c.source.renameTo(c.target, options)), errorName(c.error));
    }
    EXPECT_TRUE(fs::is_symlink(dir / "root/sub/movedLink"));
    EXPECT_EQ(fs::read_symlink(dir / "root/sub/movedLink"), dir / "outside/secret.txt");
    EXPECT_EQ(fs::read_symlink(dir / "root/renamedLink"), "file.txt");
    EXPECT_FALSE(fs::is_symlink(dir / "root/outRel"));
    EXPECT_EQ(readFile(dir / "root/outRel"), "data");
    EXPECT_EQ(readFile(dir / "second/moved.txt"), kInside);
    EXPECT_EQ(readFile(dir / "root/sub/fromSecond.txt"), "other");
}

TEST_F(RootedPathTest, TimesAreSetThroughInsideLinksOnly) {
    const FileTime written = filepath::fileTimeFromUnix(1'000'000'000, 0);
    for (const std::wstring path : {L"outAbs", L"outDir", L"outDir/secret.txt", L"chain1", L"sub/outMiddle"}) {
        SCOPED_TRACE(fs::path(path).string());
        EXPECT_EQ(errorName(at(path).setTimes(&written, &written)), errorName(EXDEV));
    }
    ASSERT_EQ(at(L"linkInFile").setTimes(nullptr, &written), 0);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "root/file.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1'000'000'000);
    ASSERT_EQ(at(L"linkInDir").setTimes(&written, nullptr), 0);
    ASSERT_EQ(::stat((dir / "root/sub").c_str(), &status), 0);
    EXPECT_EQ(status.st_atim.tv_sec, 1'000'000'000);
}

TEST_F(RootedPathTest, UniqueFilesAreMadeInFoldersBeneathTheRootOnly) {
    CRootedPath created;
    EXPECT_EQ(at(L"outDir").createUniqueFile(L"ftp_unq", created), EXDEV);
    EXPECT_EQ(at(L"sub/outMiddle").createUniqueFile(L"ftp_unq", created), EXDEV);
    ASSERT_EQ(at(L"linkInDir").createUniqueFile(L"ftp_unq", created), 0);
    EXPECT_EQ(created.root(), dir.wide("root"));
    EXPECT_TRUE(created.pathBelowRoot().starts_with(L"linkInDir/ftp")) << fs::path(created.pathBelowRoot());
    EXPECT_TRUE(fs::is_regular_file(dir / "root/sub" / fs::path(created.name())));
}

// ---- names

TEST_F(RootedPathTest, AChildNameIsOneComponentOrNothingOpens) {
    const std::vector<std::wstring> badNames = {
        L"", L".", L"..", L"../outside", L"a/b", L"..\\outside", std::wstring(L"file.txt\0x", 10),
    };
    for (const std::wstring& name : badNames) {
        SCOPED_TRACE(fs::path(name).string());
        const CRootedPath child = at(L"sub").child(name);
        platform::UniqueFd file;
        struct statx status {};
        EXPECT_EQ(child.openForReading(file), EINVAL);
        EXPECT_EQ(child.status(status), EINVAL);
        EXPECT_EQ(child.removeFile(), EINVAL);
        EXPECT_EQ(child.makeDirectory(), EINVAL);
    }
    const CRootedPath good = at(L"sub").child(L"data.bin");
    EXPECT_EQ(good.pathBelowRoot(), L"sub/data.bin");
    EXPECT_EQ(good.name(), L"data.bin");
    EXPECT_EQ(good.parent().pathBelowRoot(), L"sub");
    EXPECT_EQ(good.realPath(), dir.wide("root/sub/data.bin"));
}

TEST_F(RootedPathTest, ARealPathBelongsToARootOnlyAtASeparator) {
    struct RealPathCase {
        std::wstring root;
        std::wstring realPath;
        std::optional<std::wstring> below;
    };
    const std::vector<RealPathCase> cases = {
        {L"/srv/home", L"/srv/home/a/b.txt", L"a/b.txt"},
        {L"/srv/home/", L"/srv/home", L""},
        {L"/srv/home", L"/srv/homeother/x", std::nullopt},
        {L"/srv/home", L"/srv", std::nullopt},
        {L"/", L"/etc/x", L"etc/x"},
        {L"relative", L"relative/x", std::nullopt},
    };
    for (const RealPathCase& c : cases) {
        SCOPED_TRACE(fs::path(c.realPath).string());
        const std::optional<CRootedPath> rooted = CRootedPath::fromRealPath(c.root, c.realPath);
        ASSERT_EQ(rooted.has_value(), c.below.has_value());
        if (rooted) {
            EXPECT_EQ(rooted->pathBelowRoot(), *c.below);
        }
    }
}

// ---- races

// Swaps root/flip (a folder holding secret.txt with inside bytes) and
// root/spare (a link to the outside folder, which holds a secret.txt of its
// own) atomically, over and over, while the operations run.
class FolderSwapper {
public:
    explicit FolderSwapper(const fs::path& root) : m_root(root) {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                ::renameat2(AT_FDCWD, (m_root / "flip").c_str(), AT_FDCWD, (m_root / "spare").c_str(),
                            RENAME_EXCHANGE);
                m_swaps.fetch_add(1);
            }
        });
    }
    ~FolderSwapper() {
        m_stop.store(true);
        m_thread.join();
    }

private:
    fs::path m_root;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_swaps{0};
    std::thread m_thread;
};

TEST_F(RootedPathTest, AFolderSwappedForALinkBetweenListAndOpenLeadsNowhereOutside) {
    writeFile(dir / "root/flip/secret.txt", kInside);
    link("../outside", "root/spare");

    // Listed as a folder, then swapped before the open.
    std::vector<FileFindData> entries;
    ASSERT_EQ(at(L"flip").list(entries), 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, (dir / "root/flip").c_str(), AT_FDCWD, (dir / "root/spare").c_str(),
                          RENAME_EXCHANGE),
              0);
    platform::UniqueFd file;
    EXPECT_EQ(at(L"flip/secret.txt").openForReading(file), EXDEV);
    EXPECT_EQ(at(L"flip").list(entries), EXDEV);

    // The same while another thread keeps swapping.
    const std::set<std::string> insideNames = {"secret.txt", "written.txt"};
    int opened = 0;
    {
        FolderSwapper swapper(dir / "root");
        for (int i = 0; i < 2000; ++i) {
            platform::UniqueFd reader;
            if (at(L"flip/secret.txt").openForReading(reader) == 0) {
                ++opened;
                ASSERT_EQ(readAll(reader.get()), kInside);
            }
            std::vector<FileFindData> listing;
            if (at(L"flip").list(listing) == 0) {
                for (const FileFindData& entry : listing)
                    ASSERT_EQ(insideNames.count(fs::path(entry.fileName).string()), 1u);
            }
            // Whatever these reach lies inside; the watch sees the outside.
            platform::UniqueFd writer;
            at(L"flip/written.txt").openForWriting(Disposition::openOrCreate, writer);
            at(L"flip/written.txt").removeFile();
        }
    }
    RecordProperty("opened", opened);
}

} // namespace
