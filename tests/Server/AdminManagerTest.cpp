// The administrator manager on a real administrator accounts file: the
// built-in primary administrator and where its password comes from, a file
// that does not read (kept, copied aside, never saved over), the add,
// delete and rename rules with their messages, lookups, the password login
// with its four outcomes and the rehash of older password forms, and the
// custom settings of native and directory administrators; and the factory
// of directory accessors with its refusals.

#include "Server/Admin/AdminManager.h"
#include "Server/Admin/DirectoryAccessorFactory.h"

#include "Server/IAuthenticationService.h"
#include "ServerAPI/ADAdminConfig.h"
#include "ServerAPI/AdminXMLSerializer.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "ServerAPI/LdapDirectoryConfig.h"
#include "ServerAPI/QuillmarAuthConfig.h"
#include "shared/Common/CharConvert.h"
#include "shared/Security/SSLUtils.h"
#include "tests/platform/StateDirFixture.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace adminmanagertest {

namespace fs = std::filesystem;

constexpr const char* kInitialPassword = "Initial-Admin-Password-9";

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void putFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

CPassword passwordOf(const std::wstring& clear, std::int32_t type, std::int32_t iterations)
{
    CPassword password;
    password.setPassword(clear, type, iterations);
    return password;
}

// The initial password variable, set or unset for one test and restored.
class InitialPasswordVariable {
public:
    explicit InitialPasswordVariable(const char* value)
    {
        if (const char* old = std::getenv(CAdminManager::kInitialPasswordVariable))
            m_old = old;
        if (value)
            ::setenv(CAdminManager::kInitialPasswordVariable, value, 1);
        else
            ::unsetenv(CAdminManager::kInitialPasswordVariable);
    }
    ~InitialPasswordVariable()
    {
        if (m_old)
            ::setenv(CAdminManager::kInitialPasswordVariable, m_old->c_str(), 1);
        else
            ::unsetenv(CAdminManager::kInitialPasswordVariable);
    }
    InitialPasswordVariable(const InitialPasswordVariable&) = delete;
    InitialPasswordVariable& operator=(const InitialPasswordVariable&) = delete;

private:
    std::optional<std::string> m_old;
};

class AdminManagerTest : public testsupport::StateDirTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    void SetUp() override
    {
        StateDirTest::SetUp();
        m_manager.setFilePath(file());
    }

    std::string filePath() const { return stateDir() + "/admin_accounts_8.0.xml"; }
    std::wstring file() const { return convert::Utf8ToWide(filePath()); }

    // The accounts as the file holds them.
    std::vector<CAdminAccount> onDisk()
    {
        std::vector<CAdminAccount> accounts;
        CAdminCustomSettings settings;
        EXPECT_EQ(CAdminXMLSerializer::serializeXMLFromFile(file(), accounts, settings, 100), xmlSerializer::Success);
        return accounts;
    }

    // Loads a file that holds exactly these accounts.
    void loadWith(const std::vector<CAdminAccount>& accounts)
    {
        CAdminCustomSettings settings;
        ASSERT_TRUE(CAdminXMLSerializer::serializeXMLToFile(accounts, settings, file()));
        ASSERT_TRUE(m_manager.loadFromFile(file()));
    }

    CAdminManager m_manager;
};

void expectBuiltInPrimary(const CAdminAccount& account)
{
    EXPECT_EQ(account->getName(), L"admin");
    EXPECT_EQ(account->getPermissions(), 0xFFFFFFFFu);
    EXPECT_EQ(account->getDescription(), L"The primary administrator account");
    EXPECT_EQ(account->getAuthId(), kNativeAdminAuthId);
}

