// The administrator accounts file through the real program: a first start
// makes the primary administrator "admin" with every right, and saves it at
// SIGTERM with the initial password from QUILLMAR_INITIAL_ADMIN_PASSWORD as
// a PBKDF2-HMAC-SHA512 digest (checked here with Python's own PBKDF2), or
// with no usable password when the variable is not set; the password is in
// no file and no log line. A file that does not read is copied aside and
// left as it was, while FTP is served.

#include "tests/e2e/FtpServerFixture.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace adminaccountse2e {

using namespace e2e;

constexpr char kInitialPassword[] = "First-Start-Admin-Secret-4";
constexpr char kVariable[] = "QUILLMAR_INITIAL_ADMIN_PASSWORD";

// Reads the administrator accounts file and prints what the test checks:
// the administrators, the rights and primary flag of "admin", and its
// password's form, iteration count and whether the digest is that of the
// password given as the second argument.
constexpr char kDescribeAdmins[] = R"PY(
import hashlib, sys
import xml.etree.ElementTree as ET
NS = '{http://schemas.quillmar.net/common}'
root = ET.parse(sys.argv[1]).getroot()
admins = root.findall(NS + 'adminConfigs/' + NS + 'admin')
print('count', len(admins))
for admin in admins:
    if admin.get('name') != 'admin':
        continue
    rights = [e.text for e in admin.find(NS + 'permissions')]
    print('rights', 'all' if rights == ['true'] * 9 else rights)
    print('primary', admin.find(NS + 'primary').text)
    print('desc', admin.get('desc'))
    password = admin.find(NS + 'password')
    kind, value = password.get('type'), password.get('value')
    print('type', kind, 'iterations', password.get('i'))
    if kind == 'pbkdf2HmacSha512':
        raw = bytes.fromhex(value)
        salt, digest = raw[:-64], raw[-64:]
        ok = hashlib.pbkdf2_hmac('sha512', sys.argv[2].encode(), salt, int(password.get('i'))) == digest
        print('matches', ok)
    else:
        print('value', repr(value))
)PY";

// Logs in as alice over the plain listener and lists the home folder.
constexpr char kFtpLogin[] = R"PY(
import ftplib, sys
ftp = ftplib.FTP()
ftp.connect('127.0.0.1', int(sys.argv[1]), timeout=20)
ftp.login(sys.argv[2], sys.argv[3])
print('listed', ftp.nlst())
ftp.quit()
)PY";

// The variable set (or unset) in this process for one test; the program
// inherits the environment.
class ScopedVariable {
public:
    explicit ScopedVariable(const char* value) {
        if (const char* old = std::getenv(kVariable))
            m_old = old;
        if (value)
            ::setenv(kVariable, value, 1);
        else
            ::unsetenv(kVariable);
    }
    ~ScopedVariable() {
        if (m_old)
            ::setenv(kVariable, m_old->c_str(), 1);
        else
            ::unsetenv(kVariable);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::optional<std::string> m_old;
};

class AdminAccountsE2E : public FtpServerFixture {
protected:
    fs::path adminsFile() const { return dataFolder() / "admin_accounts_8.0.xml"; }

    std::string describeAdmins(const std::string& password) const {
        const ShellResult result = runPython(kDescribeAdmins, {adminsFile().string(), password});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    void expectFtpServed() const {
        writeHomeFile("served.txt", "yes");
        const ShellResult login =
            runPython(kFtpLogin, {std::to_string(plainPort()), kUser, kPassword});
        EXPECT_EQ(login.status, 0) << login.output << serverLog();
        EXPECT_NE(login.output.find("served.txt"), std::string::npos) << login.output;
    }
};

TEST_F(AdminAccountsE2E, FirstStartWithTheVariableSavesAdminWithTheHashedPassword) {
    const ScopedVariable variable(kInitialPassword);
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_EQ(stopServer(), std::optional<int>(0)) << serverLog();

    ASSERT_TRUE(fs::exists(adminsFile())) << serverLog();
    const std::string described = describeAdmins(kInitialPassword);
    EXPECT_NE(described.find("count 1\n"), std::string::npos) << described;
    EXPECT_NE(described.find("rights all\n"), std::string::npos) << described;
    EXPECT_NE(described.find("primary true\n"), std::string::npos) << described;
    EXPECT_NE(described.find("desc The primary administrator account\n"), std::string::npos) << described;
    EXPECT_NE(described.find("type pbkdf2HmacSha512 iterations 10000\n"), std::string::npos) << described;
    EXPECT_NE(described.find("matches True\n"), std::string::npos) << described;

    // The password is in no file of the data folder and in no log.
    for (const auto& entry : fs::recursive_directory_iterator(dataFolder())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readFile(entry.path()).find(kInitialPassword), std::string::npos) << entry.path();
        }
    }
    EXPECT_EQ(programOutput().find(kInitialPassword), std::string::npos);

    // The next start reads the file: the password stays what it was, even
    // with another value in the variable. (The start waits for the lines a
    // fresh log has when there is no groups file.)
    const ScopedVariable changed("Another-Value-1");
    fs::rename(dataFolder() / "log" / "server.log", scratch("first-run.log"));
    fs::remove(dataFolder() / "groups_7.0.xml");
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_EQ(stopServer(), std::optional<int>(0)) << serverLog();
    EXPECT_NE(describeAdmins(kInitialPassword).find("matches True\n"), std::string::npos);
}

TEST_F(AdminAccountsE2E, FirstStartWithoutTheVariableLeavesAdminWithoutAPassword) {
    const ScopedVariable variable(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_EQ(stopServer(), std::optional<int>(0)) << serverLog();

    const std::string described = describeAdmins("");
    EXPECT_NE(described.find("count 1\n"), std::string::npos) << described;
    EXPECT_NE(described.find("rights all\n"), std::string::npos) << described;
    EXPECT_NE(described.find("type plain iterations None\nvalue ''\n"), std::string::npos) << described;
    EXPECT_NE(serverLog().find("The primary administrator 'admin' has no password yet"), std::string::npos);
}

TEST_F(AdminAccountsE2E, AFileThatDoesNotReadIsCopiedAsideAndKeptWhileFtpIsServed) {
    // The variable must not bring a known password back for a broken file.
    const ScopedVariable variable(kInitialPassword);
    const std::string corrupt = "<?xml version=\"1.0\"?><quillmar version=\"1.0\"><admins><admin name=\"half";
    writeFile(adminsFile(), corrupt);

    ASSERT_NO_FATAL_FAILURE(startServer());
    expectFtpServed();
    ASSERT_EQ(stopServer(), std::optional<int>(0)) << serverLog();

    EXPECT_EQ(readFile(adminsFile()), corrupt);
    const fs::path copy = dataFolder() / "admin_accounts_8.0.xml.1.backup";
    EXPECT_EQ(readFile(copy), corrupt);
    const std::string log = serverLog();
    EXPECT_NE(log.find("a copy is at '" + copy.string() + "'"), std::string::npos) << log;
    EXPECT_EQ(log.find(kInitialPassword), std::string::npos);
}

} // namespace adminaccountse2e
