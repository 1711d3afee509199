// Real FTP clients on their default settings against the real program, over
// plain FTP and explicit FTPS: lftp (cls and cls -l through MLSD, mirror and
// mirror -R), rclone (copy both ways with its default parallelism, TLS 1.3
// and 1.2), wget -r, curl and Python's ftplib (mlsd, nlst, transfers). The
// only settings a client is given are those that choose plain FTP or FTPS
// and those that make it accept the test's self-signed certificate. Every
// tree a client copies is compared byte for byte with its source.

#include "tests/e2e/FtpServerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace e2e {
namespace {

// The tree the clients copy: nested folders, an empty file, an empty
// folder, names with blanks and names beginning with 's' (which a client
// that reads fact lines as Unix listing lines would drop), and files large
// enough to take several buffers.
const std::vector<std::pair<std::string, std::size_t>> kTreeFiles = {
    {"readme.txt", 120},
    {"empty.txt", 0},
    {"size-first.txt", 333},
    {"sub one/notes with blanks.txt", 4096},
    {"sub one/s.bin", 70000},
    {"sub one/deeper/deepest/leaf.dat", 1 << 20},
    {"src/s1/s2/s3/x.txt", 17},
    {"src/a.bin", 250000},
    {"src/b.bin", 9},
    {"src/c.bin", 65536},
    {"src/d.bin", 65537},
    {"types/type=file;size=1; odd.txt", 5},
};
const char* const kEmptyFolder = "sub one/nothing here";

std::string patternBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

void makeTree(const fs::path& root)
{
    std::uint32_t seed = 1;
    for (const auto& [name, size] : kTreeFiles)
        writeFile(root / name, patternBytes(size, seed++));
    fs::create_directories(root / kEmptyFolder);
}

// Every file of the tree by its path relative to the root, with its bytes;
// folders (empty or not) with the mark "<dir>".
std::map<std::string, std::string> treeContents(const fs::path& root, bool withFolders)
{
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (!it->is_directory())
            contents[relative] = readFile(it->path());
        else if (withFolders)
            contents[relative] = "<dir>";
    }
    return contents;
}