TEST_F(AdminManagerTest, FirstStartMakesThePrimaryAdministratorWithTheInitialPasswordHashed)
{
    const InitialPasswordVariable variable(kInitialPassword);
    logtest::LogCapture log(L"server");
    ASSERT_TRUE(m_manager.loadFromFile(file()));
    EXPECT_FALSE(fs::exists(filePath())) << "nothing is written until the next save";
    const std::vector<CAdminAccount> accounts = m_manager.getAdminAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    expectBuiltInPrimary(accounts[0]);
    const CPassword stored = accounts[0]->getPassword();
    EXPECT_EQ(stored.type, CPassword::PBKDF2_HMAC_SHA512);
    EXPECT_EQ(stored.iterations, 10000);
    EXPECT_TRUE(stored.isEqual(std::wstring(L"Initial-Admin-Password-9")));
    EXPECT_FALSE(log.contains(L"Initial-Admin-Password-9"));

    CAdminAccount loggedIn;
    EXPECT_EQ(m_manager.authenticateAdmin(L"ADMIN", L"Initial-Admin-Password-9", loggedIn),
              WebAdminLoginStatus::loggedIn);
    EXPECT_EQ(loggedIn->getName(), L"admin");
    ASSERT_TRUE(m_manager.saveToFile(file()));
    EXPECT_EQ(fileText(filePath()).find(kInitialPassword), std::string::npos);
}

TEST_F(AdminManagerTest, ThePrimaryAdministratorHasNoUsablePasswordUnlessTheFileWasMissing)
{
    struct Case {
        const char* name;
        std::optional<std::string> file; // nullopt: no file
        const char* variable;
        bool loaded;
    };
    const std::string noAdmins = "<quillmar version=\"1.0\"><admins/><adminConfigs/></quillmar>";
    const Case cases[] = {
        {"no file, no variable", std::nullopt, nullptr, true},
        {"no file, empty variable", std::nullopt, "", true},
        {"a file without administrators", noAdmins, kInitialPassword, true},
        {"a zero-length file", std::string(), kInitialPassword, false},
        {"a file that does not parse", std::string("<quillmar version=\"1.0\"><admins>"), kInitialPassword, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(stateDir()))
            fs::remove(entry.path());
        if (c.file)
            putFile(filePath(), *c.file);
        const InitialPasswordVariable variable(c.variable);
        CAdminManager manager;
        manager.setFilePath(file());
        EXPECT_EQ(manager.loadFromFile(file()), c.loaded);
        const std::vector<CAdminAccount> accounts = manager.getAdminAccounts();
        ASSERT_EQ(accounts.size(), 1u);
        expectBuiltInPrimary(accounts[0]);
        EXPECT_TRUE(isUnsetAdminPassword(accounts[0]->getPassword()));
        CAdminAccount account;
        EXPECT_EQ(manager.authenticateAdmin(L"admin", L"", account), WebAdminLoginStatus::loginFailed);
        EXPECT_EQ(manager.authenticateAdmin(L"admin", L"Initial-Admin-Password-9", account),
                  WebAdminLoginStatus::loginFailed);
        EXPECT_TRUE(manager.getAllAdminCustomSettings().empty());
    }
}

TEST_F(AdminManagerTest, AFileThatDoesNotReadIsKeptCopiedAsideAndNeverSavedOver)
{
    const std::string broken = "<quillmar version=\"1.0\"><admins><admin name=\"x\"/></admins></quillmar>";
    putFile(filePath(), broken);
    logtest::LogCapture log(L"server");
    EXPECT_FALSE(m_manager.loadFromFile(file()));
    EXPECT_FALSE(m_manager.isFileLoaded());
    const std::string copy = filePath() + ".1.backup";
    EXPECT_EQ(fileText(copy), broken);
    EXPECT_TRUE(log.contains(L"a copy is at '" + convert::Utf8ToWide(copy) + L"'"));

    EXPECT_FALSE(m_manager.saveToFile(file()));
    EXPECT_EQ(m_manager.addAdmin(makeNativeAdmin(L"new", CPassword(), 0)), 1);
    m_manager.renameAdmin(L"{nobody}", L"x");
    EXPECT_EQ(fileText(filePath()), broken);

    // Another path may still be written (a backup of the configuration).
    EXPECT_TRUE(m_manager.saveToFile(convert::Utf8ToWide(stateDir() + "/elsewhere.xml")));

    // A later load that reads the file lifts the refusal.
    putFile(filePath(), "<quillmar version=\"1.0\"><admins/></quillmar>");
    EXPECT_TRUE(m_manager.loadFromFile(file()));
    EXPECT_TRUE(m_manager.saveToFile(file()));
}

