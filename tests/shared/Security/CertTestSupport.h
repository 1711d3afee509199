#pragma once
// Helpers of the certificate tests: running the openssl command and reading
// its output, reading PEM objects from files, and small certificates built
// in memory with chosen fields.

#include "shared/Security/openssl_unique_ptr.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace certtest {

struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line; its standard error is merged into the output.
inline CommandResult run(const std::string& command)
{
    CommandResult result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("(" + command + ") 2>&1").c_str(), "r"), ::pclose);
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe.release());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The text after "key=" on the first line of the output that starts with it.
inline std::string valueOf(const std::string& output, const std::string& key)
{
    const std::string prefix = key + "=";
    std::size_t pos = 0;
    while (pos < output.size()) {
        const std::size_t end = output.find('\n', pos);
        const std::string line = output.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return {};
}

template <class T, class Reader>
openssl_unique_ptr<T> readPem(const std::filesystem::path& path, Reader reader)
{
    const openssl_unique_ptr<BIO> in(BIO_new_file(path.c_str(), "rb"));
    if (!in)
        return {};
    return openssl_unique_ptr<T>(reader(in.get(), nullptr, nullptr, nullptr));
}

inline openssl_unique_ptr<X509> readCertificate(const std::filesystem::path& path)
{
    return readPem<X509>(path, PEM_read_bio_X509);
}

inline openssl_unique_ptr<X509_REQ> readRequest(const std::filesystem::path& path)
{
    return readPem<X509_REQ>(path, PEM_read_bio_X509_REQ);
}

inline bool writeCertificate(const std::filesystem::path& path, X509* certificate)
{
    const openssl_unique_ptr<BIO> out(BIO_new_file(path.c_str(), "wb"));
    return out && PEM_write_bio_X509(out.get(), certificate) == 1;
}

inline openssl_unique_ptr<EVP_PKEY> newEcKey()
{
    return openssl_unique_ptr<EVP_PKEY>(EVP_EC_gen("P-256"));
}

// A self-signed certificate with the subject CN and the two validity times
// as given (GeneralizedTime or UTCTime text, as ASN1_TIME_set_string reads
// it); signed with a fresh P-256 key.
inline openssl_unique_ptr<X509> certificateWithTimes(const char* notBefore, const char* notAfter)
{
    openssl_unique_ptr<EVP_PKEY> key = newEcKey();
    openssl_unique_ptr<X509> cert(X509_new());
    if (!key || !cert)
        return {};
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 5);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("times"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    openssl_unique_ptr<ASN1_TIME> start(ASN1_TIME_new());
    openssl_unique_ptr<ASN1_TIME> end(ASN1_TIME_new());
    if (ASN1_TIME_set_string(start.get(), notBefore) != 1 || ASN1_TIME_set_string(end.get(), notAfter) != 1)
        return {};
    X509_set1_notBefore(cert.get(), start.get());
    X509_set1_notAfter(cert.get(), end.get());
    X509_set_pubkey(cert.get(), key.get());
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return {};
    return cert;
}

// Seconds since 1970 of a UTC civil time.
inline std::int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(::timegm(&tm));
}

} // namespace certtest
