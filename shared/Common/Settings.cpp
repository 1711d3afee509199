#include "shared/Common/Settings.h"

#include "shared/Common/HashEvp.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

namespace {

using Digest = CSettings::SoapPasswordDigest;

bool sha1Of(std::wstring_view password, Digest& digest)
{
    return hashEVP(password, EVP_sha1(), digest.data(), digest.size());
}

bool isAllZero(const Digest& digest)
{
    return std::all_of(digest.begin(), digest.end(), [](std::uint8_t byte) { return byte == 0; });
}

bool sameDigest(const Digest& left, const Digest& right)
{
    return CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

} // namespace

CSettings::~CSettings() = default;

void CSettings::write(const std::wstring&) {}

bool CSettings::read(const std::wstring&)
{
    return false;
}

bool CSettings::hasSoapPassword() const
{
    if (isAllZero(soapPasswordDigest))
        return false;
    Digest empty{};
    return sha1Of(L"", empty) && !sameDigest(soapPasswordDigest, empty);
}

void CSettings::setSoapPassword(std::wstring_view password)
{
    Digest digest{};
    if (password.empty() || !sha1Of(password, digest))
        digest.fill(0);
    soapPasswordDigest = digest;
}

bool CSettings::checkSoapPassword(std::wstring_view password) const
{
    if (password.empty() || !hasSoapPassword())
        return false;
    Digest digest{};
    return sha1Of(password, digest) && sameDigest(digest, soapPasswordDigest);
}
