#include "shared/SSH/KexReplies.h"
#include "shared/SSH/SshEcUtils.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshSettings.h"
#include "shared/SSH/SshUtils.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/CipherTestSupport.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/obj_mac.h>

#include <string>
#include <vector>

namespace {

using ReplyBytes = CBuffer::Bytes;

const std::string kClientIdent = "SSH-2.0-client";
const std::string kServerIdent = "SSH-2.0-QuillmarFTPServer_2024";

std::shared_ptr<CSSLKeyPair> hostPair(openssl_unique_ptr<EVP_PKEY> key)
{
    openssl_unique_ptr<X509> certificate = sshkeytest::selfSigned(key.get());
    return std::make_shared<CSSLKeyPair>(std::move(key), std::move(certificate), X509StackOwner(), true);
}

// The fields of a reply message: string K_S, the server's value as read by
// readMiddle, string signature blob.
struct ParsedReply {
    ReplyBytes hostKeyBlob;
    ReplyBytes serverValue; // the string's content (curves) or the mpint's bytes (DH)
    ReplyBytes signatureBlob;
};

class KexReplies : public ciphertest::ProvidersSuite {
protected:
    KexReplies()
        : server(CSshSettings{}, {}, true),
          client(CAlgorithmPayload(CSshSettings{}, {}, false).getPayload())
    {
    }

    // RFC 4253 section 8 up to K_S, written apart from the server's code.
    ReplyBytes hashStart(const ReplyBytes& hostKeyBlob)
    {
        ReplyBytes input;
        CBuffer::putString(input, kClientIdent);
        CBuffer::putString(input, kServerIdent);
        CBuffer::putStringBuffer(input, client.receivedPayload()->bytes());
        CBuffer::putStringBuffer(input, server.getPayload()->bytes());
        CBuffer::putStringBuffer(input, hostKeyBlob);
        return input;
    }

    // The signature in the blob checks out over H with the host key.
    static void expectSignedBy(const ReplyBytes& blob, const std::string& algorithm, const ReplyBytes& hash,
                               EVP_PKEY* hostKey, const EVP_MD* md)
    {
        std::string name;
        ReplyBytes signature;
        std::uint64_t at = CBuffer::getString(blob, 0, name, false);
        at = CBuffer::getStringBuffer(blob, at, signature);
        ASSERT_NE(at, CBuffer::kFailed);
        EXPECT_EQ(name, algorithm);
        EXPECT_TRUE(CSshUtils::verifySignature(hash.data(), static_cast<std::uint32_t>(hash.size()), signature.data(),
                                               static_cast<std::uint32_t>(signature.size()), md, hostKey));
    }

    static ReplyBytes derive(EVP_PKEY* own, EVP_PKEY* peer)
    {
        const openssl_unique_ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new(own, nullptr));
        std::size_t length = 0;
        if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer) != 1 ||
            EVP_PKEY_derive(context.get(), nullptr, &length) != 1)
            return {};
        ReplyBytes secret(length);
        if (EVP_PKEY_derive(context.get(), secret.data(), &length) != 1)
            return {};
        secret.resize(length);
        return secret;
    }

    static void putSecret(ReplyBytes& input, const ReplyBytes& secret)
    {
        openssl_unique_ptr<BIGNUM> k(BN_bin2bn(secret.data(), static_cast<int>(secret.size()), nullptr));
        CBuffer::putMpint(input, k.get());
    }

    CAlgorithmPayload server;
    CAlgorithmPayload client;
    logtest::LogCapture log{L"ssh"};
};

