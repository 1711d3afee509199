#include "shared/SSH/Kex.h"

#include "shared/Common/xlogger.h"
#include "shared/SSH/Key.h"
#include "shared/SSH/SshIdentification.h"
#include "shared/SSH/SshSettings.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <map>

bool CKex::prepareServer(const CSshSettings& settings, const CSSLUtils::SshHostKeyMap& hostKeys)
{
    serverIdentification = ssh::serverIdentification(settings.maskServerIdentifier);
    serverKexInit = std::make_unique<CAlgorithmPayload>(settings, hostKeys, true);
    const bool readReady = readCrypto.initNone();
    const bool writeReady = writeCrypto.initNone();
    return readReady && writeReady;
}

namespace {

struct KexMethodEntry {
    std::shared_ptr<CDhParameters> (*groupFactory)();
    const EVP_MD* (*hash)();
    KeyExchangeType type;
};

using KexMethodTable = std::map<std::wstring, KexMethodEntry, std::less<>>;

// Every key-exchange method the transport knows; built on first use and
// only read afterwards.
const KexMethodTable& kexMethods()
{
    static const KexMethodTable table = {
        {L"diffie-hellman-group1-sha1", {&CDhParameters::group1, EVP_sha1, KeyExchangeType::DhGroup1Sha1}},
        {L"diffie-hellman-group14-sha1", {&CDhParameters::group14, EVP_sha1, KeyExchangeType::DhGroup14Sha1}},
        {L"diffie-hellman-group14-sha256", {&CDhParameters::group14, EVP_sha256, KeyExchangeType::DhGroup14Sha256}},
        {L"diffie-hellman-group15-sha512", {&CDhParameters::group15, EVP_sha512, KeyExchangeType::DhGroup15Sha512}},
        {L"diffie-hellman-group16-sha512", {&CDhParameters::group16, EVP_sha512, KeyExchangeType::DhGroup16Sha512}},
        {L"diffie-hellman-group17-sha512", {&CDhParameters::group17, EVP_sha512, KeyExchangeType::DhGroup17Sha512}},
        {L"diffie-hellman-group18-sha512", {&CDhParameters::group18, EVP_sha512, KeyExchangeType::DhGroup18Sha512}},
        {L"diffie-hellman-group-exchange-sha1", {nullptr, EVP_sha1, KeyExchangeType::DhGexSha1}},
        {L"diffie-hellman-group-exchange-sha256", {nullptr, EVP_sha256, KeyExchangeType::DhGexSha256}},
        {L"ecdh-sha2-nistp256", {nullptr, EVP_sha256, KeyExchangeType::EcdhNistp256}},
        {L"ecdh-sha2-nistp384", {nullptr, EVP_sha384, KeyExchangeType::EcdhNistp384}},
        {L"ecdh-sha2-nistp521", {nullptr, EVP_sha512, KeyExchangeType::EcdhNistp521}},
        {L"curve25519-sha256", {nullptr, EVP_sha256, KeyExchangeType::Curve25519Sha256}},
        {L"curve25519-sha256@libssh.org", {nullptr, EVP_sha256, KeyExchangeType::Curve25519Sha256}},
        {L"curve448-sha512", {nullptr, EVP_sha512, KeyExchangeType::Curve448Sha512}},
        {L"curve448-sha512@libssh.org", {nullptr, EVP_sha512, KeyExchangeType::Curve448Sha512}},
    };
    return table;
}

std::uint32_t largestNeed(const CCipher* c2s, const CCipher* s2c, const CMac* macC2s, const CMac* macS2c)
{
    std::uint32_t need = 0;
    for (const CCipher* cipher : {c2s, s2c})
        if (cipher != nullptr)
            need = std::max({need, cipher->definition().keyLength, cipher->definition().blockSize});
    for (const CMac* mac : {macC2s, macS2c})
        if (mac != nullptr)
            need = std::max(need, mac->keyLength());
    return need;
}

} // namespace

