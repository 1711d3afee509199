#pragma once
// Plain value descriptions of certificates, so that the rest of the program
// can talk about a certificate without holding library objects:
//
//   CCertSubject          the distinguished-name fields of a subject or issuer
//   CCertSubjectAltName   DNS, IP and e-mail alternative names
//   CCertCrlDistPoint     CRL distribution point URIs
//   CCertificate          everything the front ends show and the generator
//                         needs about one certificate
//
// plus the key usage / extended key usage name tables and the conversion of
// certificate times. Ordinary copyable values; no state between calls. All
// failures are logged at ERROR on "ssl".

#include "shared/Security/BigNum.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/types.h>
#include <openssl/x509v3.h>

// Kind of certificate to generate. Kind 2 is a server certificate whose
// key usage a CA-signed certificate does not mark critical; any value other
// than 0, 1 and 2 is treated as a client certificate.
enum SSL_CERT_TYPE : std::int32_t {
    SSL_CERT_TYPE_SERVER = 0,
    SSL_CERT_TYPE_CA = 1,
    SSL_CERT_TYPE_SERVER2 = 2,
    SSL_CERT_TYPE_CLIENT = 3,
};

// The program's own key usage bits (not the positions of the X.509 bit
// string). A server certificate uses 79 (signature, non-repudiation, key
// and data encipherment, key agreement) with extended usage serverAuth.
enum CertKeyUsage : std::uint32_t {
    CERT_KU_DIGITAL_SIGNATURE = 1,
    CERT_KU_NON_REPUDIATION = 2,
    CERT_KU_KEY_ENCIPHERMENT = 4,
    CERT_KU_DATA_ENCIPHERMENT = 8,
    CERT_KU_KEY_CERT_SIGN = 16,
    CERT_KU_CRL_SIGN = 32,
    CERT_KU_KEY_AGREEMENT = 64,
    CERT_KU_ENCIPHER_ONLY = 128,
    CERT_KU_DECIPHER_ONLY = 256,
};

enum CertExtKeyUsage : std::uint32_t {
    CERT_EKU_SERVER_AUTH = 1,
    CERT_EKU_CLIENT_AUTH = 2,
    CERT_EKU_EMAIL_PROTECTION = 4,
    CERT_EKU_CODE_SIGNING = 8,
    CERT_EKU_TIME_STAMPING = 16,
};

class CCertSubject {
public:
    // "CN=..., GN=..., SN=..., O=..., OU=..., S=..., L=..., E=..., C=...":
    // CN always, the others only when set; street and telephone never. No
    // escaping.
    std::wstring toString() const;

    // Fills the fields whose attributes the name holds (the last entry wins
    // for a repeated attribute); the other fields keep their contents.
    bool setSubjectFromX509Name(const X509_NAME* name);
    bool setSubjectFromX509(const X509* certificate);
    // Appends the non-empty fields to the name as UTF-8 entries, in the
    // order CN, O, OU, ST, L, GN, SN, street, telephoneNumber, C,
    // emailAddress. Stops at the first entry the library refuses (the ones
    // added before stay) and returns false.
    bool getSubjectAsX509Name(X509_NAME* name) const;

    std::string getCommonNameUtf8() const;
    std::string getGivenNameUtf8() const;
    std::string getSurnameUtf8() const;
    std::string getStateUtf8() const;
    std::string getLocalityUtf8() const;
    std::string getOrganizationUtf8() const;
    std::string getOrganizationalUnitUtf8() const;
    std::string getCountryUtf8() const;
    std::string getStreetUtf8() const;
    std::string getTelephoneUtf8() const;
    std::string getEmailUtf8() const;

    std::wstring commonName;
    std::wstring givenName;
    std::wstring surname;
    std::wstring state;
    std::wstring locality;
    std::wstring organization;
    std::wstring organizationalUnit;
    std::wstring country;
    std::wstring street;
    std::wstring telephone;
    std::wstring email;
};

class CCertSubjectAltName {
public:
    void addDnsName(const std::wstring& name) { dnsNames.push_back(name); }
    void addIpAddress(const std::wstring& address) { ipAddresses.push_back(address); }
    void addEmailAddress(const std::wstring& address) { emailAddresses.push_back(address); }

