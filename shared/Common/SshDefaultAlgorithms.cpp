#include "shared/Common/SshDefaultAlgorithms.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Every algorithm the SSH transport implements, by family, most preferred first.
constexpr std::array<std::wstring_view, 14> kKeyExchangeNames = {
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

constexpr std::array<std::wstring_view, 12> kCipherNames = {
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

constexpr std::array<std::wstring_view, 8> kMacNames = {
    L"hmac-sha1",
    L"hmac-sha1-96",
    L"hmac-sha2-256",
    L"hmac-sha2-256-96",
    L"hmac-sha2-512",
    L"hmac-sha2-512-96",
    L"hmac-ripemd160",
    L"hmac-ripemd160@openssh.com",
};

// Names that carry a security warning and are never offered unless an
// administrator enables them: SHA-1 and 1024-bit Diffie-Hellman key
// exchange, Triple-DES, no encryption or MAC at all, MD5, DSA host keys.
constexpr std::array<std::wstring_view, 7> kWeakNames = {
    L"diffie-hellman-group1-sha1",
    L"diffie-hellman-group14-sha1",
    L"diffie-hellman-group-exchange-sha1",
    L"3des-cbc",
    L"none",
    L"hmac-md5",
    L"DSA",
};

bool isWeak(std::wstring_view name) {
    return std::find(kWeakNames.begin(), kWeakNames.end(), name) != kWeakNames.end();
}

template <size_t N>
std::wstring joinStrongNames(const std::array<std::wstring_view, N>& names) {
    std::wstring list;
    for (std::wstring_view name : names) {
        if (isWeak(name))
            continue;
        if (!list.empty())
            list += L',';
        list += name;
    }
    return list;
}

} // namespace

const SshDefaultAlgorithms& getSshDefaultAlgorithms() {
    static const SshDefaultAlgorithms lists{
        joinStrongNames(kKeyExchangeNames),
        joinStrongNames(kCipherNames),
        joinStrongNames(kMacNames),
    };
    return lists;
}
