// Public-key logins with keys made by ssh-keygen. The client side proves
// possession as an SSH client does: Python's cryptography package signs
// session data with the private key, the test reads the key blob the client
// would send and checks the signature with it, then hands that key to the
// login.

#include "tests/Server/ClientAuthenticationTestSupport.h"

#include "shared/Common/Base64.h"
#include "shared/SSH/SshKeySerializer.h"
#include "tests/TestFiles.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>

namespace {

const std::string kSessionData = "session identifier and userauth request";

// Signs the session data with an OpenSSH private key file and prints the
// public key line and the signature in hex.
const char* const kSignScript = R"PY(
import sys
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519, padding, rsa
key = serialization.load_ssh_private_key(open(sys.argv[1], 'rb').read(), None)
data = sys.argv[2].encode()
if isinstance(key, rsa.RSAPrivateKey):
    signature = key.sign(data, padding.PKCS1v15(), hashes.SHA256())
elif isinstance(key, ec.EllipticCurvePrivateKey):
    signature = key.sign(data, ec.ECDSA(hashes.SHA256()))
else:
    signature = key.sign(data)
print(key.public_key().public_bytes(serialization.Encoding.OpenSSH, serialization.PublicFormat.OpenSSH).decode())
print(signature.hex())
)PY";

using testfiles::readFile;

void appendFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

std::wstring wide(const std::filesystem::path& path)
{
    const std::string text = path.string();
    return std::wstring(text.begin(), text.end());
}

// Whether the signature over the data verifies with the key, as the SSH
// layer checks a client's proof before it asks for the login.
bool verifies(EVP_PKEY* key, const std::string& data, const sshkeytest::Bytes& signature)
{
    const int id = EVP_PKEY_get_id(key);
    const EVP_MD* digest = id == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    openssl_unique_ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    return context && EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

} // namespace

class ClientAuthenticationPublicKeyTest : public authtest::LoginPipelineTest {
protected:
    // Makes a key pair with ssh-keygen; returns the private key file.
    std::filesystem::path makeKey(const std::string& name, const std::vector<std::string>& typeArgs)
    {
        const std::filesystem::path file = keys.path() / name;
        std::vector<std::string> args = typeArgs;
        args.insert(args.end(), {"-N", "", "-q", "-C", name, "-f", file.string()});
        const auto made = sshkeytest::runSshKeygen(args);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return file;
    }

    // The key the client presents after proving that it holds the private
    // key: the blob of its public key line, checked against a signature made
    // with the private key.
    std::unique_ptr<CSslPKey> presentKey(const std::filesystem::path& privateKey)
    {
        const auto signed_ = sshkeytest::runPython(kSignScript, {privateKey.string(), kSessionData});
        EXPECT_EQ(signed_.exitCode, 0) << signed_.output;
        const std::vector<std::string> lines = sshkeytest::words(signed_.output);
        if (lines.size() != 3) {
            ADD_FAILURE() << "unexpected output: " << signed_.output;
            return nullptr;
        }
        // "<algorithm> <base64 blob>" then the signature
        const std::optional<std::string> blob = base64Decode(lines[1]);
        EXPECT_TRUE(blob.has_value());
        std::unique_ptr<CSslPKey> key = CSshKeySerializer::getSshKeyFromString(lines[0], blob.value_or(""));
        EXPECT_NE(key, nullptr);
        if (key) {
            EXPECT_TRUE(verifies(key->get(), kSessionData, sshkeytest::fromHex(lines.back())));
        }
        return key;
    }

    // "alice" with the key file as her key source.
    void addKeyUser(const std::wstring& keyPath, const std::function<void(CUserAccount&)>& adjust = nullptr)
    {
        CUserAccount alice = makeUser(L"alice", L"Secret-1");
        alice.authenticationSettings.value.ssh.method = SshAuthMethod::publicKey;
        alice.authenticationSettings.value.ssh.keySource = SshKeySource::FilePath;
        alice.authenticationSettings.value.ssh.keyPath = keyPath;
        if (adjust)
            adjust(alice);
        addUser(alice);
    }

