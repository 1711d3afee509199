// An account's root is a wall for every FTP command that takes a path. In
// alice's home lie a link to a file outside it (absolute target), a link to
// a folder outside it (relative target climbing out) and a link to a file
// inside it. Each command runs in a session of its own (Python's ftplib)
// while the test process watches the outside folder with inotify: no
// command may read, write, create, remove or move anything there, and the
// outside bytes stay as they were. A path that leads out answers as a path
// outside the root does. Listings of home leave the links that lead out
// out and show the inside link, which downloads.

#include "tests/e2e/FtpServerFixture.h"
#include "tests/shared/File/InotifyWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr char kSecret[] = "outside secret bytes";
constexpr char kInner[] = "outside inner bytes";
constexpr char kInside[] = "inside bytes";

// Logs in and runs the case's lines; reply_of prints the reply of a call
// that fails, or OK: and what it returned.
constexpr char kPrelude[] = R"PY(
import ftplib, io, sys
HOST, PORT, USER, PASSWORD = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def reply_of(call):
    try:
        return "OK:" + str(call())
    except ftplib.all_errors as e:
        return str(e)

def retr(name):
    chunks = []
    ftp.retrbinary("RETR " + name, chunks.append)
    return b"".join(chunks)

def listing(command):
    lines = []
    ftp.retrlines(command, lines.append)
    return lines

ftp = ftplib.FTP()
ftp.connect(HOST, PORT, timeout=30)
ftp.login(USER, PASSWORD)
)PY";

struct WallCase {
    const char* command;   // what the case shows
    const char* call;      // a Python expression on ftp
    const char* expected;  // the reply printed by reply_of
};

class FtpRootWallsE2E : public FtpServerFixture {
protected:
    void SetUp() override {
        FtpServerFixture::SetUp();
        writeFile(outside() / "secret.txt", kSecret);
        writeFile(outside() / "dir" / "inner.txt", kInner);
        writeHomeFile("inside.txt", kInside);
        fs::create_symlink("inside.txt", home() / "infile");
        restoreLinks();
        ASSERT_TRUE(m_watch.valid());
        ASSERT_TRUE(m_watch.addTree(outside()));
    }

    fs::path outside() const { return scratch("outside"); }

    // The two links that lead out, as they were before a case that moved
    // or removed one (which acts on the link itself).
    void restoreLinks() const {
        std::error_code ignored;
        fs::remove(home() / "outfile", ignored);
        fs::remove(home() / "outdir", ignored);
        fs::create_symlink(outside() / "secret.txt", home() / "outfile");
        fs::create_symlink("../../scratch/outside", home() / "outdir");
    }

    // The printed lines of a session that runs the Python lines.
    ShellResult session(const std::string& lines) const {
        return runPython(std::string(kPrelude) + lines + "\nftp.quit()\n",
                         {"127.0.0.1", std::to_string(plainPort()), kUser, kPassword});
    }

    // Nothing outside was touched since the last call, and its bytes and
    // names are as they were.
    void expectOutsideUntouched() {
        EXPECT_EQ(m_watch.events(), std::vector<std::string>());
        EXPECT_EQ(readFile(outside() / "secret.txt"), kSecret);
        EXPECT_EQ(readFile(outside() / "dir" / "inner.txt"), kInner);
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(outside()))
            names.push_back(fs::relative(entry.path(), outside()).string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"dir", "dir/inner.txt", "secret.txt"}));
        // These reads of the test's own are no command's.
        m_watch.events();
    }

private:
    filetest::InotifyWatch m_watch;
};

