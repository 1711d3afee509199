// The text side of CSshKeySerializer: public keys read from and written as
// RFC 4716 SSH2 key files and OpenSSH key lines, exports of a key or
// certificate, and key fingerprints.

#include "shared/SSH/SshKeySerializer.h"

#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/HashEvp.h"
#include "shared/SSH/Key.h"
#include "shared/Security/Buffer.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SecurityUtil.h"

#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using Bytes = CSshKeySerializer::Bytes;
using KeyList = CSshKeySerializer::KeyList;

constexpr const char* kSsh2BeginLine = "---- BEGIN SSH2 PUBLIC KEY ----";
constexpr const char* kSsh2EndLine = "---- END SSH2 PUBLIC KEY ----";
// RFC 4716: no line of the file is longer than 72 characters.
constexpr std::size_t kSsh2MaxLineLength = 72;
// Body lines written are 68 characters of Base64.
constexpr std::size_t kSsh2BodyLineLength = 68;

constexpr const wchar_t* kKeyDataUnreadable = L"Unable to retrieve SSH key from encoded data";

// Reads one line ended by LF, CR, CR LF or the end of the input; false when
// the input is exhausted.
bool readLine(std::istream& in, std::string& line)
{
    line.clear();
    int c = in.get();
    if (c == std::char_traits<char>::eof())
        return false;
    for (; c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '\n')
            break;
        if (c == '\r') {
            if (in.peek() == '\n')
                in.get();
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    return true;
}

// The key held in a blob, wrapped in a certificate holder; empty when the
// blob gives no key (the blob reader logged why).
std::unique_ptr<CSslPKey> keyFromBase64(const std::string& text, std::string* typeName)
{
    const std::optional<std::string> blob = base64Decode(text);
    if (!blob)
        return {};
    if (typeName != nullptr) {
        const Bytes bytes(blob->begin(), blob->end());
        if (CBuffer::getString(bytes, 0, *typeName, false) == CBuffer::kFailed)
            return {};
    }
    return CSshKeySerializer::getSshKeyFromString(std::string(), *blob);
}

std::string trimmed(const std::string& text, const char* blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool blobOf(X509* certificate, Bytes& blob)
{
    return CSshKeySerializer::putSshKeyToBuffer(blob, certificate, std::wstring());
}

std::string base64Of(const Bytes& blob)
{
    return base64Encode(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
}

// The SSH key type name written in front of an OpenSSH key line.
std::string keyLineTypeName(X509* certificate)
{
    const auto key = CSSLUtils::getPublicKey(certificate);
    const char* name = key ? CKey::getHostKeyTypeFromKey(key->get()) : nullptr;
    return name != nullptr ? name : "";
}

bool appendBio(BIO* bio, Bytes& out)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || data == nullptr)
        return false;
    out.insert(out.end(), data, data + length);
    return true;
}

std::wstring colonSeparated(const std::wstring& hex)
{
    std::wstring out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i != 0)
            out += L':';
        out += hex.substr(i, 2);
    }
    return out;
}

template <std::size_t N>
bool fingerprint(X509* certificate, std::wstring& output,
                 bool (*digest)(const std::string_view&, std::array<unsigned char, N>&))
{
    Bytes blob;
    if (!blobOf(certificate, blob))
        return false;
    std::array<unsigned char, N> hash{};
    if (!digest(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()), hash))
        return false;
    output = colonSeparated(CSecurityUtil::bytesToHex(hash.data(), hash.size(), false));
    return true;
}

bool md5Digest(const std::string_view& data, CSecurityUtil::MD5Digest& out)
{
    return CSecurityUtil::hashMD5(data, out, 1);
}

bool sha1Digest(const std::string_view& data, CSecurityUtil::SHA1Digest& out)
{
    return hashEVP(data, EVP_sha1(), out.data(), out.size(), 1);
}

bool sha256Digest(const std::string_view& data, CSecurityUtil::SHA256Digest& out)
{
    return hashEVP(data, EVP_sha256(), out.data(), out.size(), 1);
}

} // namespace

CSshKeySerializer::KeyList CSshKeySerializer::readPublicKeysFromFile(const std::wstring& path, std::wstring& error)
{
    std::ifstream in(std::filesystem::path(path), std::ios::in);
    if (!in.is_open()) {
        error = L"Unable to open file: '" + path + L"'";
        return {};
    }
    return readPublicKeysFromStream(in, error);
}

