#pragma once
// One side's TLS settings (certificate, key and CA files, revocation list,
// verify depths, protocol and preference switches, cipher texts, the
// Diffie-Hellman parameters file) together with the SSH host key files.
// A plain value: copyable, assignable, comparable.

#include <cstdint>
#include <string>
#include <vector>

class CConfig;

// One SSH host key type whose private key file is configured.
struct SshKeyEntry {
    std::int32_t keyType = 0; // the crypto library's key type id (6 RSA, 116 DSA, 408 EC, 1087, 1088)
    std::wstring publicKeyFile;
    std::wstring privateKeyFile;
    std::wstring privateKeyPassword; // in clear; stored protected in the configuration
    bool enabled = false;            // the type is in the configured host key list

    bool operator==(const SshKeyEntry&) const = default;
};

class CSslSettings {
public:
    // Bits of the option set; the comment names the configuration key the
    // configuration reader maps to the bit.
    enum SslOptions : std::int32_t {
        EnableSSL = 0x0001,                // secure.enableSSL
        AllowSSL2 = 0x0002,                // secure.allowSSL2 (kept and compared only)
        ClientVerify = 0x0004,             // secure.clientVerify
        ServerVerify = 0x0008,             // secure.serverVerify.enable
        EnableFIPS140_2 = 0x0010,          // secure.enableFIPS140-2
        VerifyClientCommonName = 0x0020,   // secure.verifyClientCommonName
        ServerCipherPreference = 0x0040,   // secure.serverCipherPreference
        MaskServerIdentifier = 0x0080,     // secure.maskServerIdentifier
        AllowUnsafeLegacyConnect = 0x0100, // secure.allowUnsafeLegacyConnect
        AllowSSL3 = 0x0200,                // secure.allowSSL3
        AllowTLS1_0 = 0x0400,              // secure.allowTLS1_0
        AllowTLS1_1 = 0x0800,              // secure.allowTLS1_1
        AllowTLS1_2 = 0x1000,              // secure.allowTLS1_2
        UseSystemTrustStores = 0x2000,     // always set by the configuration reader
        AllowTLS1_3 = 0x4000,              // secure.allowTLS1_3
        ServerChachaPreference = 0x8000,   // secure.serverChachaPreference
    };

    // The protocols that use the cipher list (TLS 1.3 uses the suite text).
    static constexpr std::int32_t kCipherListProtocols = AllowSSL3 | AllowTLS1_0 | AllowTLS1_1 | AllowTLS1_2;

    static constexpr const wchar_t* kDefaultCipherList =
        L"EECDH+ECDSA+AESGCM:EECDH+aRSA+AESGCM:EECDH+ECDSA+SHA384:EECDH+ECDSA+SHA256:"
        L"EECDH+aRSA+SHA384:EECDH+aRSA+SHA256:EECDH:EDH+aRSA:!aNULL:!eNULL:!LOW:!3DES:"
        L"!MD5:!EXP:!PSK:!SRP:!DSS:!RC4:!SEED:!CAMELLIA";

    static constexpr std::int32_t kDefaultClientVerifyDepth = 5;
    static constexpr std::int32_t kDefaultServerVerifyDepth = 10;
    static constexpr std::int32_t kDefaultOptions = AllowTLS1_2;

    CSslSettings();
    // The defaults, with EnableSSL set from the argument.
    explicit CSslSettings(bool enableSsl);
    // The given files, password, client verify depth and options; the other
    // members take their defaults.
    CSslSettings(std::wstring certificate, std::wstring privateKey, std::wstring keyPassword, std::wstring caFile,
                 std::wstring crlFile, std::int32_t verifyDepth, std::int32_t optionBits);

    // The settings a server configuration describes: files, password
    // (decrypted), depths, cipher texts and option bits from the "secure."
    // keys, UseSystemTrustStores always set, and one host key entry for each
    // supported SSH key type whose "secure.ssh.privateKeyFile_<short name>"
    // is set. EnableFIPS140_2 is set only when the configuration asks for it
    // and allowFipsMode is true; the supported key types are those of the
    // mode the record ends up in. Reports nothing: absent keys read as false,
    // 0 or empty.
    static CSslSettings fromConfig(const CConfig& config, bool allowFipsMode = true);

    // Equal when certificate, key, key password, CA and CRL files, client
    // verify depth, options, Diffie-Hellman file, cipher list and cipher
    // suites are equal; the trusted-CA file, the server verify depth and the
    // SSH host keys take no part.
    bool operator==(const CSslSettings& other) const;