TEST_F(KexReplies, Curve25519ReplyAgreesWithTheClientsOwnComputation)
{
    auto hostKey = hostPair(sshkeytest::generateKey("ED25519"));
    const auto clientKey = sshkeytest::generateKey("X25519");
    CKexEDReply reply(NID_X25519);
    ASSERT_TRUE(reply.initialize(hostKey, L"ssh-ed25519", EVP_sha256(), kClientIdent, kServerIdent, &client, &server,
                                 clientKey.get()));

    const SshPayloadPtr message = reply.getPayload();
    ASSERT_EQ(message->getType(), ssh::kMsgKexDhReply);
    ParsedReply parsed;
    std::uint64_t at = CBuffer::getStringBuffer(message->bytes(), 1, parsed.hostKeyBlob);
    at = CBuffer::getStringBuffer(message->bytes(), at, parsed.serverValue);
    at = CBuffer::getStringBuffer(message->bytes(), at, parsed.signatureBlob);
    ASSERT_EQ(at, message->size());
    ASSERT_EQ(parsed.serverValue.size(), 32u);

    const openssl_unique_ptr<EVP_PKEY> serverPublic(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_X25519, nullptr, parsed.serverValue.data(), parsed.serverValue.size()));
    const ReplyBytes secret = derive(clientKey.get(), serverPublic.get());
    ASSERT_EQ(secret.size(), 32u);
    ReplyBytes clientPublic(32);
    std::size_t length = 32;
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(clientKey.get(), clientPublic.data(), &length), 1);

    ReplyBytes input = hashStart(parsed.hostKeyBlob);
    CBuffer::putStringBuffer(input, clientPublic);
    CBuffer::putStringBuffer(input, parsed.serverValue);
    putSecret(input, secret);
    ReplyBytes hash;
    ASSERT_TRUE(CSshUtils::digestData(input, EVP_sha256(), hash));
    ASSERT_NE(reply.exchangeHash(), nullptr);
    EXPECT_EQ(*reply.exchangeHash(), hash);
    expectSignedBy(parsed.signatureBlob, "ssh-ed25519", hash, hostKey->privateKey.get(), EVP_md_null());

    // Every exchange makes a new server key.
    CKexEDReply again(NID_X25519);
    ASSERT_TRUE(again.initialize(hostKey, L"ssh-ed25519", EVP_sha256(), kClientIdent, kServerIdent, &client, &server,
                                 clientKey.get()));
    EXPECT_NE(again.serverPublicKey(), reply.serverPublicKey());
}

TEST_F(KexReplies, EcdhReplyHashesBothPointsAndSignsWithTheNegotiatedRsaName)
{
    auto hostKey = hostPair(sshkeytest::generateRsaKey(2048));
    const auto clientKey = sshkeytest::generateKey("EC", "P-256");
    const openssl_unique_ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    SshPointResult clientPoint = CSshEcUtils::getPublicPoint(group.get(), clientKey.get());
    ASSERT_FALSE(clientPoint.first);
    CKexECDHReply reply(NID_X9_62_prime256v1);
    ASSERT_TRUE(reply.initialize(hostKey, L"rsa-sha2-512", EVP_sha256(), kClientIdent, kServerIdent, &client,
                                 &server, clientPoint.second.get()));
    const SshPayloadPtr message = reply.getPayload();
    ParsedReply parsed;
    std::uint64_t at = CBuffer::getStringBuffer(message->bytes(), 1, parsed.hostKeyBlob);
    at = CBuffer::getStringBuffer(message->bytes(), at, parsed.serverValue);
    at = CBuffer::getStringBuffer(message->bytes(), at, parsed.signatureBlob);
    ASSERT_EQ(at, message->size());

    const openssl_unique_ptr<EC_POINT> serverPoint(EC_POINT_new(group.get()));
    ASSERT_EQ(EC_POINT_oct2point(group.get(), serverPoint.get(), parsed.serverValue.data(), parsed.serverValue.size(),
                                 nullptr),
              1);
    SshKeyResult serverPublic = CSshEcUtils::createPeerKey(group.get(), "prime256v1", serverPoint.get());
    ASSERT_FALSE(serverPublic.first);
    const ReplyBytes secret = derive(clientKey.get(), serverPublic.second.get());

    ReplyBytes input = hashStart(parsed.hostKeyBlob);
    ASSERT_NE(CBuffer::putEcpoint(input, group.get(), clientPoint.second.get()), CBuffer::kFailed);
    CBuffer::putStringBuffer(input, parsed.serverValue);
    putSecret(input, secret);
    ReplyBytes hash;
    ASSERT_TRUE(CSshUtils::digestData(input, EVP_sha256(), hash));
    EXPECT_EQ(*reply.exchangeHash(), hash);
    expectSignedBy(parsed.signatureBlob, "rsa-sha2-512", hash, hostKey->privateKey.get(), EVP_sha512());
}