CSshKeySerializer::KeyList CSshKeySerializer::readPublicKeysFromStream(std::istream& in, std::wstring& error)
{
    KeyList keys = readSsh2PublicKeys(in, error);
    if (!keys.empty())
        return keys;
    in.clear();
    in.seekg(0);
    std::wstring openSshError;
    keys = readOpenSshPublicKeys(in, openSshError);
    if (!keys.empty())
        return keys;
    error = L"SSH format error: " + error + L"\nOpenSSH format error: " + openSshError;
    return {};
}

CSshKeySerializer::KeyList CSshKeySerializer::readSsh2PublicKeys(std::istream& in, std::wstring& error)
{
    enum class State { BeforeBegin, Headers, HeaderContinuation, Body };
    State state = State::BeforeBegin;
    std::string body;
    KeyList keys;
    bool blockRefused = false;

    for (std::string line; readLine(in, line);) {
        if (line.size() > kSsh2MaxLineLength) {
            error = L"Line too long";
            return keys;
        }
        if (line.empty())
            continue;
        switch (state) {
        case State::BeforeBegin:
            if (line == kSsh2BeginLine)
                state = State::Headers;
            break;
        case State::Headers:
            if (line.find(':') != std::string::npos) {
                if (line.back() == '\\')
                    state = State::HeaderContinuation;
            } else {
                body += line;
                state = State::Body;
            }
            break;
        case State::HeaderContinuation:
            if (line.back() != '\\')
                state = State::Headers;
            break;
        case State::Body:
            if (line != kSsh2EndLine) {
                body += line;
                break;
            }
            if (auto key = keyFromBase64(body, nullptr)) {
                std::shared_ptr<CX509Cert> holder = CSSLUtils::certificateFromPublicKey(key->get());
                if (!holder) {
                    error = L"No valid public key found";
                    return keys;
                }
                keys.push_back(std::move(holder));
            } else {
                // A block whose key does not read is refused as a whole;
                // reading goes on with the next block.
                error = kKeyDataUnreadable;
                blockRefused = true;
            }
            body.clear();
            state = State::BeforeBegin;
            break;
        }
    }

    if (keys.empty() && !blockRefused)
        error = state == State::BeforeBegin ? L"Never found begin line" : L"Never found end line";
    return keys;
}

CSshKeySerializer::KeyList CSshKeySerializer::readOpenSshPublicKeys(std::istream& in, std::wstring& error)
{
    const std::string text =
        trimmed(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), " \t\r\n");
    KeyList keys;
    std::size_t position = 0;
    for (;;) {
        const std::size_t space = position < text.size() ? text.find(' ', position) : std::string::npos;
        if (space == std::string::npos) {
            if (keys.empty() && error.empty())
                error = L"No space found between key type and key data";
            break;
        }
        // The key type is the word before the space on its own line.
        const std::size_t lineBreak = text.rfind('\n', space);
        const std::size_t typeStart =
            lineBreak != std::string::npos && lineBreak >= position ? lineBreak + 1 : position;
        const std::string typeWord = text.substr(typeStart, space - typeStart);

        const std::size_t dataStart = space + 1;
        std::size_t dataEnd = text.find_first_of(" \n", dataStart);
        bool last = false;
        std::size_t next = 0;
        if (dataEnd == std::string::npos) {
            dataEnd = text.size();
            last = true;
        } else if (text[dataEnd] == ' ') {
            // The rest of the line is the comment, which is dropped.
            const std::size_t commentEnd = text.find('\n', dataEnd);
            last = commentEnd == std::string::npos;
            next = last ? 0 : commentEnd + 1;
        } else {
            next = dataEnd;
        }

        std::string blobType;
        auto key = keyFromBase64(text.substr(dataStart, dataEnd - dataStart), &blobType);
        if (!key) {
            error = kKeyDataUnreadable;
        } else if (trimmed(typeWord, " \t\r") != blobType) {
            // A line whose type does not match its key data is malformed.
            error = L"Key type '" + convert::Utf8ToWide(typeWord) + L"' does not match the key data";
        } else if (std::shared_ptr<CX509Cert> holder = CSSLUtils::certificateFromPublicKey(key->get())) {
            keys.push_back(std::move(holder));
        } else {
            error = L"Unable to retrieve public key from key structure";
        }
        if (last)
            break;
        position = next;
    }
    return keys;
}

