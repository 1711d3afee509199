#include "Server/LocalConfigurationService.h"

#include "XmlSerializers/XmlSerializers/SettingsMigration.h"
#include "shared/Common/CharConvert.h"
#include "shared/Security/SSLUtils.h"
#include "tests/TestEnv.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/File/FileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using filetest::readFile;
using filetest::writeFile;

constexpr wchar_t kProtectedKey[] = L"secure.privateKeyPasswordEnc";

class LocalConfigurationServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    std::wstring settingsPath() const { return m_dir.wide("settings.xml"); }

    // A service whose store is the defaults with the given messages.
    void applyMessages(const std::wstring& welcome, const std::wstring& goodbye) {
        CQuillmarConfig config;
        config.setString(L"message.welcome", welcome);
        config.setString(L"message.goodbye", goodbye);
        m_service.setConfiguration(config);
    }

    filetest::TempDir m_dir;
    CLocalConfigurationService m_service;
};

// --------------------------------------------------------------- construction

TEST_F(LocalConfigurationServiceTest, ANewServiceAnswersWithDefaultsAndHasNoRepliesYet) {
    EXPECT_EQ(m_service.getString(L"message.goodbye"), L"Goodbye\n");
    EXPECT_EQ(m_service.getString(L"interface.ftp.default.port"), CQuillmarConfig().getString(L"interface.ftp.default.port"));
    EXPECT_EQ(m_service.getWelcomeReply(), L"");
    EXPECT_EQ(m_service.getGoodbyeReply(), L"");
    EXPECT_EQ(m_service.getConnectionLimitReply(), L"");
    EXPECT_EQ(m_service.getWelcomeDeniedReply(), L"");
    EXPECT_EQ(m_service.getAdminListenerPort(), 58000);
    EXPECT_EQ(m_service.getAdminListenerKey(), L"");
    EXPECT_EQ(m_service.getDhParametersPath(), L"");
    EXPECT_EQ(m_service.getUpdateInfo(), CUpdateInfo());
}