bool CKex::initialize(const CSshAlgorithmMatcher& matcher)
{
    kexName = matcher.keyExchange;
    bool known = false;
    const auto found = kexMethods().find(kexName);
    if (found == kexMethods().end()) {
        XLOG_ERROR(log4cxx::XLogger::getLogger(L"server.user.ssh"),
                   L"Unrecognized key exchange algorithm '" << kexName << L"'");
    } else {
        known = true;
        hashFunction = found->second.hash();
        kexType = found->second.type;
        if (found->second.groupFactory != nullptr)
            dhParameters = found->second.groupFactory();
    }
    hostKeyAlgorithm = matcher.hostKey;
    hostKeyType = CKey::getKeyIdFromHostKeyType(hostKeyAlgorithm);
    cipherClientToServer = CCipher::create(matcher.encryptionClientToServer);
    cipherServerToClient = CCipher::create(matcher.encryptionServerToClient);
    macClientToServer = CMac::create(matcher.macClientToServer);
    macServerToClient = CMac::create(matcher.macServerToClient);
    keyMaterialLength = largestNeed(cipherClientToServer.get(), cipherServerToClient.get(), macClientToServer.get(),
                                    macServerToClient.get());
    return known && cipherClientToServer && cipherServerToClient && macClientToServer && macServerToClient;
}

bool CKex::derive_key(int letter, unsigned int length, const Bytes& exchangeHash, const CBigNum& sharedSecret,
                      Bytes& out) const
{
    const int size = hashFunction != nullptr ? EVP_MD_get_size(hashFunction) : 0;
    if (size <= 0) {
        XLOG_ERROR(log4cxx::XLogger::getLogger(L"server.user.ssh"), L"Bad kex md size " << size);
        return false;
    }
    const std::size_t hashSize = static_cast<std::size_t>(size);
    const std::size_t rounds = std::max<std::size_t>(1, (length + hashSize - 1) / hashSize);
    out.assign(rounds * hashSize, 0);
    Bytes secret;
    CBuffer::putMpint(secret, sharedSecret.get());
    const openssl_unique_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    const std::uint8_t letterByte = static_cast<std::uint8_t>(letter);
    bool ok = context != nullptr;
    for (std::size_t filled = 0; ok && filled < rounds * hashSize && (filled == 0 || filled < length);
         filled += hashSize) {
        ok = EVP_DigestInit_ex(context.get(), hashFunction, nullptr) == 1 &&
             EVP_DigestUpdate(context.get(), secret.data(), secret.size()) == 1 &&
             EVP_DigestUpdate(context.get(), exchangeHash.data(), exchangeHash.size()) == 1;
        if (ok && filled == 0) {
            ok = EVP_DigestUpdate(context.get(), &letterByte, 1) == 1 &&
                 (!sessionId || EVP_DigestUpdate(context.get(), sessionId->data(), sessionId->size()) == 1);
        } else if (ok) {
            ok = EVP_DigestUpdate(context.get(), out.data(), filled) == 1;
        }
        ok = ok && EVP_DigestFinal_ex(context.get(), out.data() + filled, nullptr) == 1;
    }
    OPENSSL_cleanse(secret.data(), secret.size());
    return ok;
}

bool CKex::deriveKeys(const Bytes& exchangeHash, const CBigNum& sharedSecret)
{
    bool ok = true;
    for (int i = 0; i < 6; ++i) {
        derivedKeys[i].clear();
        ok = derive_key('A' + i, keyMaterialLength, exchangeHash, sharedSecret, derivedKeys[i]) && ok;
    }
    const bool c2sKeyed = cipherClientToServer && cipherClientToServer->init(derivedKeys[2], derivedKeys[0], CCipher::kDecrypt);
    const bool s2cKeyed = cipherServerToClient && cipherServerToClient->init(derivedKeys[3], derivedKeys[1], CCipher::kEncrypt);
    const bool macC2sKeyed = macClientToServer && macClientToServer->setKey(derivedKeys[4]);
    const bool macS2cKeyed = macServerToClient && macServerToClient->setKey(derivedKeys[5]);
    return ok && c2sKeyed && s2cKeyed && macC2sKeyed && macS2cKeyed;
}

std::wstring CKex::describeProtections() const
{
    return L"C2S: " + readCrypto.describe() + L", S2C: " + writeCrypto.describe();
}
