#include "shared/Security/CertSubject.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/OpenSSLErrorText.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// ---- Subject fields ----

struct SubjectAttribute {
    int nid;
    std::wstring CCertSubject::*field;
};

// Attributes read from a name, in this order (the last entry of a repeated
// attribute wins).
constexpr std::array<SubjectAttribute, 11> kReadOrder{{
    {NID_commonName, &CCertSubject::commonName},
    {NID_givenName, &CCertSubject::givenName},
    {NID_surname, &CCertSubject::surname},
    {NID_stateOrProvinceName, &CCertSubject::state},
    {NID_localityName, &CCertSubject::locality},
    {NID_organizationName, &CCertSubject::organization},
    {NID_organizationalUnitName, &CCertSubject::organizationalUnit},
    {NID_countryName, &CCertSubject::country},
    {NID_streetAddress, &CCertSubject::street},
    {NID_telephoneNumber, &CCertSubject::telephone},
    {NID_pkcs9_emailAddress, &CCertSubject::email},
}};

struct SubjectEntry {
    const char* entryName;
    std::wstring CCertSubject::*field;
    const wchar_t* failure;
};

// Entries appended when a name is built, in this order.
constexpr std::array<SubjectEntry, 11> kWriteOrder{{
    {"CN", &CCertSubject::commonName, L"Unable to add subject common name"},
    {"O", &CCertSubject::organization, L"Unable to add subject organization"},
    {"OU", &CCertSubject::organizationalUnit, L"Unable to add subject org unit"},
    {"ST", &CCertSubject::state, L"Unable to add subject state"},
    {"L", &CCertSubject::locality, L"Unable to add subject locality"},
    {"GN", &CCertSubject::givenName, L"Unable to add subject given name"},
    {"SN", &CCertSubject::surname, L"Unable to add subject surname"},
    {"street", &CCertSubject::street, L"Unable to add subject street"},
    {"telephoneNumber", &CCertSubject::telephone, L"Unable to add subject telephone"},
    {"C", &CCertSubject::country, L"Unable to add subject country"},
    {"emailAddress", &CCertSubject::email, L"Unable to add subject email"},
}};

// The UTF-8 text of an ASN.1 string of any type.
std::optional<std::string> asn1ToUtf8(const ASN1_STRING* value)
{
    unsigned char* raw = nullptr;
    const int length = ASN1_STRING_to_UTF8(&raw, value);
    if (length < 0)
        return std::nullopt;
    const openssl_unique_ptr<unsigned char> owned(raw);
    return std::string(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
}

std::string ia5ToString(const ASN1_IA5STRING* value)
{
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

// ---- Alternative names ----

// An IP address of a general name: dotted decimal for IPv4, the standard
// text for IPv6; nothing for any other length.
std::optional<std::wstring> ipAddressText(const ASN1_OCTET_STRING* address)
{
    const unsigned char* bytes = ASN1_STRING_get0_data(address);
    const int length = ASN1_STRING_length(address);
    if (length == 4) {
        return std::to_wstring(bytes[0]) + L"." + std::to_wstring(bytes[1]) + L"." + std::to_wstring(bytes[2]) +
               L"." + std::to_wstring(bytes[3]);
    }
    if (length == 16) {
        std::array<char, INET6_ADDRSTRLEN> text{};
        if (inet_ntop(AF_INET6, bytes, text.data(), static_cast<socklen_t>(text.size())))
            return convert::MbToWide(text.data(), CP_UTF8);
    }
    return std::nullopt;
}

void appendGeneralNames(const GENERAL_NAMES* names, CCertSubjectAltName& target)
{
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        switch (name->type) {
        case GEN_EMAIL:
            target.emailAddresses.push_back(convert::Utf8ToWide(ia5ToString(name->d.rfc822Name)));
            break;
        case GEN_DNS:
            target.dnsNames.push_back(convert::Utf8ToWide(ia5ToString(name->d.dNSName)));
            break;
        case GEN_IPADD:
            if (auto text = ipAddressText(name->d.iPAddress))
                target.ipAddresses.push_back(std::move(*text));
            break;
        default:
            break;
        }
    }
}

// Reads one subjectAltName extension into the lists; the error text when it
// cannot be decoded.
std::optional<std::string> readAltNameExtension(X509_EXTENSION* extension, CCertSubjectAltName& target)
{
    const openssl_unique_ptr<GENERAL_NAMES> names(static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(extension)));
    if (!names)
        return "Unable to decode subject alternative name extension: " + sslerror::nextReason("n/a");
    appendGeneralNames(names.get(), target);
    return std::nullopt;
}