    // True when every bit of the mask is set.
    bool hasOptions(std::int32_t mask) const { return (options & mask) == mask; }
    // True when any protocol that uses the cipher list is allowed.
    bool allowsCipherListProtocol() const { return (options & kCipherListProtocols) != 0; }
    std::int32_t getOptions() const { return options; }
    // Sets (on) or clears (off) the bits of the mask; the other bits stay.
    void setOptions(std::int32_t mask, bool on);

    bool isSslEnabled() const { return hasOptions(EnableSSL); }
    void setSslEnabled(bool on) { setOptions(EnableSSL, on); }
    bool isFipsMode() const { return hasOptions(EnableFIPS140_2); }
    void setFipsMode(bool on) { setOptions(EnableFIPS140_2, on); }
    void setClientVerify(bool on) { setOptions(ClientVerify, on); }
    void setVerifyClientCommonName(bool on) { setOptions(VerifyClientCommonName, on); }

    const std::wstring& getCertificateFile() const { return certificateFile; }
    void setCertificateFile(const std::wstring& path) { certificateFile = path; }
    const std::wstring& getPrivateKeyFile() const { return privateKeyFile; }
    void setPrivateKeyFile(const std::wstring& path) { privateKeyFile = path; }
    const std::wstring& getPrivateKeyPassword() const { return privateKeyPassword; }
    void setPrivateKeyPassword(const std::wstring& password) { privateKeyPassword = password; }
    const std::wstring& getCAFile() const { return CACertificatesFile; }
    void setCAFile(const std::wstring& path) { CACertificatesFile = path; }
    const std::wstring& getTrustedCAFile() const { return trustedCAFile; }
    void setTrustedCAFile(const std::wstring& path) { trustedCAFile = path; }
    const std::wstring& getCRLFile() const { return CRLCertificatesFile; }
    void setCRLFile(const std::wstring& path) { CRLCertificatesFile = path; }
    std::int32_t getClientVerifyDepth() const { return clientVerifyDepth; }
    void setClientVerifyDepth(std::int32_t depth) { clientVerifyDepth = depth; }
    std::int32_t getServerVerifyDepth() const { return serverVerifyDepth; }
    void setServerVerifyDepth(std::int32_t depth) { serverVerifyDepth = depth; }
    const std::wstring& getCipherListString() const { return cipherListString; }
    void setCipherListString(const std::wstring& ciphers) { cipherListString = ciphers; }
    const std::wstring& getCipherSuiteString() const { return cipherSuiteString; }
    void setCipherSuiteString(const std::wstring& suites) { cipherSuiteString = suites; }
    // Path of the Diffie-Hellman parameters file the server prepared; the
    // server copies it in from its configuration service when it applies
    // settings.
    const std::wstring& getDhParametersFile() const { return dhParametersFile; }
    void setDhParametersFile(const std::wstring& path) { dhParametersFile = path; }

    const std::vector<SshKeyEntry>& getSshHostKeys() const { return sshHostKeys; }
    void addSshHostKey(std::int32_t keyType, const std::wstring& publicKey, const std::wstring& privateKey,
                       const std::wstring& keyPassword, bool enabled);

private:
    std::wstring certificateFile;
    std::wstring privateKeyFile;
    std::wstring privateKeyPassword; // in clear; the configuration reader decrypts it
    std::wstring CACertificatesFile; // chain and trust anchors; acceptable client CAs of a server
    std::wstring trustedCAFile;      // further trust anchors of client contexts only
    std::wstring CRLCertificatesFile;
    std::int32_t clientVerifyDepth = kDefaultClientVerifyDepth;
    std::int32_t serverVerifyDepth = kDefaultServerVerifyDepth;
    std::int32_t options = kDefaultOptions;
    std::wstring cipherListString = kDefaultCipherList; // TLS 1.2 and older
    std::wstring cipherSuiteString;                     // TLS 1.3
    std::wstring dhParametersFile;
    std::vector<SshKeyEntry> sshHostKeys;
};

using SslOptions = CSslSettings::SslOptions;

// The TLS files of a server configuration alone: certificate, private key,
// its password (decrypted), CA certificates and CRL files, the server
// verification depth as the record's verify depth, and options AllowTLS1_2.
// Used to check the configured certificate and key against each other.
CSslSettings getSecurityFiles(const CConfig& config);