TEST_F(FtpRootWallsE2E, NoCommandReadsOrChangesAnythingOutsideThroughALink) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const std::vector<WallCase> cases = {
        {"RETR file link", R"(retr("outfile"))", "500 Invalid Path"},
        {"RETR in folder link", R"(retr("outdir/secret.txt"))", "500 Invalid Path"},
        {"STOR over file link", R"(ftp.storbinary("STOR outfile", io.BytesIO(b"x")))", "500 Invalid Path"},
        {"STOR in folder link", R"(ftp.storbinary("STOR outdir/new.txt", io.BytesIO(b"x")))", "500 Invalid Path"},
        {"APPE to file link", R"(ftp.storbinary("APPE outfile", io.BytesIO(b"x")))", "500 Invalid Path"},
        {"APPE in folder link", R"(ftp.storbinary("APPE outdir/secret.txt", io.BytesIO(b"x")))",
         "500 Invalid Path"},
        // A name that leads out is no name STOU may use: it makes one in the
        // current folder, inside.
        {"STOU in folder link", R"(ftp.storbinary("STOU outdir/new.txt", io.BytesIO(b"x")))",
         "OK:226 Transfer complete"},
        {"LIST folder link", R"(listing("LIST outdir"))", "550 List command failed"},
        {"LIST file link", R"(listing("LIST outfile"))", "550 List command failed"},
        {"LIST wildcard in folder link", R"(listing("LIST outdir/*.txt"))", "550 List command failed"},
        {"NLST folder link", R"(ftp.nlst("outdir"))", "550 List command failed"},
        {"MLSD folder link", R"(list(ftp.mlsd("outdir")))", "550 List command failed"},
        {"MLSD folder in folder link", R"(list(ftp.mlsd("outdir/dir")))", "550 List command failed"},
        {"MLST file link", R"(ftp.sendcmd("MLST outfile"))", "550 Invalid path for MLST"},
        {"MLST in folder link", R"(ftp.sendcmd("MLST outdir/secret.txt"))", "550 Invalid path for MLST"},
        {"SIZE file link", R"(ftp.sendcmd("SIZE outfile"))", "550 Size failed: Invalid path"},
        {"SIZE in folder link", R"(ftp.sendcmd("SIZE outdir/secret.txt"))", "550 Size failed: Invalid path"},
        {"MDTM file link", R"(ftp.sendcmd("MDTM outfile"))", "550 MDTM failed: Invalid path"},
        {"MDTM set file link", R"(ftp.sendcmd("MDTM 20200102030405 outfile"))", "550 MDTM failed: Invalid path"},
        {"MFMT file link", R"(ftp.sendcmd("MFMT 20200102030405 outfile"))", "550 MFMT failed: Invalid path"},
        {"MFMT folder link", R"(ftp.sendcmd("MFMT 20200102030405 outdir"))", "550 MFMT failed: Invalid path"},
        {"MFCT file link", R"(ftp.sendcmd("MFCT 20200102030405 outfile"))", "550 MFCT failed: Invalid path"},
        {"SITE UTIME file link", R"(ftp.sendcmd("SITE UTIME 20200102030405 outfile"))",
         "550 SITE UTIME failed: Invalid path"},
        {"SITE CHMOD file link", R"(ftp.sendcmd("SITE CHMOD 644 outfile"))", "421 Permissions not changed"},
        {"DELE in folder link", R"(ftp.delete("outdir/secret.txt"))", "500 Invalid Path"},
        {"RMD in folder link", R"(ftp.rmd("outdir/dir"))", "500 Invalid Path"},
        {"RMD folder link", R"(ftp.rmd("outdir"))", "500 Access denied"},
        {"RMDA in folder link", R"(ftp.sendcmd("RMDA outdir/dir"))", "500 Invalid Path"},
        {"MKD in folder link", R"(ftp.mkd("outdir/made"))", "500 Invalid Path"},
        {"RNFR from folder link", R"(ftp.rename("outdir/secret.txt", "stolen.txt"))", "500 Invalid Path"},
        {"RNTO into folder link", R"(ftp.rename("inside.txt", "outdir/moved.txt"))", "500 Invalid Path"},
        {"RNTO onto a file in folder link", R"(ftp.rename("inside.txt", "outdir/secret.txt"))", "500 Invalid Path"},
        {"RNTO over file link", R"(ftp.rename("inside.txt", "outfile"))", "550 Renaming on replacement is not allowed"},
        {"CWD folder link", R"(ftp.cwd("outdir"))", "550 Path does not exist"},
        {"CWD folder in folder link", R"(ftp.cwd("outdir/dir"))", "550 Path does not exist"},
        {"HASH file link", R"(ftp.sendcmd("HASH outfile"))", "550 Requested action not taken. (Invalid path)"},
        {"XCRC file link", R"(ftp.sendcmd("XCRC outfile"))", "550 Requested action not taken. (File not found)"},
        {"XMD5 file link", R"(ftp.sendcmd("XMD5 outfile"))", "550 Requested action not taken. (File not found)"},
        {"XSHA256 in folder link", R"(ftp.sendcmd("XSHA256 outdir/secret.txt"))",
         "550 Requested action not taken. (File not found)"},
        // The link itself lies inside: removing or renaming it acts on the
        // link, and what it points to stays.
        {"DELE file link", R"(ftp.delete("outfile"))", "OK:250 File successfully deleted"},
        {"RMDA folder link", R"(ftp.sendcmd("RMDA outdir"))", "OK:250 Directory successfully removed"},
        {"RNFR file link", R"(ftp.rename("outfile", "renamed"))", "OK:250 File renamed"},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.command);
        restoreLinks();
        const ShellResult result = session(std::string("print(reply_of(lambda: ") + c.call + "))");
        ASSERT_EQ(result.status, 0) << result.output << serverLog();
        EXPECT_EQ(result.output, std::string(c.expected) + "\n");
        expectOutsideUntouched();
    }
    EXPECT_EQ(readHomeFile("inside.txt"), kInside);
    EXPECT_TRUE(fs::is_symlink(home() / "renamed"));
}

TEST_F(FtpRootWallsE2E, ListingsLeaveOutLinksThatLeadOutAndShowTheOneInside) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const ShellResult result = session(R"PY(
print("NLST", sorted(ftp.nlst()))
print("LIST", sorted(line.split()[-1] for line in listing("LIST")))
print("MLSD", sorted((name, facts["type"]) for name, facts in ftp.mlsd() if facts["type"] in ("file", "dir")))
line = ftp.sendcmd("MLST infile").splitlines()[1]
print("MLST", "type=file;" in line, "size=12;" in line, line.endswith(" /infile"))
print("SIZE", ftp.sendcmd("SIZE infile"))
print("RETR", retr("infile"))
)PY");
    ASSERT_EQ(result.status, 0) << result.output << serverLog();
    EXPECT_EQ(result.output, "NLST ['infile', 'inside.txt']\n"
                             "LIST ['infile', 'inside.txt']\n"
                             "MLSD [('infile', 'file'), ('inside.txt', 'file')]\n"
                             "MLST True True True\n"
                             "SIZE 213 12\n"
                             "RETR b'inside bytes'\n");
    expectOutsideUntouched();
}

} // namespace
} // namespace e2e