// The two trees hold the same files with the same bytes (and, when asked,
// the same folders, empty ones included).
::testing::AssertionResult sameTree(const fs::path& expected, const fs::path& actual, bool withFolders = true)
{
    const auto want = treeContents(expected, withFolders);
    const auto got = treeContents(actual, withFolders);
    if (want == got)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << actual << " differs from " << expected << ":";
    for (const auto& [name, bytes] : want) {
        const auto found = got.find(name);
        if (found == got.end())
            failure << "\n  missing " << name;
        else if (found->second != bytes)
            failure << "\n  different " << name << " (" << found->second.size() << " bytes, not " << bytes.size()
                    << ")";
    }
    for (const auto& [name, bytes] : got)
        if (want.count(name) == 0)
            failure << "\n  unexpected " << name;
    return failure;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

const char* listenerName(FtpListener listener)
{
    return listener == FtpListener::plain ? "FTP" : "explicit FTPS";
}

const FtpListener kListeners[] = {FtpListener::plain, FtpListener::explicitTls};

class FtpClientInteropE2E : public FtpServerFixture
{
protected:
    // The tree in alice's home under "tree" and a copy of it outside.
    void SetUp() override
    {
        FtpServerFixture::SetUp();
        makeTree(home() / "tree");
        makeTree(scratch("source"));
    }

    std::string url(FtpListener listener, const std::string& path) const
    {
        return "ftp://" + std::string(kUser) + ":" + kPassword + "@127.0.0.1:" + std::to_string(port(listener)) + path;
    }

    // lftp with its defaults, but for the choice of plain FTP (no AUTH) or
    // FTPS with protected data, and trust in the test certificate. Its
    // debug log goes to the file, so that the commands it sent can be read.
    ShellResult lftpDefaults(FtpListener listener, const std::string& commands, const fs::path& debugLog) const
    {
        std::string settings = "set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 20; ";
        if (listener == FtpListener::plain)
            settings += "set ftp:ssl-allow no; ";
        else
            settings += "set ssl:verify-certificate no; set ftp:ssl-protect-data yes; ";
        const std::string script = settings + "debug -o " + shellQuote(debugLog.string()) + " 5; open -u " + kUser +
            "," + kPassword + " ftp://127.0.0.1:" + std::to_string(port(listener)) + "; " + commands;
        return runShell("lftp -c " + shellQuote(script));
    }

    // An rclone remote for the listener, given on the command line.
    std::string rcloneRemote(FtpListener listener, const std::string& extra = "")
    {
        if (m_obscured.empty()) {
            const ShellResult obscured = runShell(std::string("rclone obscure ") + shellQuote(kPassword));
            EXPECT_EQ(obscured.status, 0) << obscured.output;
            m_obscured = linesOf(obscured.output).empty() ? "" : linesOf(obscured.output).front();
        }
        std::string remote = ":ftp,host=127.0.0.1,port=" + std::to_string(port(listener)) + ",user=" + kUser +
            ",pass=" + m_obscured;
        if (listener == FtpListener::explicitTls)
            remote += ",explicit_tls=true,no_check_certificate=true";
        return remote + extra + ":";
    }

    ShellResult rclone(const std::string& arguments)
    {
        return runShell("rclone --config /dev/null --retries 1 --low-level-retries 1 " + arguments, 300s);
    }

    // The TLS options curl and wget take for the listener.
    static std::string curlTls(FtpListener listener)
    {
        return listener == FtpListener::plain ? "" : "--ssl-reqd -k ";
    }

private:
    std::string m_obscured;
};

// ---------------------------------------------------------------------------
// lftp

TEST_F(FtpClientInteropE2E, LftpListsThroughMlsdAndMirrorsBothWays)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    for (const FtpListener listener : kListeners) {
        SCOPED_TRACE(listenerName(listener));
        const std::string tag = listener == FtpListener::plain ? "plain" : "explicit";

        // cls: every name, those beginning with 's' too.
        const fs::path clsLog = scratch("lftp-cls-" + tag + ".log");
        const ShellResult names = lftpDefaults(listener, "cls -1 '/tree/sub one' /tree/src", clsLog);
        ASSERT_EQ(names.status, 0) << names.output << readFile(clsLog);
        std::vector<std::string> got = linesOf(names.output);
        std::sort(got.begin(), got.end());
        const std::vector<std::string> expected{"/tree/src/a.bin", "/tree/src/b.bin", "/tree/src/c.bin",
            "/tree/src/d.bin", "/tree/src/s1/", "/tree/sub one/deeper/", "/tree/sub one/notes with blanks.txt",
            "/tree/sub one/nothing here/", "/tree/sub one/s.bin"};
        EXPECT_EQ(got, expected) << names.output;
        const std::string debug = readFile(clsLog);
        EXPECT_NE(debug.find("---> MLSD"), std::string::npos) << debug;
        EXPECT_EQ(debug.find("---> LIST"), std::string::npos) << debug;

        // cls -l: the long form lftp builds from the facts, with sizes.
        const fs::path longLog = scratch("lftp-cls-l-" + tag + ".log");
        const ShellResult details = lftpDefaults(listener, "cd /tree; cls -l", longLog);
        ASSERT_EQ(details.status, 0) << details.output << readFile(longLog);
        std::map<std::string, std::string> byName;
        for (const std::string& line : linesOf(details.output)) {
            const std::size_t lastBlank = line.rfind(' ');
            if (lastBlank != std::string::npos)
                byName[line.substr(lastBlank + 1)] = line;
        }
        ASSERT_EQ(byName.size(), 6u) << details.output;
        EXPECT_EQ(byName["size-first.txt"].front(), '-') << details.output;
        EXPECT_NE(byName["size-first.txt"].find(" 333 "), std::string::npos) << details.output;
        EXPECT_EQ(byName["empty.txt"].front(), '-') << details.output;
        EXPECT_EQ(byName["src/"].front(), 'd') << details.output;
        EXPECT_EQ(byName["types/"].front(), 'd') << details.output;
        EXPECT_EQ(readFile(longLog).find("---> LIST"), std::string::npos);

        // mirror: the whole tree down; mirror -R: a local tree up.
        const fs::path down = scratch("lftp-down-" + tag);
        const fs::path mirrorLog = scratch("lftp-mirror-" + tag + ".log");
        const ShellResult mirrored =
            lftpDefaults(listener, "mirror /tree " + shellQuote(down.string()), mirrorLog);
        ASSERT_EQ(mirrored.status, 0) << mirrored.output << readFile(mirrorLog);
        EXPECT_TRUE(sameTree(home() / "tree", down));

        const std::string upName = "lftp-up-" + tag;
        const ShellResult reversed =
            lftpDefaults(listener, "mirror -R " + shellQuote(scratch("source").string()) + " /" + upName, mirrorLog);
        ASSERT_EQ(reversed.status, 0) << reversed.output << readFile(mirrorLog);
        EXPECT_TRUE(sameTree(scratch("source"), home() / upName));
    }
}

