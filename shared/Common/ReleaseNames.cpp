#include "shared/Common/ReleaseNames.h"

namespace {

constexpr std::wstring_view kProduction = L"production";
constexpr std::wstring_view kBeta = L"beta";

constexpr std::wstring_view kX86 = L"i386";
constexpr std::wstring_view kX64 = L"amd64";
constexpr std::wstring_view kIA64 = L"IA64";
constexpr std::wstring_view kUnknown = L"UNKNOWN";

} // namespace

bool releaseTypeFromString(std::wstring_view text, ReleaseType& type) {
    if (text == kProduction) {
        type = ReleaseType::Production;
        return true;
    }
    if (text == kBeta) {
        type = ReleaseType::Beta;
        return true;
    }
    type = ReleaseType::None;
    return false;
}

ReleaseType releaseTypeFromString(std::wstring_view text) {
    ReleaseType type = ReleaseType::None;
    releaseTypeFromString(text, type);
    return type;
}

bool releaseArchitectureFromString(std::wstring_view text, ReleaseArchitecture& architecture) {
    if (text == kX86) {
        architecture = ReleaseArchitecture::X86;
        return true;
    }
    if (text == kX64) {
        architecture = ReleaseArchitecture::X64;
        return true;
    }
    if (text == kIA64) {
        architecture = ReleaseArchitecture::IA64;
        return true;
    }
    if (text == kUnknown || text.empty()) {
        architecture = ReleaseArchitecture::Unknown;
        return false;
    }
    return true;
}

ReleaseArchitecture releaseArchitectureFromString(std::wstring_view text) {
    ReleaseArchitecture architecture = ReleaseArchitecture::Unknown;
    releaseArchitectureFromString(text, architecture);
    return architecture;
}
