// Key texts and fingerprints against the real ssh-keygen: keys it makes are
// read from its OpenSSH lines, RFC 4716 blocks and PEM exports; our blobs
// and fingerprints equal its own; what we export, it imports.

#include "shared/SSH/SshKeySerializer.h"

#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Security/Buffer.h"
#include "tests/shared/Common/LogTestAppender.h"
#include "tests/shared/SSH/SshKeyTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/decoder.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace sshkeytest;
namespace fs = std::filesystem;

namespace {

struct KeygenRow {
    const char* label;
    std::vector<std::string> typeArgs;
    // ssh-keygen converts this key type to PEM/PKCS8.
    bool keygenPem;
};

const KeygenRow kKeygenRows[] = {
    {"rsa2048", {"-t", "rsa", "-b", "2048"}, true},
    {"rsa4096", {"-t", "rsa", "-b", "4096"}, true},
    {"ecdsa256", {"-t", "ecdsa", "-b", "256"}, true},
    {"ecdsa384", {"-t", "ecdsa", "-b", "384"}, true},
    {"ecdsa521", {"-t", "ecdsa", "-b", "521"}, true},
    {"ed25519", {"-t", "ed25519"}, false},
    {"dsa", {"-t", "dsa"}, true},
};

// Keys made by ssh-keygen on first use, once per test process; the
// temporary folder goes with the suite.
class SshKeyFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = std::make_unique<TempDir>(); }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override { startCrypto(); }

    static bool generated(const std::string& label)
    {
        auto found = s_generated.find(label);
        if (found != s_generated.end())
            return found->second;
        bool made = false;
        for (const KeygenRow& row : kKeygenRows) {
            if (label != row.label)
                continue;
            std::vector<std::string> args{"-q", "-N", "", "-C", "user@example comment", "-f", keyPath(row.label)};
            args.insert(args.end(), row.typeArgs.begin(), row.typeArgs.end());
            made = runSshKeygen(args).exitCode == 0 && fs::exists(pubPath(row.label));
        }
        s_generated[label] = made;
        return made;
    }

    static std::string keyPath(const std::string& label) { return (s_dir->path() / label).string(); }
    static std::string pubPath(const std::string& label) { return keyPath(label) + ".pub"; }
    static fs::path scratch(const std::string& name) { return s_dir->path() / name; }

    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::map<std::string, bool> s_generated;
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string blobBase64(X509* certificate)
{
    Bytes blob;
    EXPECT_TRUE(CSshKeySerializer::putSshKeyToBuffer(blob, certificate, L""));
    return base64Encode(std::string(blob.begin(), blob.end()));
}

std::string utf8(const std::wstring& text)
{
    return convert::WideToUtf8(text);
}

CSshKeySerializer::KeyList readText(const std::string& text, std::wstring& error)
{
    std::istringstream in(text);
    return CSshKeySerializer::readPublicKeysFromStream(in, error);
}

// The public key of a PEM text (SubjectPublicKeyInfo or PKCS#1), read by
// the library's decoder.
std::unique_ptr<CX509Cert> pemKey(const std::string& pem)
{
    EVP_PKEY* key = nullptr;
    openssl_unique_ptr<OSSL_DECODER_CTX> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, nullptr, EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pem.data());
    size_t length = pem.size();
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1)
        return {};
    openssl_unique_ptr<EVP_PKEY> owner(key);
    return CSSLUtils::certificateFromPublicKey(key);
}

// "SHA256:<base64 without padding>" of ssh-keygen from our hex form.
std::string sha256AsKeygenPrints(const std::wstring& hexWithColons)
{
    std::string hex;
    for (wchar_t c : hexWithColons)
        if (c != L':')
            hex += static_cast<char>(c);
    const Bytes digest = fromHex(hex);
    std::string encoded = base64Encode(std::string(digest.begin(), digest.end()));
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    return "SHA256:" + encoded;
}

