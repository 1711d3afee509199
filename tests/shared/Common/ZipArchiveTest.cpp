// Zip archives made here are read by the peers (unzip -l, Python's zipfile);
// archives made by Python, hostile ones included, are taken apart here
// without anything landing outside the destination folder.

#include "shared/Common/ZipUtility.h"
#include "tests/shared/Common/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <sys/stat.h>

using namespace ziptest;

namespace {

// Prints "BAD <name>" when an entry fails its CRC check, then one line per
// entry: its name, a tab, and "DIR" or the hex of its contents.
const char* kPythonReadZip = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad:
    print('BAD ' + bad)
for i in z.infolist():
    print(i.filename + '\t' + ('DIR' if i.is_dir() else z.read(i).hex()))
)";

// Writes an archive from (name, contents) pairs of arguments; a name that
// begins with "LINK:" becomes a symbolic-link entry (Unix mode 0120777).
const char* kPythonWriteZip = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
args = sys.argv[2:]
for name, data in zip(args[0::2], args[1::2]):
    if name.startswith('LINK:'):
        info = zipfile.ZipInfo(name[5:])
        info.create_system = 3
        info.external_attr = 0xA1FF0000
        z.writestr(info, data)
    else:
        z.writestr(name, data)
z.close()
)";

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0xF]);
    }
    return hex;
}

// The entries of an archive as Python's zipfile reads them.
std::map<std::string, std::string> pythonEntries(const fs::path& zip) {
    const ProcessResult run = runPython(kPythonReadZip, {zip.string()});
    EXPECT_EQ(run.exitCode, 0);
    std::map<std::string, std::string> entries;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind("BAD ", 0), 0u) << line;
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            entries[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return entries;
}

void pythonWriteZip(const fs::path& zip, const std::vector<std::string>& namesAndContents) {
    std::vector<std::string> args{zip.string()};
    args.insert(args.end(), namesAndContents.begin(), namesAndContents.end());
    ASSERT_EQ(runPython(kPythonWriteZip, args).exitCode, 0);
}

// A small tree: data/users/{a.txt, sub/b.bin, empty/, ü.txt}.
fs::path makeTree(const TempDir& dir) {
    const fs::path users = dir / "data/users";
    writeFile(users / "a.txt", "alpha");
    writeFile(users / "sub/b.bin", noiseBytes(100000));
    writeFile(users / "\xC3\xBC.txt", "umlaut");
    fs::create_directories(users / "empty");
    return users;
}

bool zipFolder(const fs::path& zip, const std::wstring& name, const fs::path& source) {
    CZipArchive archive;
    if (!archive.Open(zip.wstring(), CZipArchive::zipCreate))
        return false;
    const bool added = addFolderToZip(archive, name, source.wstring());
    archive.Close();
    return added;
}

bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

} // namespace

