#pragma once
// The SSH host key types the server can offer and their short names. Key
// types are the crypto library's key type numbers (EVP_PKEY_*): 6 RSA,
// 116 DSA, 408 EC, 1087 Ed25519, 1088 Ed448. The configuration names each
// type's key files with the short name as a suffix
// ("secure.ssh.privateKeyFile_RSA") and lists the enabled types by number in
// "secure.ssh.hostKeyList".
//
// This is the key-type part of the SSH algorithm catalogue; the rest of the
// catalogue (and this part with it) belongs with the SSH transport.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::int32_t kSshKeyTypeRsa = 6;
inline constexpr std::int32_t kSshKeyTypeDsa = 116;
inline constexpr std::int32_t kSshKeyTypeEc = 408;
inline constexpr std::int32_t kSshKeyTypeEd25519 = 1087;
inline constexpr std::int32_t kSshKeyTypeEd448 = 1088;

// "RSA", "DSA", "EC", "25519", "448", or "Unknown" for any other number;
// defined with the other key type names beside the certificate loaders.
std::wstring getKeyTypeShortName(std::int32_t keyType);

class CSshAlgorithms {
public:
    // One supported key type and whether the host key list names it.
    struct KeyTypeMatch {
        bool enabled = false;
        std::int32_t keyType = 0;

        bool operator==(const KeyTypeMatch&) const = default;
    };

    // The host key types usable in the given mode, ascending: RSA and EC
    // always, DSA, Ed25519 and Ed448 only outside FIPS mode.
    static std::vector<std::int32_t> getSupportedKeyTypes(bool fipsMode);

    // Every supported type in ascending order, enabled when its decimal
    // number is one of the non-empty comma-separated tokens of the list.
    // Tokens compare as whole texts: " 408" or "0408" do not name EC.
    static std::vector<KeyTypeMatch> matchKeyTypeList(bool fipsMode, std::wstring_view hostKeyList);
};