// ---------------------------------------------------------------------------
// rclone

// rclone runs several control connections at once (four transfers, eight
// checkers by default) and, over FTPS, one TLS session cache for all of
// them, so a data connection often resumes the session another control
// connection received.
TEST_F(FtpClientInteropE2E, RcloneCopiesBothWaysInParallel)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    struct Case
    {
        FtpListener listener;
        const char* extra; // further remote options
        const char* tag;
    };
    const Case cases[] = {
        {FtpListener::plain, "", "plain"},
        {FtpListener::explicitTls, "", "explicit"},
        {FtpListener::explicitTls, ",disable_tls13=true", "explicit-tls12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string remote = rcloneRemote(c.listener, c.extra);
        const std::string upName = std::string("rclone-up-") + c.tag;
        const ShellResult up =
            rclone("copy " + shellQuote(scratch("source").string()) + " " + shellQuote(remote + upName));
        ASSERT_EQ(up.status, 0) << up.output << serverLog();
        // rclone copies files; folders come with them, empty ones do not.
        EXPECT_TRUE(sameTree(scratch("source"), home() / upName, false));

        const fs::path down = scratch(std::string("rclone-down-") + c.tag);
        const ShellResult fetched = rclone("copy " + shellQuote(remote + "tree") + " " + shellQuote(down.string()));
        ASSERT_EQ(fetched.status, 0) << fetched.output << serverLog();
        EXPECT_TRUE(sameTree(home() / "tree", down, false));

        // The listing rclone reads (MLSD) names every file with its size.
        const ShellResult listed = rclone("ls " + shellQuote(remote + "tree"));
        ASSERT_EQ(listed.status, 0) << listed.output;
        EXPECT_EQ(linesOf(listed.output).size(), kTreeFiles.size()) << listed.output;
        EXPECT_NE(listed.output.find("      333 size-first.txt"), std::string::npos) << listed.output;
    }
    EXPECT_EQ(serverLog().find("Data connection attempted to resume a session that does not match"), std::string::npos);
    EXPECT_EQ(serverLog().find("Data connection did not reuse control connection session"), std::string::npos);
}

// ---------------------------------------------------------------------------
// wget

TEST_F(FtpClientInteropE2E, WgetFetchesTheTreeRecursively)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    struct Case
    {
        FtpListener listener;
        std::string scheme;
        const char* tag;
    };
    // Debian's wget speaks explicit FTPS through ftps:// URLs.
    const Case cases[] = {{FtpListener::plain, "ftp", "plain"}, {FtpListener::explicitTls, "ftps", "explicit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path down = scratch(std::string("wget-") + c.tag);
        const std::string target = c.scheme + "://" + kUser + ":" + kPassword + "@127.0.0.1:" +
            std::to_string(port(c.listener)) + "/tree/";
        const std::string tls = c.listener == FtpListener::plain ? "" : "--no-check-certificate ";
        const ShellResult fetched = runShell("wget -nv -r -nH -P " + shellQuote(down.string()) + " " + tls +
            shellQuote(target));
        ASSERT_EQ(fetched.status, 0) << fetched.output;
        EXPECT_TRUE(sameTree(home() / "tree", down / "tree", false)) << fetched.output;
    }
}

// ---------------------------------------------------------------------------
// curl

TEST_F(FtpClientInteropE2E, CurlListsDownloadsAndUploads)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    for (const FtpListener listener : kListeners) {
        SCOPED_TRACE(listenerName(listener));
        const std::string tag = listener == FtpListener::plain ? "plain" : "explicit";
        const std::string tls = curlTls(listener);

        const ShellResult names = runShell("curl -sS --list-only " + tls + shellQuote(url(listener, "/tree/src/")));
        ASSERT_EQ(names.status, 0) << names.output;
        std::vector<std::string> got = linesOf(names.output);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{"a.bin", "b.bin", "c.bin", "d.bin", "s1"}));

        const ShellResult listing = runShell("curl -sS " + tls + shellQuote(url(listener, "/tree/src/")));
        ASSERT_EQ(listing.status, 0) << listing.output;
        const std::vector<std::string> lines = linesOf(listing.output);
        EXPECT_EQ(lines.size(), 7u) << listing.output;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("-rw", 0) == 0 && line.size() > 6 && line.compare(line.size() - 6, 6, " a.bin") == 0;
        })) << listing.output;

        const fs::path fetched = scratch("curl-" + tag + ".dat");
        const ShellResult download = runShell("curl -sS " + tls + "-o " + shellQuote(fetched.string()) + " " +
            shellQuote(url(listener, "/tree/sub%20one/deeper/deepest/leaf.dat")));
        ASSERT_EQ(download.status, 0) << download.output;
        EXPECT_EQ(readFile(fetched), readFile(home() / "tree/sub one/deeper/deepest/leaf.dat"));

        const ShellResult upload = runShell("curl -sS --ftp-create-dirs " + tls + "-T " +
            shellQuote((scratch("source") / "src/a.bin").string()) + " " +
            shellQuote(url(listener, "/curl-" + tag + "/deep/a.bin")));
        ASSERT_EQ(upload.status, 0) << upload.output;
        EXPECT_EQ(readFile(home() / ("curl-" + tag) / "deep/a.bin"), readFile(scratch("source") / "src/a.bin"));
    }
}