// The administration listener's first port can be moved through the
// environment; anything but a port number leaves it at 58000.
TEST(LocalConfigurationServiceAdminPort, ComesFromTheEnvironmentWhenItNamesAPort) {
    struct Case {
        std::optional<std::string> value;
        std::int32_t port;
    };
    const Case cases[] = {
        {std::nullopt, 58000}, {"", 58000}, {"12345", 12345}, {"1", 1}, {"65535", 65535},
        {"0", 58000}, {"65536", 58000}, {"-5", 58000}, {"12x", 58000}, {"port", 58000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        testenv::ScopedEnv env(CLocalConfigurationService::kAdminListenerPortVariable, c.value);
        EXPECT_EQ(CLocalConfigurationService().getAdminListenerPort(), c.port);
    }
}

// --------------------------------------------------------------- prepared replies

TEST_F(LocalConfigurationServiceTest, DefaultMessagesGiveTheStandardReplies) {
    m_service.setConfiguration(CQuillmarConfig());
    EXPECT_EQ(m_service.getWelcomeReply(), L"220-Welcome to Quillmar FTP Server\r\n220 Created by Tamberly Software\r\n");
    EXPECT_EQ(m_service.getGoodbyeReply(), L"221 Goodbye\r\n");
    EXPECT_EQ(m_service.getConnectionLimitReply(), L"421 Max connections reached. Try again later.\r\n");
    EXPECT_EQ(m_service.getWelcomeDeniedReply(),
              L"421 Not currently accepting logins at this address. Try back later.\r\n");
}

TEST_F(LocalConfigurationServiceTest, RepliesAreBuiltLineByLineFromTheMessages) {
    struct Case {
        std::wstring message;
        std::wstring reply;
    };
    const std::vector<Case> cases = {
        {L"one line", L"220 one line\r\n"},
        {L"first\r\n\r\nsecond\r\n", L"220-first\r\n220 second\r\n"},
        {L"\n\n\nonly\n\n", L"220 only\r\n"},
        {L"a\rb\nc", L"220-ab\r\n220 c\r\n"},
        {L"", L"220 \r\n"},
        {L"\r\n\r\n", L"220 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.message));
        applyMessages(c.message, L"bye");
        EXPECT_EQ(m_service.getWelcomeReply(), c.reply);
    }
}

TEST_F(LocalConfigurationServiceTest, AConfigurationWithoutMessagesGivesBareCodes) {
    m_service.setConfiguration(CQuillmarConfig(false));
    EXPECT_EQ(m_service.getWelcomeReply(), L"220 \r\n");
    EXPECT_EQ(m_service.getGoodbyeReply(), L"221 \r\n");
    EXPECT_EQ(m_service.getConnectionLimitReply(), L"421 \r\n");
    EXPECT_EQ(m_service.getWelcomeDeniedReply(), L"421 \r\n");
    EXPECT_EQ(m_service.getString(L"interface.ftp.default.port"), L"") << "keys the new settings lack are gone";
}

TEST_F(LocalConfigurationServiceTest, OnlyAWholeConfigurationRebuildsTheReplies) {
    applyMessages(L"hello", L"old bye");
    m_service.setTypedValues({{L"message.goodbye", std::wstring(L"new bye")}});
    m_service.setValue(L"message.welcome", std::wstring(L"changed"));
    EXPECT_EQ(m_service.getString(L"message.goodbye"), L"new bye");
    EXPECT_EQ(m_service.getGoodbyeReply(), L"221 old bye\r\n");
    EXPECT_EQ(m_service.getWelcomeReply(), L"220 hello\r\n");

    CQuillmarConfig current(false);
    m_service.getAllValues(current);
    m_service.setConfiguration(current);
    EXPECT_EQ(m_service.getGoodbyeReply(), L"221 new bye\r\n");
    EXPECT_EQ(m_service.getWelcomeReply(), L"220 changed\r\n");
}

// --------------------------------------------------------------- typed values

TEST_F(LocalConfigurationServiceTest, TypedValuesAreStoredAsText) {
    struct Case {
        const char* label;
        ConfigValue value;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"bool true", true, L"true"},
        {"bool false", false, L"false"},
        {"wide", std::wstring(L"caf\u00e9"), L"caf\u00e9"},
        {"utf-8", std::string("caf\xc3\xa9 \xe6\x97\xa5"), L"caf\u00e9 \u65e5"},
        {"int32", std::int32_t{-42}, L"-42"},
        {"int64", std::int64_t{-9000000000}, L"-9000000000"},
        {"uint32", std::uint32_t{4294967295u}, L"4294967295"},
        {"uint64", std::uint64_t{18446744073709551615ull}, L"18446744073709551615"},
        {"double", 1234567.891, L"1.23457e+06"},
        {"double small", 0.1, L"0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_service.setTypedValues({{L"typed.value", c.value}});
        EXPECT_EQ(m_service.getString(L"typed.value"), c.text);
    }
}

TEST_F(LocalConfigurationServiceTest, ALaterPairForTheSameKeyWins) {
    m_service.setTypedValues({{L"k", std::int32_t{1}}, {L"other", true}, {L"k", std::wstring(L"second")}});
    EXPECT_EQ(m_service.getString(L"k"), L"second");
    EXPECT_TRUE(m_service.getBool(L"other"));
}

TEST_F(LocalConfigurationServiceTest, BoolFollowsTheOneTruthRule) {
    struct Case {
        std::wstring text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {L"true", true},   {L"TRUE", true},  {L"True", true},   {L"1", true},   {L"False", false},
        {L"false", false}, {L"0", false},    {L"yes", false},   {L"", false},   {L" true", false},
    };
    for (const Case& c : cases) {
        m_service.setValue(L"flag", c.text);
        EXPECT_EQ(m_service.getBool(L"flag"), c.expected) << convert::WideToUtf8(c.text);
        EXPECT_EQ(m_service.getValue<bool>(L"flag", !c.expected), c.expected) << convert::WideToUtf8(c.text);
    }
    EXPECT_FALSE(m_service.getBool(L"absent.flag"));
    EXPECT_TRUE(m_service.getValue<bool>(L"absent.flag", true));
}

TEST_F(LocalConfigurationServiceTest, NumbersAreReadFromTheLeadingDigits) {
    struct Case {
        std::wstring text;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {L"21", 21}, {L"  42abc", 42}, {L"-7", -7}, {L"abc", 0}, {L"", 0}, {L"99999999999", 2147483647},
    };
    for (const Case& c : cases) {
        m_service.setValue(L"number", c.text);
        EXPECT_EQ(m_service.getInt(L"number"), c.expected) << convert::WideToUtf8(c.text);
    }
    EXPECT_EQ(m_service.getInt(L"absent.number"), 0);
    EXPECT_EQ(m_service.getValue<std::int32_t>(L"absent.number", 17), 17);

    m_service.setValue(L"unsigned", 4000000000u);
    EXPECT_EQ(m_service.getString(L"unsigned"), L"4000000000");
    EXPECT_EQ(m_service.getValue<std::uint32_t>(L"unsigned", 0u), 4000000000u);
    m_service.setValue(L"real", 2.5);
    EXPECT_DOUBLE_EQ(m_service.getValue<double>(L"real", 0.0), 2.5);
    m_service.setValue(L"literal", L"text");
    EXPECT_EQ(m_service.getString(L"literal"), L"text");
    m_service.setValue(L"switch", true);
    EXPECT_EQ(m_service.getString(L"switch"), L"true");
}

TEST_F(LocalConfigurationServiceTest, RemovedKeysReadEmptyNotAsTheirDefault) {
    ASSERT_FALSE(m_service.getString(L"message.goodbye").empty());
    m_service.removeValue(L"message.goodbye");
    m_service.removeValue(L"never.there");
    EXPECT_EQ(m_service.getString(L"message.goodbye"), L"");
    CQuillmarConfig all(false);
    m_service.getAllValues(all);
    EXPECT_FALSE(all.hasValue(L"message.goodbye"));
    EXPECT_EQ(all.getValues().size(), CQuillmarConfig().getValues().size() - 1);
}

TEST_F(LocalConfigurationServiceTest, GetValuesCopiesOnlyTheNamedKeysTheStoreHolds) {
    CQuillmarConfig out(false);
    out.setString(L"caller.own", L"stays");
    out.setString(L"not.in.store", L"stays too");
    m_service.getValues({L"message.goodbye", L"not.in.store", L"absent.key"}, out);
    EXPECT_EQ(out.getString(L"message.goodbye"), L"Goodbye\n");
    EXPECT_EQ(out.getString(L"caller.own"), L"stays");
    EXPECT_EQ(out.getString(L"not.in.store"), L"stays too");
    EXPECT_FALSE(out.hasValue(L"absent.key"));
    EXPECT_EQ(out.getValues().size(), 3u);

    // getAllValues replaces everything, including keys the store lacks.
    m_service.getAllValues(out);
    EXPECT_FALSE(out.hasValue(L"caller.own"));
    EXPECT_FALSE(out.hasValue(L"not.in.store"));
    EXPECT_EQ(out.getString(L"message.goodbye"), L"Goodbye\n");
    EXPECT_EQ(out.getValues().size(), CQuillmarConfig().getValues().size());
}

TEST_F(LocalConfigurationServiceTest, PolicyAndReportDatabaseComeFromTheirKeys) {
    m_service.setValue(L"policy.passwords.minimumLength", std::wstring(L"14"));
    EXPECT_EQ(m_service.getPasswordPolicy().minimumLength, 14u);

    CDbConfig db = m_service.getReportDatabaseSettings();
    db.server = L"db.example.test";
    db.port = 5432;
    m_service.setReportDatabaseSettings(db);
    const CDbConfig back = m_service.getReportDatabaseSettings();
    EXPECT_EQ(back.server, L"db.example.test");
    EXPECT_EQ(back.port, 5432);
}

TEST_F(LocalConfigurationServiceTest, SharedServerValuesAreKept) {
    m_service.setAdminListenerKey(L"key-1");
    m_service.setAdminListenerPort(61234);
    m_service.setDhParametersPath(L"/data/dh.pem");
    CUpdateInfo info;
    info.message = L"new version";
    info.latest.version = CVersion(9, 1, 0, 3);
    info.versions.push_back(info.latest);
    m_service.setUpdateInfo(info);
    EXPECT_EQ(m_service.getAdminListenerKey(), L"key-1");
    EXPECT_EQ(m_service.getAdminListenerPort(), 61234);
    EXPECT_EQ(m_service.getDhParametersPath(), L"/data/dh.pem");
    EXPECT_EQ(m_service.getUpdateInfo(), info);
}

// --------------------------------------------------------------- settings file

TEST_F(LocalConfigurationServiceTest, ASecretIsSavedProtectedAndReadBackAfterAReload) {
    const std::wstring secret = L"S3cret p\u00e4ss <&> with a long enough tail to span blocks";
    m_service.setEncryptedString(kProtectedKey, secret);
    m_service.setEncryptedString(L"report.db.password", L"");
    const std::wstring stored = m_service.getString(kProtectedKey);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(L"S3cret"), std::wstring::npos);
    ASSERT_TRUE(m_service.saveConfiguration(settingsPath()));

    const std::string fileText = readFile(m_dir / "settings.xml");
    EXPECT_EQ(fileText.find("S3cret"), std::string::npos) << "the secret never reaches the file in the clear";
    EXPECT_EQ(fileText.find("tail to span"), std::string::npos);
    EXPECT_NE(fileText.find(convert::WideToUtf8(stored)), std::string::npos);

    CQuillmarConfig loaded;
    ASSERT_TRUE(CLocalConfigurationService::loadConfigurationFromFile(settingsPath(), loaded));
    CLocalConfigurationService reloaded;
    reloaded.setConfiguration(loaded);
    EXPECT_EQ(reloaded.getEncryptedString(kProtectedKey), secret);
    EXPECT_EQ(reloaded.findEncryptedString(kProtectedKey), secret);
    EXPECT_EQ(reloaded.getString(L"report.db.password"), L"") << "an empty secret is stored as empty text";
    EXPECT_EQ(reloaded.findEncryptedString(L"report.db.password"), std::wstring());
    EXPECT_EQ(reloaded.findEncryptedString(L"absent.passwordEnc"), std::wstring());
}

TEST_F(LocalConfigurationServiceTest, ACorruptedProtectedValueIsRefused) {
    const std::wstring secret = L"a secret long enough to fill three cipher blocks of sixteen bytes";
    m_service.setEncryptedString(kProtectedKey, secret);
    const std::wstring stored = m_service.getString(kProtectedKey);
    ASSERT_GE(stored.size(), 64u);
    ASSERT_TRUE(m_service.saveConfiguration(settingsPath()));
    const std::string original = readFile(m_dir / "settings.xml");
    const std::string storedUtf8 = convert::WideToUtf8(stored);

    std::string flipped = storedUtf8;
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A'; // a middle cipher block
    struct Case {
        const char* label;
        std::string corrupted;
    };
    const std::vector<Case> cases = {
        {"not Base64", "%%not-base64%%"},
        {"a block short", storedUtf8.substr(0, storedUtf8.size() - 24)},
        {"a byte changed", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = original;
        text.replace(text.find(storedUtf8), storedUtf8.size(), c.corrupted);
        writeFile(m_dir / "settings.xml", text);

        CQuillmarConfig loaded;
        ASSERT_TRUE(CLocalConfigurationService::loadConfigurationFromFile(settingsPath(), loaded));
        CLocalConfigurationService reloaded;
        reloaded.setConfiguration(loaded);

        logtest::LogCapture log(L"server");
        EXPECT_EQ(reloaded.findEncryptedString(kProtectedKey), std::nullopt);
        EXPECT_EQ(reloaded.getEncryptedString(kProtectedKey), L"");
        EXPECT_EQ(log.count(L"ERROR The protected setting 'secure.privateKeyPasswordEnc' cannot be decrypted; "
                            L"its value is refused"),
                  1u);
    }
}

TEST_F(LocalConfigurationServiceTest, LoadingAMissingFileKeepsTheDefaults) {
    CQuillmarConfig config;
    const CQuillmarConfig before = config;
    ASSERT_TRUE(CLocalConfigurationService::loadConfigurationFromFile(settingsPath(), config));
    EXPECT_EQ(config.getValues(), before.getValues());
}

TEST_F(LocalConfigurationServiceTest, AnUnreadableFileFailsToLoadAndIsLogged) {
    writeFile(m_dir / "settings.xml", "<quillmar><settings>");
    logtest::LogCapture log(L"server");
    CQuillmarConfig config;
    const CQuillmarConfig before = config;
    EXPECT_FALSE(CLocalConfigurationService::loadConfigurationFromFile(settingsPath(), config));
    EXPECT_TRUE(log.anyStartsWith(L"ERROR Unable to load settings: Unable to load XML settings file"));
    EXPECT_EQ(config.getValues(), before.getValues());
}

TEST_F(LocalConfigurationServiceTest, AFailedSaveIsLoggedAndLeavesTheStore) {
    logtest::LogCapture log(L"server");
    EXPECT_FALSE(m_service.saveConfiguration(m_dir.wide("no/such/folder/settings.xml")));
    EXPECT_TRUE(log.anyStartsWith(L"ERROR Unable to save settings: "));
    EXPECT_EQ(m_service.getString(L"message.goodbye"), L"Goodbye\n");
}

TEST_F(LocalConfigurationServiceTest, SettingsSurviveASaveAndALoadWhole) {
    m_service.setValue(L"interface.ftp.passive.nextPort", 12001);
    m_service.setTypedValues({{L"custom.flag", true}, {L"custom.name", std::wstring(L"caf\u00e9")}});
    ASSERT_TRUE(m_service.saveConfiguration(settingsPath()));

    CQuillmarConfig loaded;
    ASSERT_TRUE(CLocalConfigurationService::loadConfigurationFromFile(settingsPath(), loaded));
    // A load upgrades what it reads (message line ends, the SSH allow-lists);
    // apart from that it gives back exactly what was saved.
    CQuillmarConfig current(false);
    m_service.getAllValues(current);
    CSettingsMigration::upgradeLoadedSettings(current);
    EXPECT_EQ(loaded.getValues(), current.getValues());
}

// --------------------------------------------------------------- concurrency

// Readers, writers, savers and reloaders on one service at once: every read
// sees one whole generation of the settings, the protected value always
// decrypts, and the file on disk is always a complete settings document.
TEST_F(LocalConfigurationServiceTest, ConcurrentReadsChangesSavesAndReloadsStayConsistent) {
    const std::wstring secret = L"shared secret";
    CQuillmarConfig generations[2];
    for (int g = 0; g < 2; ++g) {
        generations[g].setString(L"test.generation", std::to_wstring(g));
        // Messages are stored with CR LF line ends: a load gives them one.
        generations[g].setString(L"message.welcome", L"generation " + std::to_wstring(g) + L"\r\n");
        generations[g].setEncryptedString(kProtectedKey, secret);
    }
    m_service.setConfiguration(generations[0]);
    ASSERT_TRUE(m_service.saveConfiguration(settingsPath()));

    constexpr int kRounds = 150;
    std::atomic<int> inconsistencies{0};
    std::atomic<bool> writersDone{false};
    std::vector<std::thread> threads;

    // Whole-configuration writers.
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                m_service.setConfiguration(generations[(i + w) % 2]);
                m_service.setTypedValues({{L"test.counter", std::int32_t{i}}});
                m_service.setValue(L"test.counterText", std::to_wstring(i));
            }
        });
    }
    // A saver and a reloader of the settings file.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 3; ++i)
            if (!m_service.saveConfiguration(settingsPath()))
                ++inconsistencies;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 3; ++i) {
            CQuillmarConfig loaded;
            if (!CLocalConfigurationService::loadConfigurationFromFile(settingsPath(), loaded) ||
                loaded.getEncryptedString(kProtectedKey) != secret)
                ++inconsistencies;
            else
                m_service.setConfiguration(loaded);
        }
    });
    // Readers.
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            int reads = 0;
            while (!writersDone.load() || reads < 50) {
                ++reads;
                CQuillmarConfig copy(false);
                m_service.getAllValues(copy);
                const std::wstring generation = copy.getString(L"test.generation");
                if (copy.getString(L"message.welcome") != L"generation " + generation + L"\r\n")
                    ++inconsistencies;
                const std::wstring reply = m_service.getWelcomeReply();
                if (reply != L"220 generation 0\r\n" && reply != L"220 generation 1\r\n")
                    ++inconsistencies;
                if (m_service.getEncryptedString(kProtectedKey) != secret)
                    ++inconsistencies;
                m_service.getBool(L"secure.enableSSL");
                m_service.getInt(L"test.counter");
                m_service.getPasswordPolicy();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    writersDone = true;
    for (std::thread& t : readers)
        t.join();

    EXPECT_EQ(inconsistencies.load(), 0);
    CQuillmarConfig final;
    ASSERT_TRUE(CLocalConfigurationService::loadConfigurationFromFile(settingsPath(), final));
    EXPECT_EQ(final.getString(L"message.welcome"), L"generation " + final.getString(L"test.generation") + L"\r\n");
    EXPECT_EQ(final.getEncryptedString(kProtectedKey), secret);
    EXPECT_EQ(filetest::listNames(m_dir.path()), std::vector<std::string>{"settings.xml"});
}

} // namespace