TEST_F(SshKeyFilesTest, KeygenKeysReadFromEveryTextFormWithEqualBlobsAndFingerprints)
{
    for (const KeygenRow& row : kKeygenRows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(generated(row.label));
        const std::vector<std::string> pubWords = words(readAll(pubPath(row.label)));
        ASSERT_GE(pubWords.size(), 2u);

        // The OpenSSH line, from the file.
        std::wstring error;
        const auto keys = CSshKeySerializer::readPublicKeysFromFile(convert::Utf8ToWide(pubPath(row.label)), error);
        ASSERT_EQ(keys.size(), 1u) << utf8(error);
        X509* key = keys[0]->get();
        EXPECT_EQ(blobBase64(key), pubWords[1]);

        // The RFC 4716 block ssh-keygen exports (70-character lines).
        const auto rfc4716 = runSshKeygen({"-e", "-f", pubPath(row.label)});
        ASSERT_EQ(rfc4716.exitCode, 0);
        error.clear();
        const auto fromBlock = readText(rfc4716.output, error);
        ASSERT_EQ(fromBlock.size(), 1u) << utf8(error);
        EXPECT_TRUE(error.empty()) << utf8(error);
        EXPECT_EQ(blobBase64(fromBlock[0]->get()), pubWords[1]);

        // The PEM forms.
        if (row.keygenPem) {
            for (const char* mode : {"PEM", "PKCS8"}) {
                SCOPED_TRACE(mode);
                const auto pem = runSshKeygen({"-e", "-m", mode, "-f", pubPath(row.label)});
                ASSERT_EQ(pem.exitCode, 0);
                auto fromPem = pemKey(pem.output);
                ASSERT_TRUE(fromPem);
                EXPECT_EQ(blobBase64(fromPem->get()), pubWords[1]);
            }
        }

        // Fingerprints.
        std::wstring md5, sha1, sha256;
        ASSERT_TRUE(CSshKeySerializer::getMd5Fingerprint(key, md5));
        ASSERT_TRUE(CSshKeySerializer::getSha1Fingerprint(key, sha1));
        ASSERT_TRUE(CSshKeySerializer::getSha256Fingerprint(key, sha256));
        EXPECT_EQ(md5.size(), 47u);
        EXPECT_EQ(sha1.size(), 59u);
        EXPECT_EQ(sha256.size(), 95u);
        EXPECT_EQ(sha256.find_first_not_of(L"0123456789abcdef:"), std::wstring::npos);
        const auto md5Line = words(runSshKeygen({"-l", "-E", "md5", "-f", pubPath(row.label)}).output);
        const auto sha256Line = words(runSshKeygen({"-l", "-E", "sha256", "-f", pubPath(row.label)}).output);
        ASSERT_GE(md5Line.size(), 2u);
        ASSERT_GE(sha256Line.size(), 2u);
        EXPECT_EQ("MD5:" + utf8(md5), md5Line[1]);
        EXPECT_EQ(sha256AsKeygenPrints(sha256), sha256Line[1]);
    }
}

TEST_F(SshKeyFilesTest, WhatWeExportKeygenImports)
{
    for (const KeygenRow& row : kKeygenRows) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(generated(row.label));
        const std::string expected = words(readAll(pubPath(row.label)))[1];
        std::wstring error;
        const auto keys = CSshKeySerializer::readPublicKeysFromFile(convert::Utf8ToWide(pubPath(row.label)), error);
        ASSERT_EQ(keys.size(), 1u);

        // RFC 4716 file, imported with ssh-keygen -i.
        const fs::path rfcFile = scratch(std::string(row.label) + ".ssh2");
        ASSERT_TRUE(CSshKeySerializer::exportPublicKeyToFile(rfcFile.wstring(), *keys[0], SshKeyFormatRfc4716, error));
        const std::string rfcText = readAll(rfcFile);
        EXPECT_EQ(rfcText.rfind("---- BEGIN SSH2 PUBLIC KEY ----\nComment: \"Created by Tamberly Software\"\n", 0), 0u);
        const auto imported = runSshKeygen({"-i", "-f", rfcFile.string()});
        ASSERT_EQ(imported.exitCode, 0);
        const auto importedWords = words(imported.output);
        ASSERT_GE(importedWords.size(), 2u);
        EXPECT_EQ(importedWords[1], expected);

        // OpenSSH line: ssh-keygen reads it as a public key file.
        const fs::path lineFile = scratch(std::string(row.label) + ".line");
        ASSERT_TRUE(CSshKeySerializer::exportPublicKeyToFile(lineFile.wstring(), *keys[0], SshKeyFormatOpenSsh2, error));
        const std::string lineText = readAll(lineFile);
        const auto lineWords = words(lineText);
        ASSERT_EQ(lineWords.size(), 6u); // type, data and the four words of the comment
        EXPECT_EQ(lineWords[0], words(readAll(pubPath(row.label)))[0]);
        EXPECT_EQ(lineWords[1], expected);
        EXPECT_EQ(lineText.substr(lineText.size() - 29), " Created by Tamberly Software");
        EXPECT_EQ(runSshKeygen({"-l", "-f", lineFile.string()}).exitCode, 0);

        // SubjectPublicKeyInfo PEM, imported with ssh-keygen -i -m PKCS8.
        if (row.keygenPem) {
            Bytes pem;
            ASSERT_TRUE(CSshKeySerializer::exportPublicKey(keys[0]->get(), SshKeyFormatSubjPubKeyInfo, pem));
            const fs::path pemFile = scratch(std::string(row.label) + ".pem");
            ziptest::writeFile(pemFile, std::string(pem.begin(), pem.end()));
            const auto fromPem = runSshKeygen({"-i", "-m", "PKCS8", "-f", pemFile.string()});
            ASSERT_EQ(fromPem.exitCode, 0);
            ASSERT_GE(words(fromPem.output).size(), 2u);
            EXPECT_EQ(words(fromPem.output)[1], expected);
            // Byte for byte what ssh-keygen itself exports.
            EXPECT_EQ(std::string(pem.begin(), pem.end()),
                      runSshKeygen({"-e", "-m", "PKCS8", "-f", pubPath(row.label)}).output);
        }
    }
}

