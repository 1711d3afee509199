#include "shared/SSH/SshAlgorithms.h"

#include "shared/Common/QuillmarConfig.h"
#include "shared/Common/SshDefaultAlgorithms.h"
#include "shared/Common/StringUtil.h"
#include "shared/SSH/Cipher.h"
#include "shared/SSH/Mac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ssh::CSshAlgorithms;
using ssh::SshEnabledAlgorithms;
using Names = std::vector<std::wstring>;

// The lists as the offer order gives them.
const Names kFullKex = {
    L"ecdh-sha2-nistp256", L"ecdh-sha2-nistp384", L"ecdh-sha2-nistp521", L"diffie-hellman-group-exchange-sha256",
    L"curve25519-sha256", L"curve25519-sha256@libssh.org", L"curve448-sha512", L"curve448-sha512@libssh.org",
    L"diffie-hellman-group18-sha512", L"diffie-hellman-group16-sha512", L"diffie-hellman-group14-sha256",
    L"diffie-hellman-group-exchange-sha1", L"diffie-hellman-group14-sha1", L"diffie-hellman-group1-sha1",
};
const Names kFullCiphers = {
    L"AEAD_AES_128_GCM", L"aes128-gcm@openssh.com", L"AEAD_AES_256_GCM", L"aes256-gcm@openssh.com",
    L"chacha20-poly1305@openssh.com", L"aes128-ctr", L"aes192-ctr", L"aes256-ctr", L"aes128-cbc", L"aes192-cbc",
    L"aes256-cbc", L"3des-cbc",
};
const Names kFullMacs = {
    L"hmac-sha1", L"hmac-sha1-96", L"hmac-sha2-256", L"hmac-sha2-256-96", L"hmac-sha2-512", L"hmac-sha2-512-96",
    L"hmac-ripemd160", L"hmac-ripemd160@openssh.com",
};
const Names kFullHostKeys = {
    L"ssh-ed448", L"ssh-ed25519", L"ecdsa-sha2-nistp521", L"ecdsa-sha2-nistp384", L"ecdsa-sha2-nistp256",
    L"rsa-sha2-512", L"rsa-sha2-256", L"ssh-rsa", L"ssh-dss",
};

Names without(Names names, const Names& removed)
{
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::wstring& n) {
                                   return std::find(removed.begin(), removed.end(), n) != removed.end();
                               }),
                names.end());
    return names;
}

Names plus(Names names, const Names& added)
{
    names.insert(names.end(), added.begin(), added.end());
    return names;
}

struct OfferCase {
    const char* label;
    std::wstring kexList;
    std::wstring cipherList;
    std::wstring macList;
    bool fips;
    bool enableDES;
    bool requireEncryption;
    SshEnabledAlgorithms expected;
};

