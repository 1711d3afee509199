#pragma once
// The SSH algorithm lists a new installation offers: every key-exchange,
// cipher and MAC name the SSH transport implements, in its order of
// preference, less the names known to be weak. Each list is joined by ","
// with no blank and no trailing comma. The configuration's defaults of
// "secure.ssh.keyExchangeList", "secure.ssh.cipherList" and
// "secure.ssh.macList" are these texts.

#include <array>
#include <string>
#include <string_view>

// Every key-exchange, cipher and MAC name the SSH transport implements, by
// family, most preferred first ("des", "none" and "hmac-md5", offered only
// under their settings, are not among them).
namespace SshAlgorithmNames {

inline constexpr std::array<std::wstring_view, 14> keyExchange = {
    L"ecdh-sha2-nistp256",
    L"ecdh-sha2-nistp384",
    L"ecdh-sha2-nistp521",
    L"diffie-hellman-group-exchange-sha256",
    L"curve25519-sha256",
    L"curve25519-sha256@libssh.org",
    L"curve448-sha512",
    L"curve448-sha512@libssh.org",
    L"diffie-hellman-group18-sha512",
    L"diffie-hellman-group16-sha512",
    L"diffie-hellman-group14-sha256",
    L"diffie-hellman-group-exchange-sha1",
    L"diffie-hellman-group14-sha1",
    L"diffie-hellman-group1-sha1",
};

inline constexpr std::array<std::wstring_view, 12> cipher = {
    L"AEAD_AES_128_GCM",
    L"aes128-gcm@openssh.com",
    L"AEAD_AES_256_GCM",
    L"aes256-gcm@openssh.com",
    L"chacha20-poly1305@openssh.com",
    L"aes128-ctr",
    L"aes192-ctr",
    L"aes256-ctr",
    L"aes128-cbc",
    L"aes192-cbc",
    L"aes256-cbc",
    L"3des-cbc",
};

inline constexpr std::array<std::wstring_view, 8> mac = {
    L"hmac-sha1",
    L"hmac-sha1-96",
    L"hmac-sha2-256",
    L"hmac-sha2-256-96",
    L"hmac-sha2-512",
    L"hmac-sha2-512-96",
    L"hmac-ripemd160",
    L"hmac-ripemd160@openssh.com",
};

} // namespace SshAlgorithmNames

struct SshDefaultAlgorithms {
    std::wstring keyExchangeList;
    std::wstring cipherList;
    std::wstring macList;
};

// Built once, on first use; never changes afterwards.
const SshDefaultAlgorithms& getSshDefaultAlgorithms();