// Appends the URIs of every distribution point given by a full name.
std::optional<std::string> readCrlDistPointExtension(X509_EXTENSION* extension, CCertCrlDistPoint& target)
{
    const openssl_unique_ptr<CRL_DIST_POINTS> points(static_cast<CRL_DIST_POINTS*>(X509V3_EXT_d2i(extension)));
    if (!points)
        return "Unable to decode CRL distribution points extension: " + sslerror::nextReason("n/a");
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
        if (!point->distpoint || point->distpoint->type != 0)
            continue;
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
            if (name->type == GEN_URI)
                target.uris.push_back(convert::Utf8ToWide(ia5ToString(name->d.uniformResourceIdentifier)));
        }
    }
    return std::nullopt;
}

// The requested extensions of a request; empty when it has none.
openssl_unique_ptr<STACK_OF(X509_EXTENSION)> requestedExtensions(const X509_REQ* request)
{
    if (!request)
        return {};
    openssl_unique_ptr<STACK_OF(X509_EXTENSION)> extensions(
        X509_REQ_get_extensions(const_cast<X509_REQ*>(request)));
    if (extensions && sk_X509_EXTENSION_num(extensions.get()) == 0)
        extensions.reset();
    return extensions;
}

constexpr const char* kNoRequestExtensions = "Unable to retrieve certificate extensions";

template <class Reader, class Target>
std::optional<std::string> readRequestExtensions(const X509_REQ* request, int nid, Reader reader, Target& target)
{
    const auto extensions = requestedExtensions(request);
    if (!extensions)
        return std::string(kNoRequestExtensions);
    for (int i = 0; i < sk_X509_EXTENSION_num(extensions.get()); ++i) {
        X509_EXTENSION* extension = sk_X509_EXTENSION_value(extensions.get(), i);
        if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) != nid)
            continue;
        if (auto error = reader(extension, target))
            return error;
    }
    return std::nullopt;
}

bool addConfiguredExtension(STACK_OF(X509_EXTENSION)* extensions, int nid, const std::string& text,
                            X509V3_CTX* context)
{
    if (text.empty())
        return true;
    return CSSLUtils::addExtension(extensions, nid, text, context);
}

// ---- Name tables ----

struct UsageName {
    const wchar_t* displayName;
    const wchar_t* shortName;
    std::uint32_t bit;
};

constexpr std::array<UsageName, 9> kKeyUsages{{
    {L"Digital Signature", L"digitalSignature", CERT_KU_DIGITAL_SIGNATURE},
    {L"Non Repudiation", L"nonRepudiation", CERT_KU_NON_REPUDIATION},
    {L"Key Encipherment", L"keyEncipherment", CERT_KU_KEY_ENCIPHERMENT},
    {L"Data Encipherment", L"dataEncipherment", CERT_KU_DATA_ENCIPHERMENT},
    {L"Certificate Sign", L"keyCertSign", CERT_KU_KEY_CERT_SIGN},
    {L"CRL Sign", L"cRLSign", CERT_KU_CRL_SIGN},
    {L"Key Agreement", L"keyAgreement", CERT_KU_KEY_AGREEMENT},
    {L"Encipher Only", L"encipherOnly", CERT_KU_ENCIPHER_ONLY},
    {L"Decipher Only", L"decipherOnly", CERT_KU_DECIPHER_ONLY},
}};