std::vector<OfferCase> offerCases()
{
    const Names fipsKex = without(kFullKex, {L"diffie-hellman-group1-sha1"});
    const Names fipsCiphers = without(kFullCiphers, {L"chacha20-poly1305@openssh.com"});
    const Names fipsMacs = without(kFullMacs, {L"hmac-ripemd160", L"hmac-ripemd160@openssh.com"});
    const Names fipsHostKeys = without(kFullHostKeys, {L"ssh-ed448", L"ssh-ed25519", L"ssh-dss"});
    const Names allMacs = plus(kFullMacs, {L"hmac-md5"});
    return {
        {"nothing configured", L"", L"", L"", false, false, true, {kFullKex, kFullCiphers, allMacs, kFullHostKeys}},
        {"nothing configured, FIPS", L"", L"", L"", true, false, true,
         {fipsKex, fipsCiphers, fipsMacs, fipsHostKeys}},
        {"DES on, encryption optional", L"", L"", L"", false, true, false,
         {kFullKex, plus(kFullCiphers, {L"des", L"none"}), allMacs, kFullHostKeys}},
        {"FIPS ignores DES and optional encryption", L"", L"", L"", true, true, false,
         {fipsKex, fipsCiphers, fipsMacs, fipsHostKeys}},
        {"allow-list keeps configured order, repeats, drops unknown and empty items",
         L"curve25519-sha256,unknown-kex,,curve25519-sha256", L"aes256-ctr,aes128-ctr", L"hmac-sha2-512,hmac-sha1",
         false, false, true,
         {{L"curve25519-sha256", L"curve25519-sha256"}, {L"aes256-ctr", L"aes128-ctr"},
          {L"hmac-sha2-512", L"hmac-sha1"}, kFullHostKeys}},
        {"blank after a separator matches nothing", L"", L"aes128-ctr, aes256-ctr", L"", false, false, true,
         {kFullKex, {L"aes128-ctr"}, allMacs, kFullHostKeys}},
        {"letter case counts", L"ECDH-SHA2-NISTP256", L"AES128-CTR", L"HMAC-SHA1", false, false, true,
         {{}, {}, {}, kFullHostKeys}},
        {"none needs encryption to be optional", L"", L"none", L"", false, false, true,
         {kFullKex, {}, allMacs, kFullHostKeys}},
        {"none with encryption optional", L"", L"none", L"", false, false, false,
         {kFullKex, {L"none"}, allMacs, kFullHostKeys}},
        {"des needs its switch", L"", L"des,aes128-ctr", L"", false, false, true,
         {kFullKex, {L"aes128-ctr"}, allMacs, kFullHostKeys}},
        {"des with its switch", L"", L"des,aes128-ctr", L"", false, true, true,
         {kFullKex, {L"des", L"aes128-ctr"}, allMacs, kFullHostKeys}},
        {"FIPS never offers the weak or non-FIPS names",
         L"diffie-hellman-group1-sha1", L"chacha20-poly1305@openssh.com,des,none,aes128-ctr",
         L"hmac-md5,hmac-ripemd160,hmac-ripemd160@openssh.com,hmac-sha2-256", true, true, false,
         {{}, {L"aes128-ctr"}, {L"hmac-sha2-256"}, fipsHostKeys}},
        {"host key algorithms are not configurable", L"ssh-rsa", L"ssh-rsa", L"ssh-rsa", false, false, true,
         {{}, {}, {}, kFullHostKeys}},
    };
}

TEST(SshAlgorithms, OfferedListsFollowModeAndConfiguredLists)
{
    for (const OfferCase& c : offerCases()) {
        SshEnabledAlgorithms settings{{L"stale"}, {L"stale"}, {L"stale"}, {L"stale"}};
        CSshAlgorithms::getEnabledAlgorithms(settings, c.kexList, c.cipherList, c.macList, c.fips, c.enableDES,
                                             c.requireEncryption);
        EXPECT_EQ(settings.keyExchange, c.expected.keyExchange) << c.label;
        EXPECT_EQ(settings.cipher, c.expected.cipher) << c.label;
        EXPECT_EQ(settings.mac, c.expected.mac) << c.label;
        EXPECT_EQ(settings.hostKey, c.expected.hostKey) << c.label;
    }
}

TEST(SshAlgorithms, CategoryListsAndTheirSizes)
{
    EXPECT_EQ(CSshAlgorithms::getKexNames(false), kFullKex);
    EXPECT_EQ(CSshAlgorithms::getKexNames(true).size(), 13u);
    EXPECT_EQ(CSshAlgorithms::getCipherNames(false, false, true).size(), 12u);
    EXPECT_EQ(CSshAlgorithms::getCipherNames(true, true, false).size(), 11u);
    EXPECT_EQ(CSshAlgorithms::getMacNames(false).size(), 9u);
    EXPECT_EQ(CSshAlgorithms::getMacNames(false).back(), L"hmac-md5");
    EXPECT_EQ(CSshAlgorithms::getMacNames(true).size(), 6u);
    EXPECT_EQ(CSshAlgorithms::getHostKeyAlgorithmNames(false).size(), 9u);
    EXPECT_EQ(CSshAlgorithms::getHostKeyAlgorithmNames(true),
              (Names{L"ecdsa-sha2-nistp521", L"ecdsa-sha2-nistp384", L"ecdsa-sha2-nistp256", L"rsa-sha2-512",
                     L"rsa-sha2-256", L"ssh-rsa"}));
}

TEST(SshAlgorithms, ServerDefaultsOfferOnlyNamesWithoutWarningsForMacs)
{
    // What the server's callers read from a fresh configuration.
    const CQuillmarConfig config;
    SshEnabledAlgorithms settings;
    CSshAlgorithms::getEnabledAlgorithms(settings, config.getString(L"secure.ssh.keyExchangeListV2"),
                                         config.getString(L"secure.ssh.cipherListV2"),
                                         config.getString(L"secure.ssh.macList"),
                                         config.getBool(L"secure.enableFIPS140-2"),
                                         config.getBool(L"secure.ssh.enableDES"),
                                         config.getBool(L"secure.ssh.requireEncryption"));
    EXPECT_EQ(settings.keyExchange, kFullKex);
    EXPECT_EQ(settings.cipher, kFullCiphers) << "encryption required and DES off by default";
    EXPECT_EQ(settings.mac, kFullMacs) << "the default MAC list leaves hmac-md5 out";
    EXPECT_EQ(settings.hostKey, kFullHostKeys);
}

