#include "shared/Common/Version.h"

#include "shared/Common/StringUtil.h"

#include <vector>

namespace {
constexpr wchar_t kNoVersion[] = L"None";
constexpr std::size_t kPieces = 4;
} // namespace

bool CVersion::fromString(std::wstring_view text) {
    std::vector<std::wstring> pieces;
    tokenizeString(text, pieces, L".");
    if (pieces.size() < kPieces)
        return false;
    m_major = fromWideString<int>(pieces[0]);
    m_minor = fromWideString<int>(pieces[1]);
    m_build = fromWideString<int>(pieces[2]);
    m_revision = fromWideString<int>(pieces[3]);
    return true;
}

std::wstring CVersion::toString() const {
    if (isNull())
        return kNoVersion;
    return std::to_wstring(m_major) + L"." + std::to_wstring(m_minor) + L"." + std::to_wstring(m_build) + L"." +
           std::to_wstring(m_revision);
}

std::wstring CVersion::toShortString() const {
    if (isNull())
        return kNoVersion;
    return std::to_wstring(m_major) + L"." + std::to_wstring(m_minor);
}

std::int64_t CVersion::toNumber() const noexcept {
    // Unsigned arithmetic wraps where signed would overflow.
    const std::uint32_t sum = static_cast<std::uint32_t>(m_major) * 10000000u +
                              static_cast<std::uint32_t>(m_minor) * 100000u +
                              static_cast<std::uint32_t>(m_build) * 1000u + static_cast<std::uint32_t>(m_revision);
    return static_cast<std::int32_t>(sum);
}