// The order in which key usage short names are written.
constexpr std::array<std::uint32_t, 9> kKeyUsageTextOrder{
    CERT_KU_NON_REPUDIATION, CERT_KU_DIGITAL_SIGNATURE, CERT_KU_KEY_ENCIPHERMENT,
    CERT_KU_DATA_ENCIPHERMENT, CERT_KU_KEY_AGREEMENT,    CERT_KU_KEY_CERT_SIGN,
    CERT_KU_CRL_SIGN,          CERT_KU_ENCIPHER_ONLY,    CERT_KU_DECIPHER_ONLY,
};

constexpr std::array<UsageName, 5> kExtKeyUsages{{
    {L"TLS Web Server Authentication", L"serverAuth", CERT_EKU_SERVER_AUTH},
    {L"TLS Web Client Authentication", L"clientAuth", CERT_EKU_CLIENT_AUTH},
    {L"E-mail Protection", L"emailProtection", CERT_EKU_EMAIL_PROTECTION},
    {L"Code Signing", L"codeSigning", CERT_EKU_CODE_SIGNING},
    {L"Time Stamping", L"timeStamping", CERT_EKU_TIME_STAMPING},
}};

template <std::size_t N>
std::uint32_t bitOfName(const std::array<UsageName, N>& table, std::wstring_view name)
{
    for (const UsageName& usage : table) {
        if (name == usage.displayName)
            return usage.bit;
    }
    return 0;
}

template <std::size_t N>
const wchar_t* shortNameOfBit(const std::array<UsageName, N>& table, std::uint32_t bit)
{
    for (const UsageName& usage : table) {
        if (usage.bit == bit)
            return usage.shortName;
    }
    return L"";
}

void appendListItem(std::wstring& list, std::wstring_view item)
{
    if (!list.empty())
        list += L',';
    list += item;
}

// ---- Times ----

// Reads fixed-width decimal fields of a time text.
class TimeText {
public:
    explicit TimeText(std::string_view text) : m_text(text) {}

    std::optional<int> digits(std::size_t count)
    {
        if (m_text.size() - m_pos < count)
            return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char ch = m_text[m_pos + i];
            if (ch < '0' || ch > '9')
                return std::nullopt;
            value = value * 10 + (ch - '0');
        }
        m_pos += count;
        return value;
    }

    bool atDigit() const { return m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }
    bool take(char ch)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == ch) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void skipDigits()
    {
        while (atDigit())
            ++m_pos;
    }
    bool atEnd() const { return m_pos == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// The range of dates the conversion accepts: the Unix epoch to the end of
// the year 3000.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 3000;

} // namespace

// ---------------------------------------------------------------- CCertSubject

std::wstring CCertSubject::toString() const
{
    std::wstring text = L"CN=" + commonName;
    const std::pair<const wchar_t*, const std::wstring*> optionalParts[] = {
        {L"GN=", &givenName}, {L"SN=", &surname},  {L"O=", &organization}, {L"OU=", &organizationalUnit},
        {L"S=", &state},      {L"L=", &locality}, {L"E=", &email},        {L"C=", &country},
    };
    for (const auto& [prefix, value] : optionalParts) {
        if (!value->empty())
            text += L", " + std::wstring(prefix) + *value;
    }
    return text;
}

bool CCertSubject::setSubjectFromX509Name(const X509_NAME* name)
{
    if (!name) {
        XLOG_ERROR(loggers::ssl(), L"Unable to get subject name from certificate: subject was null");
        return false;
    }
    for (const SubjectAttribute& attribute : kReadOrder) {
        for (int index = X509_NAME_get_index_by_NID(name, attribute.nid, -1); index >= 0;
             index = X509_NAME_get_index_by_NID(name, attribute.nid, index)) {
            const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
            if (!entry)
                continue;
            if (auto text = asn1ToUtf8(X509_NAME_ENTRY_get_data(entry)))
                this->*attribute.field = convert::Utf8ToWide(*text);
        }
    }
    return true;
}

