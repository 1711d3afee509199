#include "shared/SSH/AlgorithmPayload.h"
#include "shared/SSH/Cipher.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshSettings.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Names = CAlgorithmPayload::NameList;

std::shared_ptr<CSSLKeyPair> generatedPair(const char* type, const char* curve, bool enabled)
{
    EVP_PKEY* key = curve != nullptr ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, curve)
                                     : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    return std::make_shared<CSSLKeyPair>(openssl_unique_ptr<EVP_PKEY>(key), openssl_unique_ptr<X509>(),
                                         X509StackOwner(), enabled);
}

CSshSettings offeredSettings()
{
    CSshSettings settings;
    settings.requireEncryption = true;
    settings.algorithms.keyExchange = {L"curve25519-sha256", L"diffie-hellman-group14-sha256"};
    settings.algorithms.cipher = {L"aes256-gcm@openssh.com", L"aes128-gcm@openssh.com", L"AEAD_AES_128_GCM",
                                  L"aes256-ctr", L"aes128-ctr"};
    settings.algorithms.mac = {L"hmac-sha2-256", L"hmac-sha1"};
    return settings;
}

// The suite set-up initialises the crypto library the cookie comes from.
class AlgorithmPayload : public ciphertest::ProvidersSuite {
protected:
    logtest::LogCapture log{L"ssh"};
};

TEST_F(AlgorithmPayload, TheServersOfferNamesItsEnabledHostKeysAndStrictKex)
{
    CSSLUtils::SshHostKeyMap keys;
    keys[EVP_PKEY_ED25519] = generatedPair("ED25519", nullptr, true);
    keys[EVP_PKEY_RSA] = generatedPair("RSA", nullptr, true);
    keys[EVP_PKEY_DSA] = generatedPair("ED448", nullptr, false); // disabled: contributes nothing
    CAlgorithmPayload offer(offeredSettings(), keys, true);
    EXPECT_EQ(offer.hostKey, (Names{L"rsa-sha2-256", L"rsa-sha2-512", L"ssh-rsa", L"ssh-ed25519"}));
    EXPECT_EQ(offer.keyExchange,
              (Names{L"curve25519-sha256", L"diffie-hellman-group14-sha256", L"kex-strict-s-v00@openssh.com"}));
    EXPECT_EQ(offer.compressionClientToServer, Names{L"none"});
    EXPECT_EQ(offer.languagesServerToClient, Names{L"en-US"});
    EXPECT_EQ(offer.macServerToClient, offeredSettings().algorithms.mac);

    const SshPayloadPtr wire = offer.getPayload();
    EXPECT_EQ(wire->getType(), ssh::kMsgKexInit);
    const CAlgorithmPayload parsed(wire);
    EXPECT_EQ(parsed.cookie, offer.cookie);
    EXPECT_EQ(parsed.keyExchange, offer.keyExchange);
    EXPECT_EQ(parsed.hostKey, offer.hostKey);
    EXPECT_EQ(parsed.encryptionClientToServer, offer.encryptionClientToServer);
    EXPECT_EQ(parsed.languagesClientToServer, Names{L"en-US"});
    EXPECT_EQ(parsed.firstKexPacketFollows, 0);
    EXPECT_EQ(log.size(), 0u);

    const CAlgorithmPayload another(offeredSettings(), keys, true);
    EXPECT_NE(another.cookie, offer.cookie);
    EXPECT_NE(offer.toString().find(L"Host Key: (rsa-sha2-256,rsa-sha2-512,ssh-rsa,ssh-ed25519)"), std::wstring::npos);
}

TEST_F(AlgorithmPayload, AnEcKeyIsNamedByItsCurveSize)
{
    for (const auto& [curve, name] : std::vector<std::pair<const char*, const wchar_t*>>{
             {"P-256", L"ecdsa-sha2-nistp256"}, {"P-384", L"ecdsa-sha2-nistp384"}, {"P-521", L"ecdsa-sha2-nistp521"}}) {
        CSSLUtils::SshHostKeyMap keys;
        keys[EVP_PKEY_EC] = generatedPair("EC", curve, true);
        EXPECT_EQ(CAlgorithmPayload(offeredSettings(), keys, true).hostKey, Names{name}) << curve;
    }
}