TEST(ZipArchiveTest, ZippedFolderIsReadByUnzipAndPython) {
    TempDir dir;
    const fs::path users = makeTree(dir);
    const fs::path zip = dir / "backup.zip";
    ASSERT_TRUE(zipFolder(zip, L"users", users));

    const ProcessResult listing = runProcess({"unzip", "-l", zip.string()});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_NE(listing.output.find("users/sub/b.bin"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("users/a.txt"), std::string::npos);
    EXPECT_EQ(listing.output.find('\\'), std::string::npos);

    const std::map<std::string, std::string> expected = {
        {"users/", "DIR"},
        {"users/a.txt", toHex("alpha")},
        {"users/empty/", "DIR"},
        {"users/sub/", "DIR"},
        {"users/sub/b.bin", toHex(noiseBytes(100000))},
        {"users/\xC3\xBC.txt", toHex("umlaut")},
    };
    EXPECT_EQ(pythonEntries(zip), expected);
}

TEST(ZipArchiveTest, EntryNamesFollowTheNameInTheArchive) {
    TempDir dir;
    const fs::path users = makeTree(dir);
    struct Case {
        std::wstring name;
        fs::path source;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        // A file whose path does not end with the name is stored under the name.
        {L"scimcache_1.0/users.xml", users / "a.txt", {"scimcache_1.0/users.xml"}},
        // '\' in the name counts as '/'.
        {L"cache\\a.txt", users / "a.txt", {"cache/a.txt"}},
        // A folder whose path does not end with the name keeps names relative to itself.
        {L"other", users / "sub", {"b.bin"}},
        // A path ending with the name gives entries from the name on.
        {L"users/sub", users / "sub", {"users/sub/", "users/sub/b.bin"}},
    };
    for (const Case& c : cases) {
        const fs::path zip = dir / "case.zip";
        ASSERT_TRUE(zipFolder(zip, c.name, c.source));
        std::vector<std::string> names;
        for (const auto& entry : pythonEntries(zip))
            names.push_back(entry.first);
        EXPECT_EQ(names, c.entries);
    }
}

TEST(ZipArchiveTest, MissingSourcesAreNotAdded) {
    TempDir dir;
    CZipArchive archive;
    ASSERT_TRUE(archive.Open((dir / "x.zip").wstring(), CZipArchive::zipCreate));
    EXPECT_FALSE(addFolderToZip(archive, L"users", (dir / "nothing/users").wstring()));
    EXPECT_FALSE(addFolderToZip(archive, L"users", L""));
    EXPECT_EQ(archive.GetCount(), 0u);
    archive.Close(CZipArchive::afterException);

    // A read-only archive takes nothing.
    writeFile(dir / "a.txt", "a");
    pythonWriteZip(dir / "ro.zip", {"one.txt", "1"});
    CZipArchive readOnly;
    ASSERT_TRUE(readOnly.Open((dir / "ro.zip").wstring(), CZipArchive::zipOpenReadOnly));
    EXPECT_FALSE(addFolderToZip(readOnly, L"a.txt", (dir / "a.txt").wstring()));
}

TEST(ZipArchiveTest, FileRemovedBeforeCloseMakesCloseThrow) {
    TempDir dir;
    writeFile(dir / "gone.txt", "soon gone");
    CZipArchive archive;
    ASSERT_TRUE(archive.Open((dir / "x.zip").wstring(), CZipArchive::zipCreate));
    ASSERT_TRUE(archive.AddNewFile((dir / "gone.txt").wstring(), L"gone.txt"));
    fs::remove(dir / "gone.txt");
    try {
        archive.Close();
        FAIL() << "Close did not report the unreadable file";
    } catch (const CZipException& error) {
        EXPECT_FALSE(error.GetErrorDescription().empty());
        EXPECT_EQ(error.GetFileName(), (dir / "x.zip").wstring());
    }
    EXPECT_TRUE(archive.IsClosed());
    EXPECT_FALSE(fs::exists(dir / "x.zip"));
}

TEST(ZipArchiveTest, ZippedTreeExtractsToTheSameTree) {
    TempDir dir;
    const fs::path users = makeTree(dir);
    const fs::path zip = dir / "backup.zip";
    ASSERT_TRUE(zipFolder(zip, L"users", users));

    std::wstring message;
    const fs::path out = dir / "restore";
    EXPECT_TRUE(extractZipFile(zip.wstring(), L"", out.wstring(), message));
    EXPECT_EQ(message, L"File '" + zip.wstring() + L"' successfully unzipped");
    EXPECT_EQ(readFile(out / "users/a.txt"), "alpha");
    EXPECT_EQ(readFile(out / "users/sub/b.bin"), noiseBytes(100000));
    EXPECT_EQ(readFile(out / "users/\xC3\xBC.txt"), "umlaut");
    EXPECT_TRUE(fs::is_directory(out / "users/empty"));
    // Modification times come from the archive (two-second resolution).
    const auto original = fs::last_write_time(users / "a.txt");
    const auto restored = fs::last_write_time(out / "users/a.txt");
    EXPECT_LE(std::chrono::abs(original - restored), std::chrono::seconds(2));
}

TEST(ZipArchiveTest, HostileEntriesAreRefusedOneByOne) {
    TempDir dir;
    const fs::path base = dir / "base";
    const fs::path out = base / "out";
    const fs::path zip = dir / "hostile.zip";
    fs::create_directories(out);
    const std::string absoluteInside = (base / "abs-x").string();
    pythonWriteZip(zip, {"ok.txt", "fine",
                         "../x", "escape",
                         "/etc/x", "absolute",
                         absoluteInside, "absolute inside",
                         "..\\x", "backslash escape",
                         "a/../../x", "normalised escape",
                         "C:\\Windows\\x.dll", "drive",
                         "LINK:link", (dir / "victim").string(),
                         "dir/ok2.txt", "fine too",
                         "a/../inside.txt", "normalised inside"});
    const bool etcHadX = fs::exists("/etc/x");

    std::wstring message;
    EXPECT_FALSE(extractZipFile(zip.wstring(), L"", out.wstring(), message));
    for (const wchar_t* name : {L"../x", L"/etc/x", L"..\\x", L"a/../../x", L"C:\\Windows\\x.dll"})
        EXPECT_TRUE(contains(message, L"Unzip denied '" + std::wstring(name) + L"' : Absolute paths not allowed\n"))
            << name;
    EXPECT_TRUE(contains(message, L"Unzip denied '" + fs::path(absoluteInside).wstring() +
                                      L"' : Absolute paths not allowed\n"));
    EXPECT_TRUE(contains(message, L"Unzip denied 'link' : Symbolic links not allowed\n"));
    EXPECT_TRUE(contains(message, L"Not all files in zip file '" + zip.wstring() + L"' were unzipped successfully"));

    // The good entries are there, nothing else is.
    EXPECT_EQ(readFile(out / "ok.txt"), "fine");
    EXPECT_EQ(readFile(out / "dir/ok2.txt"), "fine too");
    EXPECT_EQ(readFile(out / "inside.txt"), "normalised inside");
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "link")));
    std::vector<std::string> baseEntries;
    for (const auto& entry : fs::directory_iterator(base))
        baseEntries.push_back(entry.path().filename().string());
    EXPECT_EQ(baseEntries, std::vector<std::string>{"out"});
    std::vector<std::string> outsideEntries;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        outsideEntries.push_back(entry.path().filename().string());
    std::sort(outsideEntries.begin(), outsideEntries.end());
    EXPECT_EQ(outsideEntries, (std::vector<std::string>{"base", "hostile.zip"}));
    EXPECT_EQ(fs::exists("/etc/x"), etcHadX);

    // The archive's own view of the link entry.
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.wstring(), CZipArchive::zipOpenReadOnly));
    CZipFileHeader header;
    ASSERT_TRUE(archive.GetFileInfo(header, 7));
    EXPECT_EQ(header.GetFileName(), L"link");
    EXPECT_TRUE(header.IsSymbolicLink());
    // ExtractFile refuses such entries by itself too.
    EXPECT_FALSE(archive.ExtractFile(7, out.wstring()));
    EXPECT_FALSE(archive.ExtractFile(1, out.wstring()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "link")));
}

