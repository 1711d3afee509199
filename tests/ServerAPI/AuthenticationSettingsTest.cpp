#include "ServerAPI/GroupAccount.h"
#include "ServerAPI/MultiFactorAuthenticationSettings.h"
#include "ServerAPI/SshAuthenticationSettings.h"
#include "ServerAPI/UserAccount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

SshAuthMethod method(int value) { return static_cast<SshAuthMethod>(value); }

TEST(SshAuthenticationSettings, CurrentNames) {
    struct Case {
        int value;
        std::optional<std::wstring_view> name;
    };
    const Case cases[] = {
        {0, L"password"},
        {1, L"publicKey"},
        {2, L"passwordAndPublicKey"},
        {3, L"passwordOrPublicKey"},
        {4, std::nullopt},
        {7, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sshAuthMethodToName(method(c.value)), c.name) << c.value;
        if (c.name) {
            EXPECT_EQ(sshAuthMethodFromName(*c.name), method(c.value)) << c.value;
        }
    }
    EXPECT_FALSE(sshAuthMethodFromName(L"PublicKey"));   // names compare exactly
    EXPECT_FALSE(sshAuthMethodFromName(L"publickey"));   // the legacy spelling is not a current name
    EXPECT_FALSE(sshAuthMethodFromName(L"password "));
    EXPECT_FALSE(sshAuthMethodFromName(L""));
}

TEST(SshAuthenticationSettings, KeySourceNames) {
    EXPECT_EQ(sshKeySourceToName(SshKeySource::FilePath), std::optional<std::wstring_view>(L"FilePath"));
    EXPECT_EQ(sshKeySourceToName(SshKeySource::DirectoryAttribute),
              std::optional<std::wstring_view>(L"DirectoryAttribute"));
    EXPECT_FALSE(sshKeySourceToName(static_cast<SshKeySource>(2)));
    EXPECT_EQ(sshKeySourceFromName(L"FilePath"), SshKeySource::FilePath);
    EXPECT_EQ(sshKeySourceFromName(L"DirectoryAttribute"), SshKeySource::DirectoryAttribute);
    EXPECT_FALSE(sshKeySourceFromName(L"filepath"));
}

TEST(SshAuthenticationSettings, LegacyNames) {
    struct Case {
        int value;
        const wchar_t* name;
    };
    const Case toName[] = {{0, L"password"}, {1, L"publickey"}, {2, L"publicKeyPassword"},
                           {3, L"publicKeyOrPassword"}, {7, L"password"}, {-3, L"password"}};
    for (const auto& c : toName)
        EXPECT_EQ(legacySshAuthMethodToName(method(c.value)), c.name) << c.value;

    const Case fromName[] = {{1, L"publickey"}, {2, L"publicKeyPassword"}, {3, L"publicKeyOrPassword"},
                             {0, L"password"}, {0, L"publicKey"}, {0, L"PUBLICKEY"}, {0, L""}};
    for (const auto& c : fromName)
        EXPECT_EQ(legacySshAuthMethodFromName(c.name), method(c.value)) << c.name;
}

TEST(SshAuthenticationSettings, DisplayNames) {
    const wchar_t* expected[] = {L"Password", L"Public Key", L"Public Key & Password", L"Public Key OR Password"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CSshAuthenticationSettings(method(i), SshKeySource::FilePath, L"", L"").getMethodDisplayName(),
                  expected[i]);
    EXPECT_EQ(CSshAuthenticationSettings(method(7), SshKeySource::FilePath, L"", L"").getMethodDisplayName(),
              L"unknown");
}

TEST(SshAuthenticationSettings, EqualityAndMoves) {
    const CSshAuthenticationSettings a(SshAuthMethod::publicKey, SshKeySource::FilePath, L"/keys/a.pub", L"");
    EXPECT_EQ(a, CSshAuthenticationSettings(SshAuthMethod::publicKey, SshKeySource::FilePath, L"/keys/a.pub", L""));
    EXPECT_NE(a, CSshAuthenticationSettings(SshAuthMethod::publicKey, SshKeySource::FilePath, L"/keys/A.pub", L""));
    EXPECT_NE(a, CSshAuthenticationSettings(SshAuthMethod::password, SshKeySource::FilePath, L"/keys/a.pub", L""));
    EXPECT_NE(a,
              CSshAuthenticationSettings(SshAuthMethod::publicKey, SshKeySource::DirectoryAttribute, L"/keys/a.pub", L""));
    EXPECT_NE(a, CSshAuthenticationSettings(SshAuthMethod::publicKey, SshKeySource::FilePath, L"/keys/a.pub", L"x"));

    CSshAuthenticationSettings source(SshAuthMethod::passwordOrPublicKey, SshKeySource::DirectoryAttribute,
                                      L"/keys/%USER%.pub", L"sshPublicKey");
    const CSshAuthenticationSettings moved = std::move(source);
    EXPECT_EQ(moved.keyPath, L"/keys/%USER%.pub");
    EXPECT_EQ(moved.keyAttribute, L"sshPublicKey");
    EXPECT_EQ(moved.method, SshAuthMethod::passwordOrPublicKey);
    EXPECT_TRUE(source.keyPath.empty());
    EXPECT_TRUE(source.keyAttribute.empty());

    CSshAuthenticationSettings target;
    target = CSshAuthenticationSettings(moved);
    EXPECT_EQ(target, moved);
}

TEST(AccountAuthenticationDefaults, UsersAndGroupsStartAlike) {
    const CUserAccount user;
    const CGroupAccount group;
    const CSshAuthenticationSettings& userSsh = user.authenticationSettings.value.ssh;
    const CMultiFactorAuthenticationSettings& userMfa = user.authenticationSettings.value.mfa;
    for (const CSshAuthenticationSettings* ssh : {&userSsh, &group.sshAuthentication}) {
        EXPECT_EQ(ssh->method, SshAuthMethod::password);
        EXPECT_EQ(ssh->keySource, SshKeySource::FilePath);
        EXPECT_TRUE(ssh->keyPath.empty());
        EXPECT_TRUE(ssh->keyAttribute.empty());
    }
    for (const CMultiFactorAuthenticationSettings* mfa : {&userMfa, &group.mfa}) {
        EXPECT_TRUE(mfa->allowed);
        EXPECT_FALSE(mfa->required);
        EXPECT_FALSE(mfa->requiredFTP);
        EXPECT_EQ(mfa->MFAPolicySSH, 1);
    }
    const auto off = CMultiFactorAuthenticationSettings::allOff();
    EXPECT_FALSE(off.allowed || off.required || off.requiredFTP);
    EXPECT_EQ(off.MFAPolicySSH, 1);
}

} // namespace