TEST_F(AdminManagerTest, OnlyDirectoryAdministratorsMeanNoPrimaryIsAdded)
{
    loadWith({makeDirectoryAdmin(L"{D}", L"{AD}", L"user", L"CN=Jo,DC=corp", adminperm::kUsers, {})});
    ASSERT_EQ(m_manager.getAdminAccounts().size(), 1u);
    EXPECT_FALSE(m_manager.getPrimaryAdmin().found);
    EXPECT_TRUE(m_manager.hasDirectoryAdmins());
    EXPECT_EQ(m_manager.getDirectoryAdminsByDn(L"cn=jo,dc=CORP").size(), 1u);
    EXPECT_TRUE(m_manager.getDirectoryAdminsByDn(L"CN=Al,DC=corp").empty());
    // No directory answers yet: a directory administrator does not log in.
    CAdminAccount account;
    EXPECT_EQ(m_manager.authenticateAdmin(L"CN=Jo,DC=corp", L"pw", account), WebAdminLoginStatus::loginFailed);
}

TEST_F(AdminManagerTest, AddReplaceAndTheEmptyGuid)
{
    ASSERT_TRUE(m_manager.loadFromFile(file()));
    CAdminAccount nameless = makeNativeAdmin(L"x", CPassword(), 0);
    nameless->setId(L"");
    EXPECT_EQ(m_manager.addAdmin(nameless), 0);
    EXPECT_FALSE(fs::exists(filePath()));

    CAdminAccount ops = makeNativeAdmin(L"ops", CPassword(), adminperm::kControl);
    EXPECT_EQ(m_manager.addAdmin(ops), 1);
    ASSERT_EQ(onDisk().size(), 2u);
    ops->setDescription(L"changed");
    EXPECT_EQ(m_manager.addAdmin(ops), 2);
    const std::vector<CAdminAccount> stored = onDisk();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]->getDescription(), L"changed");
}

TEST_F(AdminManagerTest, DeleteAndRenameRulesAndMessages)
{
    CAdminAccount ops = makeNativeAdmin(L"ops", CPassword(), 0);
    CAdminAccount other = makeNativeAdmin(L"other", CPassword(), 0);
    loadWith({CAdminManager::createPrimaryAdmin(L""), ops, other});
    const CAdminAccount primary = m_manager.getPrimaryAdmin().account;
    fs::remove(filePath());

    struct Case {
        const char* name;
        std::function<CAdminChangeResult()> change;
        std::wstring message;
        bool success;
    };
    CAdminAccount unknown = makeNativeAdmin(L"ghost", CPassword(), 0);
    const Case cases[] = {
        {"delete the primary", [&] { return m_manager.deleteAdmin(primary); },
         L"You cannot delete the primary admin account", false},
        {"delete an unknown guid", [&] { return m_manager.deleteAdmin(unknown); },
         L"Unable to find an admin user named ghost", false},
        {"rename to an empty name", [&] { return m_manager.renameAdmin(ops->getId(), L""); },
         L"You cannot rename an admin user to an empty name", false},
        {"rename ops to OPS", [&] { return m_manager.renameAdmin(ops->getId(), L"OPS"); },
         L"There is already an admin user named OPS", false},
        {"rename to another's name", [&] { return m_manager.renameAdmin(ops->getId(), L"Other"); },
         L"There is already an admin user named Other", false},
        {"rename an unknown guid", [&] { return m_manager.renameAdmin(L"{nobody}", L"x"); },
         L"Unable to find an admin user ID {nobody}", false},
        {"rename", [&] { return m_manager.renameAdmin(ops->getId(), L"night-ops"); }, L"", true},
        {"delete", [&] { return m_manager.deleteAdmin(other); }, L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAdminChangeResult result = c.change();
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.success, c.success);
        EXPECT_TRUE(fs::exists(filePath())) << "the file is written after a refusal too";
        fs::remove(filePath());
    }
    const std::vector<CAdminAccount> left = m_manager.getAdminAccounts();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1]->getName(), L"night-ops");
}