TEST(ZipArchiveTest, LinksAtTheTargetAreNeverFollowed) {
    TempDir dir;
    const fs::path out = dir / "out";
    const fs::path zip = dir / "a.zip";
    writeFile(dir / "victim.txt", "victim");
    fs::create_directories(dir / "victimdir");
    fs::create_directories(out);
    fs::create_symlink(dir / "victim.txt", out / "ok.txt");
    fs::create_directory_symlink(dir / "victimdir", out / "dir");
    writeFile(out / "plain.txt", "old contents");
    pythonWriteZip(zip, {"ok.txt", "new", "dir/evil.txt", "evil", "plain.txt", "new contents"});

    std::wstring message;
    EXPECT_FALSE(extractZipFile(zip.wstring(), L"", out.wstring(), message));
    EXPECT_TRUE(contains(message, L"Unzip unable to extract the entry 'dir/evil.txt'\n"));
    EXPECT_FALSE(contains(message, L"'ok.txt'"));
    // The link was replaced by a file; its target is untouched.
    EXPECT_EQ(readFile(dir / "victim.txt"), "victim");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "ok.txt")));
    EXPECT_EQ(readFile(out / "ok.txt"), "new");
    EXPECT_TRUE(fs::is_empty(dir / "victimdir"));
    // An existing regular file is overwritten.
    EXPECT_EQ(readFile(out / "plain.txt"), "new contents");
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().rfind(".zip-extract-", 0), 0u) << entry.path();
}

TEST(ZipArchiveTest, ExistingFolderAtAFileTargetIsNotReplaced) {
    TempDir dir;
    const fs::path out = dir / "out";
    writeFile(out / "name/keep.txt", "keep");
    pythonWriteZip(dir / "a.zip", {"name", "file"});
    std::wstring message;
    EXPECT_FALSE(extractZipFile((dir / "a.zip").wstring(), L"", out.wstring(), message));
    EXPECT_EQ(readFile(out / "name/keep.txt"), "keep");
}