bool CCertSubject::setSubjectFromX509(const X509* certificate)
{
    const X509_NAME* name = certificate ? X509_get_subject_name(certificate) : nullptr;
    if (!name) {
        XLOG_ERROR(loggers::ssl(), L"Unable to get subject name from certificate");
        return false;
    }
    return setSubjectFromX509Name(name);
}

bool CCertSubject::getSubjectAsX509Name(X509_NAME* name) const
{
    const wchar_t* failure = nullptr;
    if (!name) {
        failure = L"Subject object was NULL";
    } else {
        for (const SubjectEntry& entry : kWriteOrder) {
            const std::wstring& value = this->*entry.field;
            if (value.empty())
                continue;
            const std::string utf8 = convert::WideToUtf8(value);
            if (X509_NAME_add_entry_by_txt(name, entry.entryName, MBSTRING_UTF8,
                                           reinterpret_cast<const unsigned char*>(utf8.data()),
                                           static_cast<int>(utf8.size()), -1, 0) != 1) {
                failure = entry.failure;
                break;
            }
        }
    }
    if (!failure)
        return true;
    ERR_clear_error();
    XLOG_ERROR(loggers::ssl(), L"Unable to set subject object: " << failure);
    return false;
}

std::string CCertSubject::getCommonNameUtf8() const { return convert::WideToUtf8(commonName); }
std::string CCertSubject::getGivenNameUtf8() const { return convert::WideToUtf8(givenName); }
std::string CCertSubject::getSurnameUtf8() const { return convert::WideToUtf8(surname); }
std::string CCertSubject::getStateUtf8() const { return convert::WideToUtf8(state); }
std::string CCertSubject::getLocalityUtf8() const { return convert::WideToUtf8(locality); }
std::string CCertSubject::getOrganizationUtf8() const { return convert::WideToUtf8(organization); }
std::string CCertSubject::getOrganizationalUnitUtf8() const { return convert::WideToUtf8(organizationalUnit); }
std::string CCertSubject::getCountryUtf8() const { return convert::WideToUtf8(country); }
std::string CCertSubject::getStreetUtf8() const { return convert::WideToUtf8(street); }
std::string CCertSubject::getTelephoneUtf8() const { return convert::WideToUtf8(telephone); }
std::string CCertSubject::getEmailUtf8() const { return convert::WideToUtf8(email); }

// --------------------------------------------------------- CCertSubjectAltName

std::wstring CCertSubjectAltName::getFirstDnsName() const
{
    return dnsNames.empty() ? std::wstring() : dnsNames.front();
}

std::string CCertSubjectAltName::getFirstDnsNameUtf8() const
{
    return convert::WideToUtf8(getFirstDnsName());
}

std::wstring CCertSubjectAltName::getFirstEmailAddress() const
{
    return emailAddresses.empty() ? std::wstring() : emailAddresses.front();
}

std::string CCertSubjectAltName::getFirstEmailAddressUtf8() const
{
    return convert::WideToUtf8(getFirstEmailAddress());
}

bool CCertSubjectAltName::setSubjectAltNameFromX509(const X509* certificate)
{
    dnsNames.clear();
    ipAddresses.clear();
    emailAddresses.clear();
    std::optional<std::string> error;
    if (!certificate) {
        error = "Certificate was NULL";
    } else {
        for (int index = X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1); index >= 0 && !error;
             index = X509_get_ext_by_NID(certificate, NID_subject_alt_name, index)) {
            error = readAltNameExtension(X509_get_ext(certificate, index), *this);
        }
    }
    if (!error)
        return true;
    XLOG_ERROR(loggers::ssl(), L"Unable to set subject alternate name object: " << convert::Utf8ToWide(*error));
    return false;
}

bool CCertSubjectAltName::setSubjectAltNameFromX509REQ(const X509_REQ* request)
{
    dnsNames.clear();
    ipAddresses.clear();
    emailAddresses.clear();
    const auto error = readRequestExtensions(request, NID_subject_alt_name, readAltNameExtension, *this);
    if (!error)
        return true;
    XLOG_ERROR(loggers::ssl(), L"Unable to set subject alternate name object: " << convert::Utf8ToWide(*error));
    return false;
}