TEST_F(KexReplies, GroupExchangeHashesTheRequestAsItCame)
{
    auto hostKey = hostPair(sshkeytest::generateKey("ED25519"));
    const auto group = CDhParameters::group14();
    // The client's side of the group: x and e = g^x mod p.
    CBigNum p, g;
    ASSERT_TRUE(group->getParameters(p, g));
    openssl_unique_ptr<BN_CTX> bnContext(BN_CTX_new());
    openssl_unique_ptr<BIGNUM> x(BN_new()), eValue(BN_new());
    ASSERT_EQ(BN_rand_range(x.get(), p.get()), 1);
    ASSERT_EQ(BN_mod_exp(eValue.get(), g.get(), x.get(), p.get(), bnContext.get()), 1);
    CBigNum e;
    e = eValue.get();

    for (const CDhGroupParam request : {CDhGroupParam{2048, 1024, 8192}, CDhGroupParam{2048, 0, 0}}) {
        SCOPED_TRACE(request.min);
        CKexDHReply reply(true);
        ASSERT_TRUE(reply.initialize(hostKey, L"ssh-ed25519", EVP_sha256(), kClientIdent, kServerIdent, &client,
                                     &server, request, group, e));
        EXPECT_EQ(reply.getPayload()->getType(), ssh::kMsgKexDhGexReply);
        openssl_unique_ptr<BIGNUM> k(BN_new());
        ASSERT_EQ(BN_mod_exp(k.get(), reply.f().get(), x.get(), p.get(), bnContext.get()), 1);
        ReplyBytes input = hashStart(reply.hostKeyBlob());
        if (request.min != 0)
            CBuffer::putUint32(input, 1024);
        CBuffer::putUint32(input, 2048);
        if (request.max != 0)
            CBuffer::putUint32(input, 8192);
        CBuffer::putMpint(input, p.get());
        CBuffer::putMpint(input, g.get());
        CBuffer::putMpint(input, e.get());
        CBuffer::putMpint(input, reply.f().get());
        CBuffer::putMpint(input, k.get());
        ReplyBytes hash;
        ASSERT_TRUE(CSshUtils::digestData(input, EVP_sha256(), hash));
        EXPECT_EQ(*reply.exchangeHash(), hash);
    }
}

TEST_F(KexReplies, MissingKeysAndSmallOrderPointsFailTheReply)
{
    CKexEDReply noHostKey(NID_X25519);
    const auto clientKey = sshkeytest::generateKey("X25519");
    EXPECT_FALSE(noHostKey.initialize(nullptr, L"ssh-ed25519", EVP_sha256(), kClientIdent, kServerIdent, &client,
                                      &server, clientKey.get()));
    EXPECT_EQ(log.count(L"ERROR Missing host key for Kex reply packet"), 1u);

    // The all-zero X25519 point has small order: the shared secret is zero.
    auto hostKey = hostPair(sshkeytest::generateKey("ED25519"));
    const ReplyBytes zero(32, 0);
    const openssl_unique_ptr<EVP_PKEY> smallOrder(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, zero.data(), zero.size()));
    ASSERT_NE(smallOrder, nullptr);
    CKexEDReply weak(NID_X25519);
    EXPECT_FALSE(weak.initialize(hostKey, L"ssh-ed25519", EVP_sha256(), kClientIdent, kServerIdent, &client, &server,
                                 smallOrder.get()));
}

} // namespace