TEST_F(SshKeyFilesTest, Ed25519PemMatchesPython)
{
    ASSERT_TRUE(generated("ed25519"));
    const std::string line = readAll(pubPath("ed25519"));
    std::wstring error;
    const auto keys = readText(line, error);
    ASSERT_EQ(keys.size(), 1u);
    Bytes pem;
    ASSERT_TRUE(CSshKeySerializer::exportPublicKey(keys[0]->get(), SshKeyFormatSubjPubKeyInfo, pem));
    const auto python = runPython(R"(
import sys
from cryptography.hazmat.primitives import serialization
key = serialization.load_ssh_public_key(sys.argv[1].encode())
sys.stdout.write(key.public_bytes(serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo).decode())
)",
                                  {line});
    ASSERT_EQ(python.exitCode, 0);
    EXPECT_EQ(std::string(pem.begin(), pem.end()), python.output);
}

TEST_F(SshKeyFilesTest, WrittenShapesOfKeyFilesAndLines)
{
    auto rsa = generateRsaKey(2048);
    auto rsaHolder = CSSLUtils::certificateFromPublicKey(rsa.get());
    std::ostringstream file;
    ASSERT_TRUE(CSshKeySerializer::writePublicKeyFile(rsaHolder->get(), file));
    std::vector<std::string> lines;
    {
        std::istringstream in(file.str());
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "---- BEGIN SSH2 PUBLIC KEY ----");
    EXPECT_EQ(lines[1], "Comment: \"Created by Tamberly Software\"");
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ(lines[i].size(), 68u);
    EXPECT_EQ(lines[7].size(), 32u);
    EXPECT_EQ(lines[8], "---- END SSH2 PUBLIC KEY ----");

    auto ed = generateKey("ED25519");
    auto edHolder = CSSLUtils::certificateFromPublicKey(ed.get());
    std::ostringstream line;
    ASSERT_TRUE(CSshKeySerializer::writeOpenSshPublicKey(edHolder->get(), line));
    const auto parts = words(line.str());
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0], "ssh-ed25519");
    EXPECT_EQ(parts[1].size(), 68u);
    EXPECT_EQ(parts[1].find('='), std::string::npos);
    EXPECT_EQ(line.str().back(), 'e'); // no line break

    // A real certificate exports as its PEM block; a bare key holder, which
    // has no signature, cannot.
    Bytes certificatePem;
    const auto certificate = selfSigned(ed.get());
    EXPECT_TRUE(CSshKeySerializer::exportPublicKey(certificate.get(), SshKeyFormatOpenSsl, certificatePem));
    EXPECT_EQ(std::string(certificatePem.begin(), certificatePem.end()).rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    Bytes nothing;
    EXPECT_FALSE(CSshKeySerializer::exportPublicKey(edHolder->get(), SshKeyFormatPkcs12, nothing));
    EXPECT_FALSE(CSshKeySerializer::exportPublicKey(edHolder->get(), static_cast<SshKeyFormat>(99), nothing));
    EXPECT_TRUE(nothing.empty());

    const std::pair<std::uint32_t, const wchar_t*> names[] = {
        {1, L"OpenSSL"}, {2, L"PCKS12"},   {3, L"PKCS7"},          {4, L"RFC4716"},
        {5, L"OpenSSH1"}, {6, L"OpenSSH2"}, {7, L"SubjPubKeyInfo"}, {0, L"unknown"},
    };
    for (const auto& [value, name] : names)
        EXPECT_EQ(CSshKeySerializer::getKeyFormatName(static_cast<SshKeyFormat>(value)), name);
}

