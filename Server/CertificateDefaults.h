#pragma once
// A working TLS identity for a fresh installation, and the server's public
// name settings taken from its certificate.
//
// createSelfSignedCertificate makes an RSA key and a self-signed server
// certificate and writes both into one file (the key readable by the owner
// only). fillDnsNameDefaultsFromCertificate fills general.dns.name and
// general.http.client.headers.whitelist from a usable certificate, each only
// when it is empty.

#include <string>
#include <vector>

class CConfig;
class CSslSettings;

struct CCertificateDefaults {
    static constexpr wchar_t kDefaultCountry[] = L"US";

    CCertificateDefaults(std::wstring applicationFolder, std::wstring dataFolder)
        : applicationFolder(std::move(applicationFolder)), dataFolder(std::move(dataFolder)) {}

    std::wstring applicationFolder; // holds "data/text/"
    std::wstring dataFolder;        // settings and certificates
    std::wstring countryCode = kDefaultCountry;
};

namespace certificatedefaults {

inline constexpr wchar_t kOrganization[] = L"Quillmar FTP Server";
inline constexpr wchar_t kOrganizationalUnit[] = L"Self-signed Certificate";
inline constexpr int kKeyBits = 2048;
inline constexpr int kValidDays = 1095;
inline constexpr wchar_t kCreatedText[] = L"Self-signed certificate created";
inline constexpr wchar_t kFailedText[] = L"There was an error while attempting to create the self-signed certificate:";

inline constexpr wchar_t kDnsNameKey[] = L"general.dns.name";
inline constexpr wchar_t kHostWhitelistKey[] = L"general.http.client.headers.whitelist";

// The certificate's names as the whitelist takes them: its DNS alternative
// names and its common name, each once, in ascending order, joined by ", ".
std::wstring joinDomains(const std::wstring& commonName, const std::vector<std::wstring>& dnsNames);

} // namespace certificatedefaults

// True at once when the target file exists (message unchanged). Otherwise
// creates the key and certificate for the host name (blanks, tabs and line
// ends trimmed; this machine's name when empty) and sets the message.
bool createSelfSignedCertificate(const CCertificateDefaults& defaults, const std::wstring& hostName,
                                 const std::wstring& organization, const std::wstring& targetFile,
                                 const std::wstring& keyPassword, std::wstring& message);

// Leaves the configuration untouched unless TLS is on and the configured
// certificate and key load.
void fillDnsNameDefaultsFromCertificate(const CSslSettings& settings, CConfig& configuration);