TEST_F(AdminManagerTest, LookupsByGuidAndName)
{
    CAdminAccount first = makeNativeAdmin(L"ops", CPassword(), 0);
    CAdminAccount twin = makeNativeAdmin(L"twin", CPassword(), 0);
    twin->setId(first->getId());
    CAdminAccount upper = makeNativeAdmin(L"OPS", CPassword(), 0);
    loadWith({first, twin, upper});

    const CFoundAdmin shared = m_manager.getAdminAccount(first->getId());
    EXPECT_TRUE(shared.found);
    EXPECT_TRUE(shared.account->getName().empty()) << "two accounts with one guid give the blank account";
    EXPECT_NE(shared.account->getId(), first->getId());
    EXPECT_FALSE(m_manager.getAdminAccount(L"{nobody}").found);
    EXPECT_EQ(m_manager.getAdminAccount(upper->getId()).account->getName(), L"OPS");

    EXPECT_TRUE(m_manager.getNativeAdminByName(L"ops").found);
    EXPECT_EQ(m_manager.getNativeAdminByName(L"OPS").account->getId(), upper->getId());
    EXPECT_FALSE(m_manager.getNativeAdminByName(L"Ops").found);
    EXPECT_EQ(m_manager.getAdminsByAuthId(kNativeAdminAuthId).size(), 3u);
}