bool CSshKeySerializer::writePublicKeyFile(X509* certificate, std::ostream& out)
{
    Bytes blob;
    if (!blobOf(certificate, blob))
        return false;
    const std::string encoded = base64Of(blob);
    out << kSsh2BeginLine << '\n';
    out << "Comment: \"" << kKeyComment << "\"\n";
    for (std::size_t at = 0; at < encoded.size(); at += kSsh2BodyLineLength)
        out << encoded.substr(at, kSsh2BodyLineLength) << '\n';
    out << kSsh2EndLine << '\n';
    return static_cast<bool>(out);
}

bool CSshKeySerializer::writeOpenSshPublicKey(X509* certificate, std::ostream& out)
{
    const std::string typeName = keyLineTypeName(certificate);
    Bytes blob;
    if (!blobOf(certificate, blob))
        return false;
    out << typeName << ' ' << base64Of(blob) << ' ' << kKeyComment;
    return static_cast<bool>(out);
}

bool CSshKeySerializer::writeCertificatePem(X509* certificate, Bytes& out)
{
    if (certificate == nullptr)
        return false;
    openssl_unique_ptr<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return false;
    return appendBio(bio.get(), out);
}

bool CSshKeySerializer::writePublicKeyPem(X509* certificate, Bytes& out)
{
    openssl_unique_ptr<EVP_PKEY> key(certificate != nullptr ? X509_get_pubkey(certificate) : nullptr);
    if (!key)
        return false;
    openssl_unique_ptr<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return false;
    return appendBio(bio.get(), out);
}

bool CSshKeySerializer::exportPublicKey(X509* certificate, SshKeyFormat format, Bytes& out)
{
    std::ostringstream text;
    bool written = false;
    switch (format) {
    case SshKeyFormatOpenSsl:
        return writeCertificatePem(certificate, out);
    case SshKeyFormatSubjPubKeyInfo:
        return writePublicKeyPem(certificate, out);
    case SshKeyFormatRfc4716:
        written = writePublicKeyFile(certificate, text);
        break;
    case SshKeyFormatOpenSsh1:
    case SshKeyFormatOpenSsh2:
        written = writeOpenSshPublicKey(certificate, text);
        break;
    default:
        return false;
    }
    if (written) {
        const std::string produced = text.str();
        out.insert(out.end(), produced.begin(), produced.end());
    }
    return written;
}

bool CSshKeySerializer::exportPublicKeyToFile(const std::wstring& path, const CX509Cert& certificate,
                                              SshKeyFormat format, std::wstring& error)
{
    std::ofstream out(std::filesystem::path(path), std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        error = L"Unable to open file: '" + path + L"'";
        return false;
    }
    bool written = false;
    if (format == SshKeyFormatRfc4716)
        written = writePublicKeyFile(certificate.get(), out);
    else if (format == SshKeyFormatOpenSsh1 || format == SshKeyFormatOpenSsh2)
        written = writeOpenSshPublicKey(certificate.get(), out);
    out.close();
    return written && !out.fail();
}

std::wstring CSshKeySerializer::getKeyFormatName(SshKeyFormat format)
{
    switch (format) {
    case SshKeyFormatOpenSsl:
        return L"OpenSSL";
    case SshKeyFormatPkcs12:
        return L"PCKS12";
    case SshKeyFormatPkcs7:
        return L"PKCS7";
    case SshKeyFormatRfc4716:
        return L"RFC4716";
    case SshKeyFormatOpenSsh1:
        return L"OpenSSH1";
    case SshKeyFormatOpenSsh2:
        return L"OpenSSH2";
    case SshKeyFormatSubjPubKeyInfo:
        return L"SubjPubKeyInfo";
    default:
        return L"unknown";
    }
}

bool CSshKeySerializer::getMd5Fingerprint(X509* certificate, std::wstring& output)
{
    return fingerprint<16>(certificate, output, md5Digest);
}

bool CSshKeySerializer::getSha1Fingerprint(X509* certificate, std::wstring& output)
{
    return fingerprint<20>(certificate, output, sha1Digest);
}

bool CSshKeySerializer::getSha256Fingerprint(X509* certificate, std::wstring& output)
{
    return fingerprint<32>(certificate, output, sha256Digest);
}