TEST(ZipArchiveTest, ArchiveLevelOutcomes) {
    TempDir dir;
    ASSERT_EQ(runPython("import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').close()", {(dir / "empty.zip").string()})
                  .exitCode,
              0);
    writeFile(dir / "not.zip", "this is not a zip archive at all");
    struct Case {
        std::wstring zip;
        bool result;
        std::wstring message;
    };
    const Case cases[] = {
        {L"", false, L"No file specified"},
        {(dir / "empty.zip").wstring(), true, L"File '" + (dir / "empty.zip").wstring() + L"' contains no files"},
        {(dir / "not.zip").wstring(), false, L"Unable to open file '" + (dir / "not.zip").wstring() + L"' as a zip file"},
        {(dir / "missing.zip").wstring(), false,
         L"Unable to open file '" + (dir / "missing.zip").wstring() + L"' as a zip file"},
    };
    for (const Case& c : cases) {
        std::wstring message;
        EXPECT_EQ(extractZipFile(c.zip, L"", (dir / "out").wstring(), message), c.result) << c.zip;
        EXPECT_EQ(message, c.message);
    }
}

TEST(ZipArchiveTest, CorruptEntryDataIsAnException) {
    TempDir dir;
    const fs::path zip = dir / "corrupt.zip";
    const std::string payload(2000, 'Q');
    ASSERT_EQ(runPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)
z.writestr('data.txt', 'Q' * 2000)
z.close()
)",
                        {zip.string()})
                  .exitCode,
              0);
    std::string bytes = readFile(zip);
    const auto at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1000] = 'R';
    writeFile(zip, bytes);

    std::wstring message;
    EXPECT_FALSE(extractZipFile(zip.wstring(), L"", (dir / "out").wstring(), message));
    EXPECT_EQ(message.rfind(L"Failed to Unzip file '" + zip.wstring() + L"' Exception extracting from zip archive: ", 0),
              0u)
        << message;
    EXPECT_FALSE(fs::exists(dir / "out/data.txt"));
}

TEST(ZipArchiveTest, PasswordProtectedArchive) {
    TempDir dir;
    const fs::path zip = dir / "secret.zip";
    writeFile(dir / "src/secret.txt", "the secret");
    {
        CZipArchive archive;
        ASSERT_TRUE(archive.Open(zip.wstring(), CZipArchive::zipCreate));
        ASSERT_TRUE(archive.SetPassword(L"p\u00e4ssword"));
        ASSERT_TRUE(addFolderToZip(archive, L"src", (dir / "src").wstring()));
        archive.Close();
    }
    // The contents are not stored in the clear.
    EXPECT_EQ(readFile(zip).find("the secret"), std::string::npos);

    std::wstring message;
    EXPECT_FALSE(extractZipFile(zip.wstring(), L"wrong", (dir / "bad").wstring(), message));
    EXPECT_TRUE(contains(message, L"Exception extracting from zip archive: ")) << message;
    EXPECT_FALSE(fs::exists(dir / "bad/src/secret.txt"));
    EXPECT_FALSE(extractZipFile(zip.wstring(), L"", (dir / "none").wstring(), message));
    EXPECT_FALSE(fs::exists(dir / "none/src/secret.txt"));

    EXPECT_TRUE(extractZipFile(zip.wstring(), L"p\u00e4ssword", (dir / "good").wstring(), message)) << message;
    EXPECT_EQ(readFile(dir / "good/src/secret.txt"), "the secret");
}

TEST(ZipArchiveTest, LinksInAZippedFolderAreNotFollowedIntoFolders) {
    TempDir dir;
    const fs::path users = dir / "data/users";
    writeFile(users / "a.txt", "alpha");
    writeFile(dir / "elsewhere/secret.txt", "secret");
    fs::create_symlink(users / "a.txt", users / "to-file");
    fs::create_directory_symlink(dir / "elsewhere", users / "to-folder");
    fs::create_symlink(dir / "nowhere", users / "dangling");
    const fs::path zip = dir / "links.zip";
    ASSERT_TRUE(zipFolder(zip, L"users", users));

    const std::map<std::string, std::string> expected = {
        {"users/", "DIR"},
        {"users/a.txt", toHex("alpha")},
        {"users/to-file", toHex("alpha")},
        {"users/to-folder/", "DIR"},
    };
    EXPECT_EQ(pythonEntries(zip), expected);
}