    CUserAuthenticationResult login(CSslPKey* key, bool complete = true, ProtocolType protocol = PROTOCOL_SFTP)
    {
        return authentication.authenticatePublicKey(L"alice", CIPAddress(L"10.0.0.1"), protocol, key, complete);
    }

    ziptest::TempDir keys;
};

TEST_F(ClientAuthenticationPublicKeyTest, SshKeygenKeysLogIn)
{
    struct KeyType {
        const char* name;
        std::vector<std::string> args;
    };
    const KeyType types[] = {
        {"rsa", {"-t", "rsa", "-b", "2048"}},
        {"ecdsa", {"-t", "ecdsa", "-b", "256"}},
        {"ed25519", {"-t", "ed25519"}},
    };
    for (const KeyType& type : types) {
        SCOPED_TRACE(type.name);
        const auto other = makeKey(std::string("other_") + type.name, type.args);
        const auto mine = makeKey(std::string("mine_") + type.name, type.args);
        // The account's key file holds another key first, then the client's.
        const std::filesystem::path authorized = keys.path() / (std::string("authorized_") + type.name);
        appendFile(authorized, readFile(other.string() + ".pub"));
        appendFile(authorized, readFile(mine.string() + ".pub"));
        addKeyUser(wide(authorized));

        const std::unique_ptr<CSslPKey> presented = presentKey(mine);
        ASSERT_NE(presented, nullptr);
        logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
        CUserAuthenticationResult result = login(presented.get());
        EXPECT_EQ(result.code, AuthLoginOk);
        ASSERT_NE(result.session, nullptr);
        EXPECT_EQ(result.loginId.size(), 36u);
        EXPECT_EQ(result.authenticatorId, service.getNativeProviderId());
        EXPECT_EQ(result.pathTranslator.directories.size(), 1u);
        EXPECT_EQ(tracker.getSessionCount(L"alice"), 1);
        EXPECT_NE(stored(L"alice").lastLogin, 0);
        EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT),
                  std::vector<std::wstring>{L"Public key 1 does not match key presented by user 'alice' : The client "
                                            L"key does not match the server's copy of the client public key"});
        EXPECT_EQ(capture.texts(log4cxx::XLevel::getConnect()->toInt()),
                  std::vector<std::wstring>{L"Public key presented matches public key for user 'alice'"});
        result.session.reset();
        EXPECT_EQ(tracker.getSessionCount(L"alice"), 0);

        // A key that is not on the account is refused, each stored key named.
        const auto stranger = makeKey(std::string("stranger_") + type.name, type.args);
        const std::unique_ptr<CSslPKey> strangerKey = presentKey(stranger);
        ASSERT_NE(strangerKey, nullptr);
        capture.clear();
        const CUserAccount before = stored(L"alice");
        result = login(strangerKey.get());
        EXPECT_EQ(result.code, AuthLoginFailed);
        EXPECT_EQ(result.session, nullptr);
        EXPECT_TRUE(result.loginId.empty());
        EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT).size(), 2u);
        EXPECT_TRUE(capture.texts(log4cxx::XLevel::getConnect()->toInt()).empty());
        EXPECT_EQ(stored(L"alice").lastLogin, before.lastLogin);
        EXPECT_EQ(tracker.getSessionCount(L"alice"), 0);
    }
}

TEST_F(ClientAuthenticationPublicKeyTest, UserVariableInTheKeyPath)
{
    const auto mine = makeKey("alice", {"-t", "ed25519"});
    addKeyUser(wide(keys.path()) + L"/%USER%.pub");
    const std::unique_ptr<CSslPKey> presented = presentKey(mine);
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(login(presented.get()).code, AuthLoginOk);
}