TEST_F(AlgorithmPayload, TruncatedOrForeignMessagesSayWhatIsMissing)
{
    struct Case {
        const char* label;
        CBuffer::Bytes bytes;
        std::wstring line;
    };
    CAlgorithmPayload full(offeredSettings(), {}, false);
    CBuffer::Bytes whole = full.getPayload()->bytes();
    CBuffer::Bytes noReserved(whole.begin(), whole.end() - 4);
    const std::vector<Case> cases = {
        {"only a cookie", CBuffer::Bytes(17, 20), L"ERROR CAlgorithmPayload out_of_range : First KEX Packet Follows"},
        {"no reserved field", noReserved, L"ERROR CAlgorithmPayload out_of_range : Reserved"},
        {"a NEWKEYS", {21}, L"ERROR Message type AlgorithmPayload expected but received type 21"},
        {"nothing", {}, L"ERROR Message type AlgorithmPayload expected but received type 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture lines(L"ssh");
        CAlgorithmPayload parsed(offeredSettings(), {}, false);
        EXPECT_FALSE(parsed.setPayload(std::make_shared<CSshPayload>(c.bytes)));
        EXPECT_EQ(lines.count(c.line), 1u);
    }
    CAlgorithmPayload truncated(std::make_shared<CSshPayload>(noReserved));
    EXPECT_EQ(truncated.keyExchange, full.keyExchange) << "what was read is kept";
}

CAlgorithmPayload clientOffer(Names kex, Names hostKeys, Names ciphers, Names macs, Names compression = {L"none"})
{
    CAlgorithmPayload client(std::make_shared<CSshPayload>(CBuffer::Bytes{}));
    client.keyExchange = std::move(kex);
    client.hostKey = std::move(hostKeys);
    client.encryptionClientToServer = client.encryptionServerToClient = std::move(ciphers);
    client.macClientToServer = client.macServerToClient = std::move(macs);
    client.compressionClientToServer = client.compressionServerToClient = std::move(compression);
    return client;
}

TEST_F(AlgorithmPayload, NegotiationTakesTheClientsFirstCommonNameAndCouplesAuthenticatedCiphers)
{
    CSSLUtils::SshHostKeyMap keys;
    keys[EVP_PKEY_ED25519] = generatedPair("ED25519", nullptr, true);
    keys[EVP_PKEY_RSA] = generatedPair("RSA", nullptr, true);
    const CAlgorithmPayload server(offeredSettings(), keys, true);

    struct Case {
        const char* label;
        CAlgorithmPayload client;
        std::wstring cipher;
        std::wstring mac;
        bool allMatched;
        bool guessMatches;
        std::vector<std::wstring> errors;
    };
    const std::vector<Case> cases = {
        {"gcm takes the MAC slot",
         clientOffer({L"curve25519-sha256", L"kex-strict-c-v00@openssh.com"}, {L"rsa-sha2-256"},
                     {L"aes256-gcm@openssh.com", L"aes256-ctr"}, {L"hmac-sha1"}),
         L"aes256-gcm@openssh.com", L"aes256-gcm@openssh.com", true, true, {}},
        {"an AEAD MAC the server does not list",
         clientOffer({L"curve25519-sha256"}, {L"rsa-sha2-256"}, {L"aes128-ctr"}, {L"AEAD_AES_128_GCM"}),
         L"aes128-ctr", L"", false, false,
         {L"No common C2S mac: [S: hmac-sha2-256,hmac-sha1] [C: AEAD_AES_128_GCM]",
          L"No common S2C mac: [S: hmac-sha2-256,hmac-sha1] [C: AEAD_AES_128_GCM]"}},
        {"different first host key spoils the guess",
         clientOffer({L"curve25519-sha256"}, {L"ssh-ed25519", L"rsa-sha2-256"}, {L"aes128-ctr"}, {L"hmac-sha1"}),
         L"aes128-ctr", L"hmac-sha1", true, false, {}},
        {"later kex choice spoils the guess",
         clientOffer({L"ecdh-sha2-nistp256", L"diffie-hellman-group14-sha256"}, {L"rsa-sha2-256"}, {L"aes256-ctr"},
                     {L"hmac-sha2-256"}),
         L"aes256-ctr", L"hmac-sha2-256", true, false, {}},
        {"compression without none",
         clientOffer({L"curve25519-sha256"}, {L"rsa-sha2-256"}, {L"aes128-ctr"}, {L"hmac-sha1"},
                     {L"zlib@openssh.com", L"zlib"}),
         L"aes128-ctr", L"hmac-sha1", false, false,
         {L"No common C2S compression: [S: none] [C: zlib@openssh.com,zlib]",
          L"No common S2C compression: [S: none] [C: zlib@openssh.com,zlib]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSshAlgorithmMatcher matcher;
        const CSshAlgorithmMatcher::Result result = matcher.match(server, c.client);
        EXPECT_EQ(matcher.encryptionClientToServer, c.cipher);
        EXPECT_EQ(matcher.macServerToClient, c.mac);
        EXPECT_EQ(result.allMatched, c.allMatched);
        EXPECT_EQ(result.guessMatches, c.guessMatches);
        EXPECT_EQ(result.errors, c.errors);
    }
}

TEST_F(AlgorithmPayload, AnAuthenticatedMacTakesTheCipherSlotWhenTheServerOffersThatCipher)
{
    CSshSettings settings = offeredSettings();
    settings.algorithms.mac = {L"hmac-sha2-256", L"AEAD_AES_128_GCM"};
    const CAlgorithmPayload server(settings, {}, true);
    CSshAlgorithmMatcher matcher;
    const auto result =
        matcher.match(server, clientOffer({L"curve25519-sha256"}, {}, {L"aes128-ctr"}, {L"AEAD_AES_128_GCM"}));
    EXPECT_EQ(matcher.encryptionServerToClient, L"AEAD_AES_128_GCM");
    EXPECT_EQ(matcher.macServerToClient, L"AEAD_AES_128_GCM");
    EXPECT_EQ(result.errors, std::vector<std::wstring>{L"No common host key: [S: ] [C: ]"});
}

TEST_F(AlgorithmPayload, AnAuthenticatedMacNeverGuardsAPlainCipher)
{
    CSshSettings settings = offeredSettings();
    settings.algorithms.cipher = {L"aes128-ctr"};
    settings.algorithms.mac = {L"AEAD_AES_128_GCM", L"hmac-sha1"};
    const CAlgorithmPayload server(settings, {}, true);
    CSshAlgorithmMatcher matcher;
    const auto result =
        matcher.match(server, clientOffer({L"curve25519-sha256"}, {}, {L"aes128-ctr"}, {L"AEAD_AES_128_GCM"}));
    EXPECT_FALSE(result.allMatched);
    EXPECT_EQ(matcher.encryptionClientToServer, L"aes128-ctr");
    EXPECT_TRUE(matcher.macClientToServer.empty());
}

} // namespace