std::wstring CCertSubjectAltName::toString() const
{
    std::wstring text;
    for (const std::wstring& name : dnsNames)
        appendListItem(text, L"DNS: " + name);
    for (const std::wstring& address : emailAddresses)
        appendListItem(text, L"Email: " + address);
    for (const std::wstring& address : ipAddresses)
        appendListItem(text, L"IP: " + address);
    return text;
}

std::string CCertSubjectAltName::toExtensionText() const
{
    std::string text;
    const auto append = [&text](const char* prefix, const std::wstring& value) {
        if (!text.empty())
            text += ',';
        text += prefix;
        text += convert::WideToUtf8(value);
    };
    for (const std::wstring& name : dnsNames)
        append("DNS:", name);
    for (const std::wstring& address : emailAddresses)
        append("email:", address);
    for (const std::wstring& address : ipAddresses)
        append("IP:", address);
    return text;
}

bool CCertSubjectAltName::addToExtensions(STACK_OF(X509_EXTENSION)* extensions, X509V3_CTX* context) const
{
    return addConfiguredExtension(extensions, NID_subject_alt_name, toExtensionText(), context);
}

// ----------------------------------------------------------- CCertCrlDistPoint

std::wstring CCertCrlDistPoint::getFirstUri() const
{
    return uris.empty() ? std::wstring() : uris.front();
}

std::string CCertCrlDistPoint::getFirstUriMb() const
{
    return convert::WideToMb(getFirstUri(), CP_ACP);
}

bool CCertCrlDistPoint::setUriFromX509(const X509* certificate)
{
    uris.clear();
    if (!certificate) {
        XLOG_ERROR(loggers::ssl(), L"Unable to set CRL distribution point object: Certificate was NULL");
        return false;
    }
    CSSLUtils::ExtensionRows rows;
    const bool ok = CSSLUtils::getExtensionByNid(const_cast<X509*>(certificate), NID_crl_distribution_points, rows);
    for (const auto& row : rows)
        uris.push_back(convert::Utf8ToWide(row.second));
    return ok;
}

bool CCertCrlDistPoint::setUriFromX509REQ(const X509_REQ* request)
{
    uris.clear();
    const auto error =
        readRequestExtensions(request, NID_crl_distribution_points, readCrlDistPointExtension, *this);
    if (!error)
        return true;
    XLOG_ERROR(loggers::ssl(), L"Unable to set CRL distribution point object: " << convert::Utf8ToWide(*error));
    return false;
}

std::wstring CCertCrlDistPoint::toString() const
{
    std::wstring text;
    for (const std::wstring& uri : uris)
        appendListItem(text, L"URI: " + uri);
    return text;
}

std::string CCertCrlDistPoint::toExtensionText() const
{
    std::string text;
    for (const std::wstring& uri : uris) {
        if (!text.empty())
            text += ',';
        text += "URI:" + convert::WideToMb(uri, CP_ACP);
    }
    return text;
}

bool CCertCrlDistPoint::addToExtensions(STACK_OF(X509_EXTENSION)* extensions, X509V3_CTX* context) const
{
    return addConfiguredExtension(extensions, NID_crl_distribution_points, toExtensionText(), context);
}

// ---------------------------------------------------------------- CCertificate