TEST_F(ClientAuthenticationPublicKeyTest, AccountRulesAfterAMatchingKey)
{
    const auto mine = makeKey("mine", {"-t", "ed25519"});
    const std::wstring keyFile = wide(mine) + L".pub";
    const std::unique_ptr<CSslPKey> presented = presentKey(mine);
    ASSERT_NE(presented, nullptr);

    struct Case {
        const char* label;
        std::function<void(CUserAccount&)> adjust;
        AuthLoginResultCode code;
        const wchar_t* error; // the post-validation line
    };
    const Case cases[] = {
        {"protocol not allowed", [](CUserAccount& u) { u.protocols.value = AccountProtocol::FTP; },
         AuthLoginProtocolNotAllowed,
         L"Public key 1 matches for user 'alice' but post validation failed: User alice is not authorized to login "
         L"using SFTP"},
        {"second factor over SFTP",
         [](CUserAccount& u) { u.authenticationSettings.value.mfa.MFAPolicySSH = kMfaPolicyRequired; },
         AuthLoginOkSecondFactorRequired, L"Public key 1 matches for user 'alice' but post validation failed: "},
        {"session limit 0", [](CUserAccount& u) { u.maxLoginsAllowed.value = 0; }, AuthLoginTooManySessions,
         L"Public key 1 matches for user 'alice' but post validation failed: Simultaneous login count exceeded for "
         L"user 'alice'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        addKeyUser(keyFile, c.adjust);
        logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
        const CUserAuthenticationResult result = login(presented.get());
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.session, nullptr);
        EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT), std::vector<std::wstring>{c.error});
        // A refused key login neither counts a session nor stamps the record.
        EXPECT_EQ(tracker.getSessionCount(L"alice"), 0);
        EXPECT_EQ(stored(L"alice").lastLogin, 0);
    }
}

TEST_F(ClientAuthenticationPublicKeyTest, KeyTestWithoutCompleteLogin)
{
    const auto mine = makeKey("mine", {"-t", "ecdsa", "-b", "256"});
    addKeyUser(wide(mine) + L".pub", [](CUserAccount& u) { u.maxLoginsAllowed.value = 0; });
    const std::unique_ptr<CSslPKey> presented = presentKey(mine);
    ASSERT_NE(presented, nullptr);
    const CUserAuthenticationResult result = login(presented.get(), false);
    EXPECT_EQ(result.code, AuthLoginOk);
    EXPECT_EQ(result.session, nullptr);
    EXPECT_EQ(tracker.getSessionCount(L"alice"), 0);
    EXPECT_EQ(stored(L"alice").lastLogin, 0);
}

