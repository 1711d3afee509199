#pragma once
// Version information of program files and libraries.
//
// Program files here carry no version resource of their own: the running
// program's version block is built from the version numbers the build gives
// it (QUILLMAR_VERSION_MAJOR/MINOR/PATCH/BUILD, read as major, minor, build
// and revision). Any other file has no block. Paths are UTF-8.

#include "platform/Win32Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The fixed part of a version block: each version as two 32-bit halves, the
// high words of the most significant half holding the first number.
struct FixedFileInfo {
    DWORD fileVersionMS = 0;
    DWORD fileVersionLS = 0;
    DWORD productVersionMS = 0;
    DWORD productVersionLS = 0;
};

// One language and code page pair of the block's string tables.
struct VersionTranslation {
    WORD language = 0;
    WORD codePage = 0;
};

class VersionBlock {
public:
    // The version block of the file at path. Nothing when the file cannot be
    // found (last error ERROR_FILE_NOT_FOUND) or carries no block (last
    // error 1813, no resource of that type).
    static std::optional<VersionBlock> read(const std::string& path);

    const FixedFileInfo& fixedInfo() const noexcept { return m_fixed; }
    const std::vector<VersionTranslation>& translations() const noexcept { return m_translations; }

    // A string value by its query path "\StringFileInfo\<llllcccc>\<name>"
    // (language and code page in hex, names without regard to case).
    // Nothing when the table or the value does not exist.
    std::optional<std::wstring> queryString(std::wstring_view subBlock) const;

private:
    struct StringValue {
        std::wstring name;
        std::wstring value;
    };

    VersionBlock() = default;

    FixedFileInfo m_fixed;
    std::vector<VersionTranslation> m_translations;
    std::vector<StringValue> m_strings; // the one table, of m_translations[0]
};

// The answer of a library's DllGetVersion export.
struct DllVersionInfo {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    DWORD platformId = 0;
};

// Loads the shared library by name, calls its DllGetVersion export and
// unloads it again. Nothing when the library does not load, has no such
// export or the call fails.
std::optional<DllVersionInfo> queryDllVersion(const std::string& name);

} // namespace platform
