#pragma once
// Support for the certificate and key file tests: a fresh temporary folder,
// the openssl command as the peer that makes and checks files, and a set of
// certificates and keys in every form the loaders read.

#include "shared/Common/CharConvert.h"
#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace keyfiles {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/keyfiles-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = name.data();
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    std::wstring wfile(const std::string& name) const { return convert::Utf8ToWide(file(name)); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs a command line through the shell in folder, stdin from /dev/null.
inline CommandResult run(const std::string& folder, const std::string& command)
{
    CommandResult result;
    const std::string line = "cd '" + folder + "' && " + command + " </dev/null 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe.release());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline unsigned permissions(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0xFFFF;
    }
    return info.st_mode & 07777;
}

inline std::size_t countOf(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
        ++count;
    }
    return count;
}

// "SHA1 Fingerprint=AB:CD:..." of the openssl command as 40 hex digits.
inline std::wstring fingerprintOf(const std::string& folder, const std::string& certFile,
                                  const std::string& inform = "PEM")
{
    const CommandResult result =
        run(folder, "openssl x509 -inform " + inform + " -in " + certFile + " -noout -fingerprint -sha1");
    const auto equals = result.output.find('=');
    if (result.status != 0 || equals == std::string::npos) {
        return L"openssl failed: " + convert::Utf8ToWide(result.output);
    }
    std::wstring hex;
    for (char c : result.output.substr(equals + 1)) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return hex;
}

// Starts the crypto library once per process (the folder stands in for the
// executable's folder, without a FIPS module).
inline void startCrypto()
{
    static TempDir folder;
    static const bool started = CSSLUtils::initializeCrypto(convert::Utf8ToWide(folder.path().string()));
    ASSERT_TRUE(started);
}

// A self-signed RSA certificate with its key in every form, an EC one, a
// second certificate standing in for a chain, and PKCS#12 / PKCS#7 forms.
// Password of the protected files: "secret".
class Pki {
public:
    static constexpr const char* kPassword = "secret";

    Pki()
    {
        const char* const steps[] = {
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30 "
            "-subj '/C=US/O=Quillmar Test/CN=rsa.example.test' -addext subjectKeyIdentifier=hash "
            "-addext keyUsage=digitalSignature,keyEncipherment "
            "-addext crlDistributionPoints=URI:http://crl.example.test/a.crl",
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec_key.pem "
            "-out ec_cert.pem -days 30 -subj '/CN=ec.example.test'",
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca_key.pem "
            "-out ca.pem -days 30 -subj '/CN=Chain CA'",
            "openssl pkey -in key.pem -aes256 -passout pass:secret -out key_enc.pem",
            "openssl rsa -in key.pem -traditional -out key_traditional.pem",
            "cat cert.pem key.pem > both.pem",
            "openssl x509 -in cert.pem -outform DER -out cert.der",
            "cp cert.der cert.cer",
            "cp cert.pem cert_text.cer",
            "openssl pkcs12 -export -in cert.pem -inkey key.pem -certfile ca.pem -passout pass:secret "
            "-out bundle.pfx",
            "cp bundle.pfx bundle.der",
            "openssl pkcs12 -export -legacy -in cert.pem -inkey key.pem -certfile ca.pem -passout pass:secret "
            "-out legacy.p12",
            "openssl crl2pkcs7 -nocrl -certfile cert.pem -out cert.p7b",
            "openssl crl2pkcs7 -nocrl -certfile cert.pem -outform DER -out cert.p7c",
        };
        for (const char* step : steps) {
            const CommandResult result = run(dir.path().string(), step);
            if (result.status != 0) {
                ADD_FAILURE() << step << ": " << result.output;
                return;
            }
        }
        ready = true;
    }

    std::string file(const std::string& name) const { return dir.file(name); }
    std::wstring wfile(const std::string& name) const { return dir.wfile(name); }
    std::string folder() const { return dir.path().string(); }
    CommandResult openssl(const std::string& arguments) const { return run(folder(), "openssl " + arguments); }

    TempDir dir;
    bool ready = false;
};

} // namespace keyfiles