TEST_F(ClientAuthenticationPublicKeyTest, RefusalsBeforeTheKeyWalk)
{
    const auto mine = makeKey("mine", {"-t", "ed25519"});
    const std::unique_ptr<CSslPKey> presented = presentKey(mine);
    ASSERT_NE(presented, nullptr);

    struct Case {
        const char* label;
        std::function<void(CUserAccount&)> adjust;
        const wchar_t* user;
        bool presentKey;
        std::vector<std::wstring> errors;
    };
    const std::wstring keyFile = wide(mine) + L".pub";
    const std::wstring missingFile = wide(keys.path()) + L"/missing.pub";
    const std::vector<Case> cases = {
        {"no key presented", nullptr, L"alice", false,
         {L"No key was presented for user 'alice' for public key authentication"}},
        {"no user name", nullptr, L"", true, {L"Attempting public key authentication for unknown user"}},
        {"unknown user", nullptr, L"nobody", true, {L"Unable to find user 'nobody' for public key authentication"}},
        {"missing group", [](CUserAccount& u) { u.setGroup(L"no-such-group", false); }, L"alice", true,
         {L"Unable to get group for user 'alice' for public key authentication"}},
        {"disabled", [](CUserAccount& u) { u.isDisabled.value = true; }, L"alice", true,
         {L"User 'alice' failed validation for public key authentication: User 'alice' is disabled"}},
        {"empty key path", [](CUserAccount& u) { u.authenticationSettings.value.ssh.keyPath.clear(); }, L"alice",
         true, {L"The public key path was empty", L"Unable to match presented public key for user 'alice'"}},
        {"empty directory attribute",
         [](CUserAccount& u) { u.authenticationSettings.value.ssh.keySource = SshKeySource::DirectoryAttribute; },
         L"alice", true,
         {L"No public key found for that directory attribute",
          L"Unable to match presented public key for user 'alice'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        addKeyUser(keyFile, c.adjust);
        logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
        const CUserAuthenticationResult result = authentication.authenticatePublicKey(
            c.user, CIPAddress(L"10.0.0.1"), PROTOCOL_SFTP, c.presentKey ? presented.get() : nullptr, true);
        EXPECT_EQ(result.code, AuthLoginFailed);
        EXPECT_EQ(result.session, nullptr);
        EXPECT_EQ(capture.texts(log4cxx::Level::ERROR_INT), c.errors);
    }

    // A key file that is neither an SSH key nor a certificate names both readers' errors.
    addKeyUser(missingFile);
    logtest::LogCapture capture(L"server.user", log4cxx::Level::getAll());
    EXPECT_EQ(login(presented.get()).code, AuthLoginFailed);
    EXPECT_TRUE(capture.anyStartsWith(L"ERROR Unable to load as SSH or SSL public key file '" + missingFile +
                                      L"' for user 'alice' SSH Error : "));
}

TEST_F(ClientAuthenticationPublicKeyTest, CertificateFromADirectoryAttribute)
{
    const std::filesystem::path certificate = keys.path() / "client.pem";
    const std::filesystem::path privateKey = keys.path() / "client.key";
    const auto made = ziptest::runProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                           "ec_paramgen_curve:P-256", "-nodes", "-keyout", privateKey.string(),
                                           "-out", certificate.string(), "-subj", "/CN=alice", "-days", "1"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string pem = readFile(certificate);

    // The directory supplies the certificate instead of SSH key text.
    addKeyUser(L"", [&](CUserAccount& u) {
        u.authenticationSettings.value.ssh.keySource = SshKeySource::DirectoryAttribute;
        u.authenticationSettings.value.ssh.keyAttribute = std::wstring(pem.begin(), pem.end());
    });

    std::wstring error;
    const std::unique_ptr<CX509Cert> loaded = CSSLUtils::loadCert(wide(certificate), L"", error);
    ASSERT_NE(loaded, nullptr) << std::string(error.begin(), error.end());
    const std::unique_ptr<CSslPKey> presented = CSSLUtils::getPublicKey(loaded->get());
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(login(presented.get()).code, AuthLoginOk);

    // Another key is refused.
    const auto other = makeKey("other", {"-t", "ecdsa", "-b", "256"});
    const std::unique_ptr<CSslPKey> otherKey = presentKey(other);
    ASSERT_NE(otherKey, nullptr);
    EXPECT_EQ(login(otherKey.get()).code, AuthLoginFailed);
}

TEST(ClientAuthenticationCompareKeysTest, Texts)
{
    sshkeytest::startCrypto();
    const auto a = sshkeytest::generateKey("ED25519");
    const auto b = sshkeytest::generateKey("ED25519");
    using Pair = std::pair<std::wstring, bool>;
    EXPECT_EQ(CClientAuthentication::compareKeys(nullptr, a.get()),
              Pair(L"The server's copy of the client public key is not valid", false));
    EXPECT_EQ(CClientAuthentication::compareKeys(a.get(), nullptr), Pair(L"The client's public key is not valid", false));
    EXPECT_EQ(CClientAuthentication::compareKeys(a.get(), b.get()),
              Pair(L"The client key does not match the server's copy of the client public key", false));
    EXPECT_EQ(CClientAuthentication::compareKeys(a.get(), a.get()), Pair(L"", true));
}