// ---------------------------------------------------------------------------
// Python's ftplib

// Walks the tree with MLSD, downloads every file, lists a folder with NLST
// and uploads a tree with STOR and MKD, as a script that uses ftplib the
// way its documentation shows. argv: port, user, password, tls, the local
// folder to fetch into, the local tree to send, the remote folder to send
// it to.
constexpr char kFtplibScript[] = R"PY(
import ftplib, os, ssl, sys
port, user, password, tls, into, source, target = sys.argv[1:8]
if tls == 'tls':
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    ftp = ftplib.FTP_TLS(context=context)
else:
    ftp = ftplib.FTP()
ftp.connect('127.0.0.1', int(port), timeout=30)
ftp.login(user, password)
if tls == 'tls':
    ftp.prot_p()

def fetch(remote, local):
    os.makedirs(local, exist_ok=True)
    for name, facts in ftp.mlsd(remote, facts=['type', 'size']):
        if facts['type'] == 'dir':
            fetch(remote + '/' + name, os.path.join(local, name))
        elif facts['type'] == 'file':
            with open(os.path.join(local, name), 'wb') as out:
                ftp.retrbinary('RETR ' + remote + '/' + name, out.write)
            assert os.path.getsize(os.path.join(local, name)) == int(facts['size']), name

fetch('/tree', into)
print('nlst', sorted(ftp.nlst('/tree/src')))
for folder, folders, files in os.walk(source):
    relative = os.path.relpath(folder, source)
    remote = target if relative == '.' else target + '/' + relative.replace(os.sep, '/')
    ftp.mkd(remote)
    for name in files:
        with open(os.path.join(folder, name), 'rb') as data:
            ftp.storbinary('STOR ' + remote + '/' + name, data)
ftp.quit()
print('done')
)PY";

TEST_F(FtpClientInteropE2E, PythonFtplibWalksFetchesListsAndSends)
{
    // ftplib's FTP_TLS opens every data connection with a fresh TLS session;
    // the fixture's explicit listener is made without the session-reuse
    // rule for it (see FtplibOverFtpsMeetsTheSessionReuseRule).
    FtpServerOptions options;
    options.sessionReuse = false;
    ASSERT_NO_FATAL_FAILURE(startServer(options));
    for (const FtpListener listener : kListeners) {
        SCOPED_TRACE(listenerName(listener));
        const std::string tag = listener == FtpListener::plain ? "plain" : "explicit";
        const fs::path into = scratch("ftplib-" + tag);
        const ShellResult run = runPython(kFtplibScript, {std::to_string(port(listener)), kUser, kPassword,
            listener == FtpListener::plain ? "plain" : "tls", into.string(), scratch("source").string(),
            "/ftplib-" + tag});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(linesOf(run.output),
            (std::vector<std::string>{"nlst ['a.bin', 'b.bin', 'c.bin', 'd.bin', 's1']", "done"}));
        EXPECT_TRUE(sameTree(home() / "tree", into));
        EXPECT_TRUE(sameTree(scratch("source"), home() / ("ftplib-" + tag)));
    }
}

// On a listener that holds passive data connections to TLS session reuse
// (the default for new FTP listeners), ftplib's fresh data session is
// refused as the rule says.
TEST_F(FtpClientInteropE2E, FtplibOverFtpsMeetsTheSessionReuseRule)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const ShellResult run = runPython(kFtplibScript, {std::to_string(port(FtpListener::explicitTls)), kUser, kPassword,
        "tls", scratch("ftplib-reuse").string(), scratch("source").string(), "/ftplib-reuse"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("522 Unable to secure data connection"), std::string::npos) << run.output;
    EXPECT_NE(serverLog().find("Data connection did not reuse control connection session as required"),
        std::string::npos);
}

} // namespace
} // namespace e2e