    std::wstring getFirstDnsName() const;
    std::string getFirstDnsNameUtf8() const;
    std::wstring getFirstEmailAddress() const;
    std::string getFirstEmailAddressUtf8() const;

    bool isEmpty() const { return dnsNames.empty() && ipAddresses.empty() && emailAddresses.empty(); }

    // Clear the lists, then read the subject-alternative-name extension of
    // a certificate, or those requested in a request. IPv4 addresses read
    // as dotted decimal, IPv6 addresses in their standard text form.
    bool setSubjectAltNameFromX509(const X509* certificate);
    bool setSubjectAltNameFromX509REQ(const X509_REQ* request);

    // "DNS: a,Email: b,IP: 10.0.0.1" (DNS names, then e-mail, then IP).
    std::wstring toString() const;
    // The extension's configuration text "DNS:a,email:b,IP:10.0.0.1";
    // empty when there are no names.
    std::string toExtensionText() const;
    // Appends a subjectAltName extension built from toExtensionText in the
    // context. True when there is nothing to add or it was added.
    bool addToExtensions(STACK_OF(X509_EXTENSION)* extensions, X509V3_CTX* context) const;

    std::vector<std::wstring> dnsNames;
    std::vector<std::wstring> ipAddresses;
    std::vector<std::wstring> emailAddresses;
};

class CCertCrlDistPoint {
public:
    void addUri(const std::wstring& uri) { uris.push_back(uri); }

    std::wstring getFirstUri() const;
    // In the system code page.
    std::string getFirstUriMb() const;

    // From a certificate: one entry per CRL distribution points extension,
    // its printed form. From a request: one entry per URI of every
    // distribution point given by a full name.
    bool setUriFromX509(const X509* certificate);
    bool setUriFromX509REQ(const X509_REQ* request);

    // "URI: a,URI: b".
    std::wstring toString() const;
    // "URI:a,URI:b"; empty when there are no URIs.
    std::string toExtensionText() const;
    bool addToExtensions(STACK_OF(X509_EXTENSION)* extensions, X509V3_CTX* context) const;

    std::vector<std::wstring> uris;
};

class CCertificate {
public:
    CCertificate() = default;
    CCertificate(std::int32_t bits, std::int32_t days, std::int32_t type, const CCertSubject& certSubject)
        : keyType(type), keyBits(bits), validDays(days), subject(certSubject)
    {
    }

    // Fills the description from the certificate; true when its alternative
    // names and CRL points were read.
    bool setFromX509(const X509* certificate);

    // notBefore + validDays whole days (may be up to a day before the
    // certificate's real end).
    std::int64_t getNotAfter() const { return notBefore + static_cast<std::int64_t>(validDays) * 86400; }
    std::int32_t getValidDays() const { return validDays; }

    CBigNum serial;
    std::wstring thumbprint; // SHA-1 of the DER form, 40 upper-case hex digits
    SSL_CERT_TYPE certType = SSL_CERT_TYPE_SERVER;
    std::int32_t keyType = 0; // the crypto library's key type id
    std::int32_t keyBits = 0;
    std::int32_t validDays = 0;
    CCertSubject subject;
    CCertSubject issuer;
    CCertSubjectAltName subjectAltNames;
    CCertCrlDistPoint crlDistPoints;
    std::int64_t notBefore = 0; // seconds since 1970-01-01 UTC
    std::uint32_t keyUsage = 0;    // CertKeyUsage bits
    std::uint32_t extKeyUsage = 0; // CertExtKeyUsage bits
};

// The bit of a display name as the library prints it ("Digital Signature",
// "TLS Web Server Authentication"); 0 for any other text. Exact match.
std::uint32_t keyUsageFromName(std::wstring_view name);
std::uint32_t extKeyUsageFromName(std::wstring_view name);
// Extension configuration texts: "critical" first when asked, then the short
// names of the set bits ("critical,nonRepudiation,digitalSignature").
std::wstring keyUsageToShortNames(std::uint32_t mask, bool critical);
std::wstring extKeyUsageToShortNames(std::uint32_t mask);

// Seconds since 1970-01-01 UTC of a UTCTime or GeneralizedTime value; 0 when
// it cannot be read, names no real date, or lies outside the years 1970 to
// 3000.
std::int64_t asn1TimeToTime(const ASN1_TIME* time);