TEST_F(AdminManagerTest, AnOlderPasswordFormIsRehashedAtLoginAndSaved)
{
    struct Case {
        const char* name;
        CPassword stored;
    };
    const Case cases[] = {
        {"PBKDF2-HMAC-SHA256", passwordOf(L"pw-1", CPassword::PBKDF2_HMAC_SHA256, 5000)},
        {"too few iterations", passwordOf(L"pw-1", CPassword::PBKDF2_HMAC_SHA512, 2000)},
        {"SHA-1", passwordOf(L"pw-1", CPassword::SHA1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAdminAccount legacy = makeNativeAdmin(L"legacy", c.stored, adminperm::kControl);
        legacy->setPasswordHistory({c.stored});
        loadWith({CAdminManager::createPrimaryAdmin(L""), legacy});
        fs::remove(filePath());

        CAdminAccount account;
        EXPECT_EQ(m_manager.authenticateAdmin(L"legacy", L"wrong", account), WebAdminLoginStatus::loginFailed);
        EXPECT_FALSE(fs::exists(filePath()));
        EXPECT_EQ(m_manager.authenticateAdmin(L"legacy", L"pw-1", account), WebAdminLoginStatus::loggedIn);
        const std::vector<CAdminAccount> stored = onDisk();
        ASSERT_EQ(stored.size(), 2u);
        const CPassword rehashed = stored[1]->getPassword();
        EXPECT_EQ(rehashed.type, CPassword::PBKDF2_HMAC_SHA512);
        EXPECT_EQ(rehashed.iterations, 10000);
        EXPECT_TRUE(rehashed.isEqual(std::wstring(L"pw-1")));
        EXPECT_EQ(stored[1]->getPasswordHistory().size(), 2u);
        // A second login finds nothing to rehash and writes nothing.
        fs::remove(filePath());
        EXPECT_EQ(m_manager.authenticateAdmin(L"LEGACY", L"pw-1", account), WebAdminLoginStatus::loggedIn);
        EXPECT_FALSE(fs::exists(filePath()));
    }
}

TEST_F(AdminManagerTest, ANameMatchingTwoAccountsLogsInAsTheOneWhosePasswordMatches)
{
    CAdminAccount first = makeNativeAdmin(L"ops", passwordOf(L"first", 6, 10000), adminperm::kControl);
    CAdminAccount second = makeNativeAdmin(L"OPS", passwordOf(L"second", 6, 10000), adminperm::kEvents);
    loadWith({first, second});
    CAdminAccount account;
    EXPECT_EQ(m_manager.authenticateAdmin(L"Ops", L"second", account), WebAdminLoginStatus::loggedIn);
    EXPECT_EQ(account->getId(), second->getId());
}

TEST_F(AdminManagerTest, TheFourLoginOutcomes)
{
    struct Case {
        const char* name;
        bool allowed;
        bool required;
        std::int32_t status;
        WebAdminLoginStatus expected;
    };
    using S = CMultiFactorAuthentication;
    const Case cases[] = {
        {"no second factor", true, false, S::Disabled, WebAdminLoginStatus::loggedIn},
        {"pending counts as not set up", true, false, S::Pending, WebAdminLoginStatus::loggedIn},
        {"enabled", true, false, S::Enabled, WebAdminLoginStatus::secondFactorRequired},
        {"locked out", true, false, S::LockedOut, WebAdminLoginStatus::secondFactorRequired},
        {"required, not set up", true, true, S::Disabled, WebAdminLoginStatus::secondFactorSetupRequired},
        {"required and enabled", true, true, S::Enabled, WebAdminLoginStatus::secondFactorRequired},
        {"not allowed but enabled", false, false, S::Enabled, WebAdminLoginStatus::loginFailed},
        {"not allowed but required", false, true, S::Disabled, WebAdminLoginStatus::loginFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAdminAccount admin = makeNativeAdmin(L"ops", passwordOf(L"pw", 6, 10000), adminperm::kControl);
        CMultiFactorAuthenticationSettings mfa;
        mfa.allowed = c.allowed;
        mfa.required = c.required;
        admin->setMfaSettings(mfa);
        CMultiFactorAuthentication twoFactor;
        twoFactor.type = 1;
        twoFactor.status = c.status;
        admin->setTwoFactorSettings(twoFactor);
        m_manager.setAdminAccounts({admin});
        CAdminAccount account;
        EXPECT_EQ(m_manager.authenticateAdmin(L"ops", L"pw", account), c.expected);
    }
}

TEST_F(AdminManagerTest, APlainPasswordIsStoredHashedForAdministrators)
{
    ASSERT_TRUE(m_manager.loadFromFile(file()));
    CPassword clear;
    clear.setPlainText(L"Clear-Admin-Secret-7");
    CAdminAccount ops = makeNativeAdmin(L"ops", CPassword(), 0);
    ops->setPassword(clear);
    EXPECT_EQ(m_manager.addAdmin(ops), 1);
    for (const CAdminAccount& stored : {m_manager.getNativeAdminByName(L"ops").account, onDisk()[1]}) {
        EXPECT_EQ(stored->getPassword().type, CPassword::PBKDF2_HMAC_SHA512);
        EXPECT_EQ(stored->getPassword().iterations, 10000);
        ASSERT_EQ(stored->getPasswordHistory().size(), 1u);
        EXPECT_EQ(stored->getPasswordHistory()[0].type, CPassword::PBKDF2_HMAC_SHA512);
    }
    EXPECT_EQ(fileText(filePath()).find("Clear-Admin-Secret-7"), std::string::npos);
    CAdminAccount account;
    EXPECT_EQ(m_manager.authenticateAdmin(L"ops", L"Clear-Admin-Secret-7", account), WebAdminLoginStatus::loggedIn);
}

TEST_F(AdminManagerTest, AClearPasswordWrittenIntoTheFileIsHashedWhenItIsLoaded)
{
    putFile(filePath(),
            "<quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\" version=\"1.0\"><ns1:admins>"
            "<ns1:admin name=\"ops\"><ns1:password type=\"plain\" value=\"Hand-Written-Secret-3\"/>"
            "<ns1:oldPasswords><ns1:password type=\"plain\" value=\"Older-Hand-Written-4\"/></ns1:oldPasswords>"
            "<ns1:modifyControl>true</ns1:modifyControl><ns1:modifyConfig>false</ns1:modifyConfig>"
            "<ns1:modifyUsers>false</ns1:modifyUsers><ns1:modifyLDAP>false</ns1:modifyLDAP>"
            "<ns1:modifyAD>false</ns1:modifyAD><ns1:modifyIP>false</ns1:modifyIP>"
            "<ns1:modifyEvents>false</ns1:modifyEvents><ns1:modifyReports>false</ns1:modifyReports>"
            "<ns1:primary>true</ns1:primary></ns1:admin></ns1:admins></quillmar>");
    ASSERT_TRUE(m_manager.loadFromFile(file()));
    const std::string text = fileText(filePath());
    EXPECT_EQ(text.find("Hand-Written-Secret-3"), std::string::npos) << text;
    EXPECT_EQ(text.find("Older-Hand-Written-4"), std::string::npos) << text;
    const std::vector<CAdminAccount> stored = onDisk();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->getPassword().type, CPassword::PBKDF2_HMAC_SHA512);
    ASSERT_EQ(stored[0]->getPasswordHistory().size(), 1u);
    EXPECT_EQ(stored[0]->getPasswordHistory()[0].type, CPassword::PBKDF2_HMAC_SHA512);
    EXPECT_TRUE(m_manager.getPrimaryAdmin().found);
    CAdminAccount account;
    EXPECT_EQ(m_manager.authenticateAdmin(L"ops", L"Hand-Written-Secret-3", account), WebAdminLoginStatus::loggedIn);
}

TEST_F(AdminManagerTest, CustomSettingsOfNativeAdministratorsLiveInTheirAccount)
{
    loadWith({makeNativeAdmin(L"ops", CPassword(), 0)});
    CAdminCustomSetting value;
    value.showSidebar = false;
    value.twoFactor.type = 1;
    value.twoFactor.status = CMultiFactorAuthentication::Enabled;
    EXPECT_TRUE(m_manager.setAdminCustomSetting({kNativeAdminAuthId, L"ops"}, value));
    EXPECT_FALSE(m_manager.setAdminCustomSetting({kNativeAdminAuthId, L"nobody"}, value));
    EXPECT_EQ(m_manager.getAdminCustomSetting({kNativeAdminAuthId, L"ops"}), value);
    EXPECT_TRUE(m_manager.getAllAdminCustomSettings().empty()) << "native settings are not in the store";
    EXPECT_FALSE(onDisk()[0]->getShowSidebar());

    EXPECT_TRUE(m_manager.setAdminCustomSetting({L"{AD}", L"CN=Jo"}, value));
    EXPECT_EQ(m_manager.getAdminCustomSetting({L"{AD}", L"CN=Jo"}), value);
    EXPECT_EQ(m_manager.getAdminCustomSettings(L"{AD}").size(), 1u);
    ASSERT_TRUE(m_manager.saveToFile(file()));
    CAdminManager reloaded;
    ASSERT_TRUE(reloaded.loadFromFile(file()));
    EXPECT_EQ(reloaded.getAdminCustomSetting({L"{AD}", L"CN=Jo"}), value);
    EXPECT_TRUE(m_manager.removeAdminCustomSetting({L"{AD}", L"CN=Jo"}));
}

// ---- Directory accessor factory ----

class FixedSources : public IAuthenticationService {
public:
    explicit FixedSources(CAuthenticationConfig sources) : m_sources(std::move(sources)) {}
    int getAuthenticationType(const std::wstring&) override { return 0; }
    std::wstring getNativeProviderId() override { return {}; }
    std::shared_ptr<IQuillmarAuthentication> findProvider(const std::wstring&) override { return nullptr; }
    bool saveAuthenticators(const std::wstring&) override { return false; }
    bool loadAuthenticators(const std::wstring&) override { return false; }
    CAuthenticationConfig getAuthenticationList() override { return m_sources; }
    bool setAuthenticationList(const CAuthenticationConfig&) override { return false; }

private:
    CAuthenticationConfig m_sources;
};

CAuthenticationConfig adminSources()
{
    CAuthenticationConfig sources;
    auto enabled = std::make_shared<CADAdminConfig>();
    enabled->setId(L"{AD-ON}");
    enabled->setEnabled(1);
    enabled->setAuthenticationDomain(L"CORP");
    CAdBindOptions bind;
    bind.bindUsername = L"svc-ftp";
    bind.bindUseSSL = true;
    enabled->setBindOptions(bind);
    sources.addAuthenticator(enabled);
    auto disabled = std::make_shared<CADAdminConfig>();
    disabled->setId(L"{AD-OFF}");
    disabled->setEnabled(0);
    disabled->setAuthenticationDomain(L"OLD");
    sources.addAuthenticator(disabled);
    auto ldap = std::make_shared<CLdapDirectoryConfig>();
    ldap->setId(L"{LDAP}");
    ldap->setEnabled(1);
    sources.addAuthenticator(ldap);
    auto native = std::make_shared<CQuillmarAuthConfig>(1);
    native->setId(L"{NATIVE}");
    sources.addAuthenticator(native);
    return sources;
}

TEST(DirectoryAccessorFactory, MakesAccessorsOnlyForUsableAdministratorSources)
{
    FixedSources service(adminSources());
    struct Case {
        const char* name;
        std::wstring id;
        bool requireEnabled;
        const wchar_t* domain; // null: no accessor
        std::wstring line;
    };
    const Case cases[] = {
        {"enabled source", L"{AD-ON}", true, L"CORP", L""},
        {"disabled source, enabled required", L"{AD-OFF}", true, nullptr,
         L"DEBUG Directory configuration '{AD-OFF}' found, but is disabled"},
        {"disabled source, not required", L"{AD-OFF}", false, L"OLD", L""},
        {"LDAP source", L"{LDAP}", true, nullptr,
         L"ERROR Directory configuration '{LDAP}' is not an Active Directory Admin configuration"},
        {"native source", L"{NATIVE}", false, nullptr,
         L"ERROR Directory configuration '{NATIVE}' is not an Active Directory Admin configuration"},
        {"unknown id", L"{NONE}", true, nullptr, L"ERROR Unable to find domain with ID '{NONE}'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logtest::LogCapture log(L"directory", log4cxx::Level::getAll());
        const CDirectoryAccessorFactory factory(&service, c.requireEnabled);
        const std::shared_ptr<IDirectoryAccessor> accessor = factory.create(c.id);
        if (!c.domain) {
            EXPECT_EQ(accessor, nullptr);
            EXPECT_EQ(log.count(c.line), 1u);
            continue;
        }
        ASSERT_NE(accessor, nullptr);
        EXPECT_EQ(accessor->getDomain(), c.domain);
        EXPECT_EQ(factory.create(c.id).get() == accessor.get(), false) << "each call makes its own accessor";
    }
    const std::shared_ptr<IDirectoryAccessor> accessor = CDirectoryAccessorFactory(&service, true).create(L"{AD-ON}");
    EXPECT_EQ(accessor->getBindOptions().bindUsername, L"svc-ftp");
    EXPECT_TRUE(accessor->getBindOptions().bindUseSSL);
    EXPECT_EQ(CDirectoryAccessorFactory(nullptr, false).create(L"{AD-ON}"), nullptr);
}

} // namespace adminmanagertest
