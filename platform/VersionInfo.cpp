#include "platform/VersionInfo.h"

#include "platform/LastError.h"

#include <dlfcn.h>

#include <cwctype>
#include <filesystem>
#include <memory>
#include <system_error>

#ifndef QUILLMAR_VERSION_MAJOR
#error "the build must define QUILLMAR_VERSION_MAJOR/MINOR/PATCH/BUILD"
#endif

namespace platform {

namespace {

constexpr DWORD kErrorResourceTypeNotFound = 1813;
constexpr WORD kLanguageEnglishUs = 0x0409;
constexpr WORD kCodePageUnicode = 0x04b0;
constexpr std::wstring_view kStringFileInfo = L"\\StringFileInfo\\";
constexpr std::size_t kTranslationDigits = 8;

constexpr WORD kMajor = QUILLMAR_VERSION_MAJOR;
constexpr WORD kMinor = QUILLMAR_VERSION_MINOR;
constexpr WORD kBuild = QUILLMAR_VERSION_PATCH;
constexpr WORD kRevision = QUILLMAR_VERSION_BUILD;

constexpr std::wstring_view kCompanyName = L"Quillmar LLC";
constexpr std::wstring_view kProductName = L"Quillmar FTP Server";
constexpr std::wstring_view kLegalCopyright = L"Copyright (C) Quillmar LLC";

std::wstring versionText() {
    return std::to_wstring(kMajor) + L"." + std::to_wstring(kMinor) + L"." + std::to_wstring(kBuild) + L"." +
           std::to_wstring(kRevision);
}

bool isRunningProgram(const std::string& path) {
    std::error_code ec;
    return std::filesystem::equivalent(path, "/proc/self/exe", ec) && !ec;
}

bool equalsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// "llllcccc" as 8 hex digits of either case.
std::optional<VersionTranslation> parseTranslation(std::wstring_view digits) {
    if (digits.size() != kTranslationDigits)
        return std::nullopt;
    DWORD value = 0;
    for (wchar_t c : digits) {
        DWORD nibble;
        if (c >= L'0' && c <= L'9')
            nibble = static_cast<DWORD>(c - L'0');
        else if (c >= L'a' && c <= L'f')
            nibble = static_cast<DWORD>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            nibble = static_cast<DWORD>(c - L'A' + 10);
        else
            return std::nullopt;
        value = (value << 4) | nibble;
    }
    return VersionTranslation{static_cast<WORD>(value >> 16), static_cast<WORD>(value & 0xFFFFu)};
}

struct LibraryCloser {
    void operator()(void* handle) const noexcept { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The record DllGetVersion fills; its size field is 20.
struct DllVersionRecord {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
static_assert(sizeof(DllVersionRecord) == 20);
using DllGetVersionProc = HRESULT (*)(DllVersionRecord*);

} // namespace

std::optional<VersionBlock> VersionBlock::read(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    if (!isRunningProgram(path)) {
        setLastError(kErrorResourceTypeNotFound);
        return std::nullopt;
    }
    VersionBlock block;
    const DWORD ms = (DWORD{kMajor} << 16) | kMinor;
    const DWORD ls = (DWORD{kBuild} << 16) | kRevision;
    block.m_fixed = FixedFileInfo{ms, ls, ms, ls};
    block.m_translations.push_back({kLanguageEnglishUs, kCodePageUnicode});
    const std::wstring version = versionText();
    block.m_strings = {
        {L"CompanyName", std::wstring(kCompanyName)},
        {L"FileDescription", std::wstring(kProductName)},
        {L"FileVersion", version},
        {L"LegalCopyright", std::wstring(kLegalCopyright)},
        {L"ProductName", std::wstring(kProductName)},
        {L"ProductVersion", version},
    };
    return block;
}

std::optional<std::wstring> VersionBlock::queryString(std::wstring_view subBlock) const {
    if (subBlock.size() < kStringFileInfo.size() || !equalsAsciiNoCase(subBlock.substr(0, kStringFileInfo.size()), kStringFileInfo))
        return std::nullopt;
    std::wstring_view rest = subBlock.substr(kStringFileInfo.size());
    if (rest.size() <= kTranslationDigits || rest[kTranslationDigits] != L'\\')
        return std::nullopt;
    const auto translation = parseTranslation(rest.substr(0, kTranslationDigits));
    if (!translation || m_translations.empty() || translation->language != m_translations.front().language ||
        translation->codePage != m_translations.front().codePage)
        return std::nullopt;
    const std::wstring_view name = rest.substr(kTranslationDigits + 1);
    for (const auto& s : m_strings)
        if (equalsAsciiNoCase(s.name, name))
            return s.value;
    return std::nullopt;
}

std::optional<DllVersionInfo> queryDllVersion(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    LibraryHandle library(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library)
        return std::nullopt;
    void* symbol = ::dlsym(library.get(), "DllGetVersion");
    if (symbol == nullptr)
        return std::nullopt;
    DllVersionRecord record{sizeof(DllVersionRecord), 0, 0, 0, 0};
    const auto proc = reinterpret_cast<DllGetVersionProc>(symbol);
    if (proc(&record) < 0)
        return std::nullopt;
    return DllVersionInfo{record.dwMajorVersion, record.dwMinorVersion, record.dwBuildNumber, record.dwPlatformID};
}

} // namespace platform
