#include "Server/CertificateDefaults.h"

#include "shared/Common/Config.h"
#include "shared/File/FileAttributes.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Security/CertSubject.h"
#include "shared/Security/SSLGenCert.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"

#include <openssl/evp.h>

#include <set>

namespace certificatedefaults {

std::wstring joinDomains(const std::wstring& commonName, const std::vector<std::wstring>& dnsNames) {
    std::set<std::wstring> names(dnsNames.begin(), dnsNames.end());
    if (!commonName.empty())
        names.insert(commonName);
    names.erase(std::wstring());
    std::wstring joined;
    for (const auto& name : names) {
        if (!joined.empty())
            joined += L", ";
        joined += name;
    }
    return joined;
}

} // namespace certificatedefaults

namespace {

constexpr wchar_t kTrimmed[] = L" \t\r\n";

std::wstring trimHostName(const std::wstring& name) {
    const auto first = name.find_first_not_of(kTrimmed);
    if (first == std::wstring::npos)
        return {};
    const auto last = name.find_last_not_of(kTrimmed);
    return name.substr(first, last - first + 1);
}

CCertificate describeCertificate(const CCertificateDefaults& defaults, const std::wstring& commonName,
                                 const std::wstring& organization) {
    CCertSubject subject;
    subject.commonName = commonName;
    subject.organization = organization;
    subject.organizationalUnit = certificatedefaults::kOrganizationalUnit;
    subject.country = defaults.countryCode;

    CCertificate description(certificatedefaults::kKeyBits, certificatedefaults::kValidDays, EVP_PKEY_RSA, subject);
    description.certType = SSL_CERT_TYPE_SERVER;
    description.keyUsage = CERT_KU_DIGITAL_SIGNATURE | CERT_KU_NON_REPUDIATION | CERT_KU_KEY_ENCIPHERMENT |
                           CERT_KU_DATA_ENCIPHERMENT | CERT_KU_KEY_AGREEMENT;
    description.extKeyUsage = CERT_EKU_SERVER_AUTH;
    if (!commonName.empty())
        description.subjectAltNames.addDnsName(commonName);
    return description;
}

} // namespace

bool createSelfSignedCertificate(const CCertificateDefaults& defaults, const std::wstring& hostName,
                                 const std::wstring& organization, const std::wstring& targetFile,
                                 const std::wstring& keyPassword, std::wstring& message) {
    if (fileExists(targetFile))
        return true;
    std::wstring commonName = trimHostName(hostName);
    if (commonName.empty())
        CBaseSocket::DiscoverHostname(commonName, ComputerNameDnsHostname);

    const CCertificate description = describeCertificate(defaults, commonName, organization);
    CSSLGenCert generator;
    std::wstring error;
    if (!generator.generateToFiles(targetFile, targetFile, keyPassword, description, nullptr, EVP_sha256(), error)) {
        message = std::wstring(certificatedefaults::kFailedText) + L"\n\n" + error;
        return false;
    }
    message = certificatedefaults::kCreatedText;
    return true;
}

void fillDnsNameDefaultsFromCertificate(const CSslSettings& settings, CConfig& configuration) {
    if (!settings.isSslEnabled())
        return;
    std::wstring error;
    const std::unique_ptr<CSSLKeyPair> keys = CSSLUtils::loadKeysFromSettings(settings, error);
    if (!keys || !keys->certificate || !keys->privateKey)
        return;

    std::wstring dnsName = configuration.getString(certificatedefaults::kDnsNameKey);
    const std::wstring whitelist = configuration.getString(certificatedefaults::kHostWhitelistKey);
    if (!dnsName.empty() && !whitelist.empty())
        return;

    CCertificate certificate;
    certificate.setFromX509(keys->certificate.get());
    const std::wstring& commonName = certificate.subject.commonName;
    if (dnsName.empty() && commonName.rfind(L"*.", 0) != 0 && !commonName.empty()) {
        dnsName = commonName;
        configuration.setString(certificatedefaults::kDnsNameKey, dnsName);
    }
    if (whitelist.empty()) {
        std::wstring domains = certificatedefaults::joinDomains(commonName, certificate.subjectAltNames.dnsNames);
        if (domains.empty())
            domains = dnsName;
        if (!domains.empty())
            configuration.setString(certificatedefaults::kHostWhitelistKey, domains);
    }
}