TEST_F(SshKeyFilesTest, ExportToFileFailures)
{
    auto ed = generateKey("ED25519");
    auto holder = CSSLUtils::certificateFromPublicKey(ed.get());
    std::wstring error;
    const fs::path pemFile = scratch("format7.out");
    EXPECT_FALSE(CSshKeySerializer::exportPublicKeyToFile(pemFile.wstring(), *holder, SshKeyFormatSubjPubKeyInfo, error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(fs::exists(pemFile));
    EXPECT_EQ(fs::file_size(pemFile), 0u);

    const std::wstring missing = (s_dir->path() / "no-such-dir" / "key.pub").wstring();
    EXPECT_FALSE(CSshKeySerializer::exportPublicKeyToFile(missing, *holder, SshKeyFormatRfc4716, error));
    EXPECT_EQ(error, L"Unable to open file: '" + missing + L"'");

    error.clear();
    EXPECT_TRUE(CSshKeySerializer::readPublicKeysFromFile(missing, error).empty());
    EXPECT_EQ(error, L"Unable to open file: '" + missing + L"'");
}

// The OpenSSH line of a fresh Ed25519 key and the Base64 of its blob.
struct EdLine {
    std::string line;
    std::string blob;
};

EdLine edLine()
{
    auto key = generateKey("ED25519");
    auto holder = CSSLUtils::certificateFromPublicKey(key.get());
    std::ostringstream out;
    EXPECT_TRUE(CSshKeySerializer::writeOpenSshPublicKey(holder->get(), out));
    Bytes blob;
    CSshKeySerializer::putSshKeyToBuffer(blob, holder->get(), L"");
    return {out.str(), std::string(blob.begin(), blob.end())};
}

std::string ssh2Block(const std::string& blobBytes, const std::string& headers = "Comment: \"x\"\n")
{
    const std::string encoded = base64Encode(blobBytes);
    std::string text = "---- BEGIN SSH2 PUBLIC KEY ----\n" + headers;
    for (std::size_t at = 0; at < encoded.size(); at += 64)
        text += encoded.substr(at, 64) + "\n";
    return text + "---- END SSH2 PUBLIC KEY ----\n";
}

TEST_F(SshKeyFilesTest, MalformedKeyTextsAreRefusedWithAClearReason)
{
    const EdLine good = edLine();
    const std::string truncated = good.blob.substr(0, good.blob.size() - 4);
    std::string wrongPrefix = good.blob;
    wrongPrefix[3] = 12; // the type name claims 12 bytes
    std::string wrongKeyLength = good.blob;
    wrongKeyLength[4 + 11 + 3] = 31; // the key claims 31 bytes
    Bytes foreign;
    CBuffer::putString(foreign, "ssh-foo");
    CBuffer::putStringBuffer(foreign, Bytes(32, 1));
    const std::string foreignBlob(foreign.begin(), foreign.end());

    const std::string unreadable = "Unable to retrieve SSH key from encoded data";
    struct Row {
        const char* label;
        std::string text;
        std::string reason; // part of the error text
    };
    const Row rows[] = {
        {"truncated blob", "ssh-ed25519 " + base64Encode(truncated) + " c", unreadable},
        {"wrong length prefix", "ssh-ed25519 " + base64Encode(wrongPrefix) + " c", unreadable},
        {"wrong key length", "ssh-ed25519 " + base64Encode(wrongKeyLength), unreadable},
        {"bad base64", "ssh-ed25519 AAAAC3Nz$$$$ c", unreadable},
        {"unknown type name in the blob", "ssh-foo " + base64Encode(foreignBlob), unreadable},
        {"line type differs from the blob", "ssh-rsa " + base64Encode(good.blob) + " c",
         "Key type 'ssh-rsa' does not match the key data"},
        {"empty text", "", "Never found begin line"},
        {"one word", "AAAAC3NzaC1lZDI1NTE5",
         "SSH format error: Never found begin line\nOpenSSH format error: No space found between key type and key data"},
        {"SSH2 block with a truncated blob", ssh2Block(truncated), unreadable},
        {"SSH2 block with bad base64", "---- BEGIN SSH2 PUBLIC KEY ----\nAAAA!!!!\n---- END SSH2 PUBLIC KEY ----\n",
         unreadable},
        {"SSH2 block without its end", ssh2Block(good.blob).substr(0, 60), "Never found end line"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::wstring error;
        EXPECT_TRUE(readText(row.text, error).empty());
        EXPECT_NE(utf8(error).find(row.reason), std::string::npos) << utf8(error);
    }

    // A bad line among good ones costs only itself.
    const EdLine second = edLine();
    std::wstring error;
    const auto keys = readText(good.line + "\nssh-ed25519 " + base64Encode(truncated) + " broken\n" + second.line, error);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(blobBase64(keys[0]->get()), base64Encode(good.blob));
    EXPECT_EQ(blobBase64(keys[1]->get()), base64Encode(second.blob));
    // Through the stream reader the caller sees the SSH2 reader's reason.
    EXPECT_EQ(error, L"Line too long");
    std::istringstream direct(good.line + "\nssh-ed25519 " + base64Encode(truncated) + " broken\n" + second.line);
    error.clear();
    EXPECT_EQ(CSshKeySerializer::readOpenSshPublicKeys(direct, error).size(), 2u);
    EXPECT_EQ(utf8(error), unreadable);
}

TEST_F(SshKeyFilesTest, Ssh2ReaderLayouts)
{
    const EdLine first = edLine();
    const EdLine second = edLine();

    // CR LF line ends, a header continued with a backslash, a body of
    // several lines.
    std::string crlf = ssh2Block(first.blob, "Comment: \"a comment that \\\ngoes on\"\nx-Other: y\n");
    std::string withCr;
    for (char c : crlf)
        withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::wstring error;
    auto keys = readText(withCr, error);
    ASSERT_EQ(keys.size(), 1u) << utf8(error);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(blobBase64(keys[0]->get()), base64Encode(first.blob));

    // Two blocks: two keys in order; a third without its end is dropped.
    error.clear();
    keys = readText(ssh2Block(first.blob) + ssh2Block(second.blob) + "---- BEGIN SSH2 PUBLIC KEY ----\nAAAA\n", error);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(error.empty()) << utf8(error);
    EXPECT_EQ(blobBase64(keys[1]->get()), base64Encode(second.blob));

    // A refused block does not stop the next one.
    error.clear();
    keys = readText(ssh2Block(first.blob.substr(0, 20)) + ssh2Block(second.blob), error);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(blobBase64(keys[0]->get()), base64Encode(second.blob));

    // A line of 73 characters ends the SSH2 read.
    std::istringstream tooLong("---- BEGIN SSH2 PUBLIC KEY ----\n" + std::string(73, 'A') + "\n");
    error.clear();
    EXPECT_TRUE(CSshKeySerializer::readSsh2PublicKeys(tooLong, error).empty());
    EXPECT_EQ(error, L"Line too long");
}

TEST_F(SshKeyFilesTest, OpenSshReaderLayouts)
{
    const EdLine first = edLine();
    const EdLine second = edLine();
    const std::string firstData = base64Encode(first.blob);
    const std::string secondData = base64Encode(second.blob);

    const std::string texts[] = {
        // Comment on the first line, none on the second.
        "ssh-ed25519 " + firstData + " first key\nssh-ed25519 " + secondData,
        // Leading blank lines and trailing white space.
        "\n\n  ssh-ed25519 " + firstData + "\nssh-ed25519 " + secondData + " \t\r\n\n",
        // CR LF line ends.
        "ssh-ed25519 " + firstData + " c\r\nssh-ed25519 " + secondData + "\r\n",
    };
    for (const std::string& text : texts) {
        std::wstring error;
        const auto keys = readText(text, error);
        ASSERT_EQ(keys.size(), 2u) << utf8(error);
        EXPECT_EQ(blobBase64(keys[0]->get()), firstData);
        EXPECT_EQ(blobBase64(keys[1]->get()), secondData);
    }
}

} // namespace