TEST(SshAlgorithms, DefaultListsAreTheCatalogueLessItsWarnedNames)
{
    // The configuration's default lists are kept below this library; they
    // must stay the catalogue's names without a warning, in catalogue order.
    auto strong = [](const Names& names) {
        Names kept;
        for (const auto& name : names)
            if (!CSshAlgorithms::getAlgorithmWarning(name))
                kept.push_back(name);
        return joinStrings(kept, L",");
    };
    const SshDefaultAlgorithms& defaults = getSshDefaultAlgorithms();
    EXPECT_EQ(defaults.keyExchangeList, strong(CSshAlgorithms::getKexNames(false)));
    EXPECT_EQ(defaults.cipherList, strong(CSshAlgorithms::getCipherNames(false, false, true)));
    EXPECT_EQ(defaults.macList, strong(kFullMacs));
}

TEST(SshAlgorithms, Warnings)
{
    EXPECT_EQ(CSshAlgorithms::getWarnedAlgorithmNames(),
              (Names{L"3des-cbc", L"DSA", L"diffie-hellman-group-exchange-sha1", L"diffie-hellman-group1-sha1",
                     L"diffie-hellman-group14-sha1", L"hmac-md5", L"none"}));
    EXPECT_EQ(CSshAlgorithms::getAlgorithmWarning(L"3des-cbc"),
              std::wstring(L"Triple-DES is deprecated; use caution before enabling."));
    EXPECT_EQ(CSshAlgorithms::getAlgorithmWarning(L"3DES-CBC"), std::nullopt);
    EXPECT_EQ(CSshAlgorithms::getAlgorithmWarning(L"diffie-hellman-group1-sha1"),
              std::wstring(L"1024-bit DH keys and SHA-1 are not secure; use extreme caution before enabling."));
    EXPECT_EQ(CSshAlgorithms::getAlgorithmWarning(L"aes128-ctr"), std::nullopt);
    EXPECT_EQ(CSshAlgorithms::getAlgorithmWarning(L"DSA"),
              std::wstring(L"DSA is no longer secure; use caution before enabling."));
}

TEST(SshAlgorithms, KeyTypes)
{
    using Match = std::vector<std::pair<bool, int>>;
    EXPECT_EQ(CSshAlgorithms::getSupportedKeyTypes(false), (std::vector<int>{6, 116, 408, 1087, 1088}));
    EXPECT_EQ(CSshAlgorithms::getSupportedKeyTypes(true), (std::vector<int>{6, 408}));
    EXPECT_TRUE(CSshAlgorithms::isSupportedKeyType(false, 116));
    EXPECT_FALSE(CSshAlgorithms::isSupportedKeyType(true, 116));
    EXPECT_FALSE(CSshAlgorithms::isSupportedKeyType(false, 1034));
    EXPECT_EQ(CSshAlgorithms::matchKeyTypeList(false, L"6,1087"),
              (Match{{true, 6}, {false, 116}, {false, 408}, {true, 1087}, {false, 1088}}));
    EXPECT_EQ(CSshAlgorithms::matchKeyTypeList(true, L"116"), (Match{{false, 6}, {false, 408}}));
}

TEST(SshAlgorithms, EveryOfferableNameHasADefinition)
{
    CCipher::initDefinitions();
    CMac::initDefinitions();
    for (const auto& name : CSshAlgorithms::getCipherNames(false, true, false))
        EXPECT_NE(CCipher::create(name), nullptr) << std::string(name.begin(), name.end());
    for (const auto& name : CSshAlgorithms::getMacNames(false))
        EXPECT_NE(CMac::create(name), nullptr) << std::string(name.begin(), name.end());
    // An authenticated-encryption cipher puts its own name in the MAC slot.
    for (const auto& name : CSshAlgorithms::getCipherNames(false, true, false)) {
        if (CCipher::isAead(name)) {
            EXPECT_NE(CMac::create(name), nullptr) << std::string(name.begin(), name.end());
        }
    }
}

} // namespace
