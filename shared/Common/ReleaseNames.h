#pragma once
// The release type and processor architecture of a published release, as
// the version feed and the stored description of the latest release name
// them. Texts compare exactly: whole text, case-sensitive, no trimming.

#include <cstdint>
#include <string_view>

enum class ReleaseType : std::int32_t {
    None = 0,       // no text
    Production = 1, // "production"
    Beta = 2,       // "beta"
};

enum class ReleaseArchitecture : std::int32_t {
    Unknown = 0, // "UNKNOWN"
    X86 = 1,     // "i386"
    IA64 = 2,    // "IA64"
    X64 = 3,     // "amd64"
};

// "production" and "beta" give their type and true; any other text writes
// None and gives false.
bool releaseTypeFromString(std::wstring_view text, ReleaseType& type);
ReleaseType releaseTypeFromString(std::wstring_view text);

// "i386", "amd64" and "IA64" give their architecture and true; "UNKNOWN" and
// the empty text write Unknown and give false. Any other text writes
// nothing and gives true: the value keeps what the caller put there.
bool releaseArchitectureFromString(std::wstring_view text, ReleaseArchitecture& architecture);
// The same; Unknown where nothing was written.
ReleaseArchitecture releaseArchitectureFromString(std::wstring_view text);
