#include "shared/Common/SshDefaultAlgorithms.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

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
        joinStrongNames(SshAlgorithmNames::keyExchange),
        joinStrongNames(SshAlgorithmNames::cipher),
        joinStrongNames(SshAlgorithmNames::mac),
    };
    return lists;
}
