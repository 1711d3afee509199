#pragma once
// A four-part version number: major, minor, build, revision. All four zero
// means "no version". A plain value, copied freely; versions compare number
// by number, left to right.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class CVersion {
public:
    CVersion() = default;
    CVersion(int major, int minor, int build, int revision)
        : m_major(major), m_minor(minor), m_build(build), m_revision(revision) {}

    int getMajor() const noexcept { return m_major; }
    int getMinor() const noexcept { return m_minor; }
    int getBuild() const noexcept { return m_build; }
    int getRevision() const noexcept { return m_revision; }

    bool isNull() const noexcept { return m_major == 0 && m_minor == 0 && m_build == 0 && m_revision == 0; }

    // Reads "major.minor.build.revision"; empty pieces (two dots in a row)
    // are skipped and pieces after the fourth ignored. Each piece is read as
    // a decimal prefix (0 when it has none). Fewer than four pieces: false,
    // and the version is left unchanged.
    bool fromString(std::wstring_view text);

    // "1.2.3.4", or "None" for the null version.
    std::wstring toString() const;
    // "1.2", or "None" for the null version.
    std::wstring toShortString() const;

    // major * 10000000 + minor * 100000 + build * 1000 + revision, wrapped to
    // 32 bits (signed) and then widened: only meaningful up to major 214.
    std::int64_t toNumber() const noexcept;

    // Lexicographic over (major, minor, build, revision), signed.
    friend auto operator<=>(const CVersion&, const CVersion&) = default;

private:
    std::int32_t m_major = 0;
    std::int32_t m_minor = 0;
    std::int32_t m_build = 0;
    std::int32_t m_revision = 0;
};