bool CCertificate::setFromX509(const X509* certificate)
{
    if (!certificate) {
        XLOG_ERROR(loggers::ssl(), L"Unable to describe certificate: certificate was NULL");
        return false;
    }
    X509* cert = const_cast<X509*>(certificate);
    subject.setSubjectFromX509(certificate);

    if (const EVP_PKEY* key = X509_get0_pubkey(certificate)) {
        keyBits = CSSLUtils::getKeyBits(key);
        keyType = EVP_PKEY_get_id(key);
    }

    const openssl_unique_ptr<BIGNUM> serialNumber(ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr));
    serial = serialNumber.get();

    thumbprint = CSSLUtils::getCertificateThumbprint(cert);

    notBefore = asn1TimeToTime(X509_get0_notBefore(certificate));
    const std::int64_t notAfter = asn1TimeToTime(X509_get0_notAfter(certificate));
    validDays = notAfter >= notBefore ? static_cast<std::int32_t>((notAfter - notBefore) / 86400) : 0;

    if (const X509_NAME* issuerName = X509_get_issuer_name(certificate))
        issuer.setSubjectFromX509Name(issuerName);

    keyUsage = 0;
    extKeyUsage = 0;
    CSSLUtils::ExtensionRows rows;
    CSSLUtils::getExtensionByNid(cert, NID_key_usage, rows);
    for (const auto& row : rows)
        keyUsage |= keyUsageFromName(convert::Utf8ToWide(row.first));
    CSSLUtils::getExtensionByNid(cert, NID_ext_key_usage, rows);
    for (const auto& row : rows)
        extKeyUsage |= extKeyUsageFromName(convert::Utf8ToWide(row.second));

    const bool namesRead = subjectAltNames.setSubjectAltNameFromX509(certificate);
    const bool pointsRead = crlDistPoints.setUriFromX509(certificate);
    return namesRead && pointsRead;
}

// ------------------------------------------------------------------ Name tables

std::uint32_t keyUsageFromName(std::wstring_view name)
{
    return bitOfName(kKeyUsages, name);
}

std::uint32_t extKeyUsageFromName(std::wstring_view name)
{
    return bitOfName(kExtKeyUsages, name);
}

std::wstring keyUsageToShortNames(std::uint32_t mask, bool critical)
{
    std::wstring text = critical ? L"critical" : L"";
    for (const std::uint32_t bit : kKeyUsageTextOrder) {
        if (mask & bit)
            appendListItem(text, shortNameOfBit(kKeyUsages, bit));
    }
    return text;
}

std::wstring extKeyUsageToShortNames(std::uint32_t mask)
{
    std::wstring text;
    for (const UsageName& usage : kExtKeyUsages) {
        if (mask & usage.bit)
            appendListItem(text, usage.shortName);
    }
    return text;
}

// ------------------------------------------------------------------------ Times

std::int64_t asn1TimeToTime(const ASN1_TIME* time)
{
    if (!time)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                                static_cast<std::size_t>(std::max(0, ASN1_STRING_length(time))));
    const bool utcTime = ASN1_STRING_type(time) == V_ASN1_UTCTIME;
    if (utcTime ? (text.size() < 11 || text.size() > 17) : text.size() < 13)
        return 0;

    TimeText reader(text);
    std::optional<int> year = reader.digits(utcTime ? 2 : 4);
    const std::optional<int> month = reader.digits(2);
    const std::optional<int> day = reader.digits(2);
    const std::optional<int> hour = reader.digits(2);
    const std::optional<int> minute = reader.digits(2);
    if (!year || !month || !day || !hour || !minute)
        return 0;
    int second = 0;
    if (reader.atDigit()) {
        const std::optional<int> seconds = reader.digits(2);
        if (!seconds)
            return 0;
        second = *seconds;
        if (reader.take('.'))
            reader.skipDigits();
    }

    std::int64_t offset = 0;
    if (!reader.take('Z')) {
        const bool ahead = reader.take('+');
        if (!ahead && !reader.take('-'))
            return 0;
        const std::optional<int> offsetHours = reader.digits(2);
        const std::optional<int> offsetMinutes = reader.digits(2);
        if (!offsetHours || !offsetMinutes || *offsetMinutes > 59)
            return 0;
        offset = (static_cast<std::int64_t>(*offsetHours) * 3600 + *offsetMinutes * 60) * (ahead ? 1 : -1);
    }
    if (!reader.atEnd())
        return 0;

    if (utcTime)
        *year += *year < 50 ? 2000 : 1900;
    if (*year < kFirstYear || *year > kLastYear || *month < 1 || *month > 12 || *day < 1 ||
        *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 || second > 59)
        return 0;

    const std::int64_t seconds = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + second;
    return seconds - offset;
}
