#pragma once
// Facts about the program and its surroundings (version, folders, thread
// names, new identifiers) and the texts of Windows error codes.

#include "platform/Win32Types.h"
#include "shared/Common/Version.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The system's one-line message for an error code (an HRESULT works too), or
// "Attempt to get error message failed" when the system has no text for it.
// Never throws, never logs.
std::wstring getErrorText(DWORD code);

// getErrorText of the calling thread's last error.
std::wstring getLastErrorText();

// Writes the message for the code into the caller's buffer: the buffer is
// cleared first and at most capacity - 2 characters are written, followed by
// a terminator. Returns the number of characters written, 0 when the system
// has no text for the code (the buffer is then left empty).
DWORD formatErrorMessage(DWORD code, wchar_t* buffer, DWORD capacity);

// Static operations only; nothing is kept between calls and every operation
// may be called from any thread. Failures give a neutral result (false, an
// empty text, 0, nothing) and never stop the program.
class CUtility {
public:
    CUtility() = delete;

    // --- Version of the program file

    // The file version numbers of the program. Logs at ERROR on "server"
    // when the version block cannot be read.
    static bool getVersionInfo(CVersion& version);

    // A string value of the program's version block ("ProductName",
    // "CompanyName", "LegalCopyright", "ProductVersion"...); empty when absent.
    static std::wstring getVersionString(const std::wstring& name);

    // The product version: "13, 0, 5, 1" becomes "13.0.5.1"; a value without
    // commas (such as "2024.2.0.0") comes back unchanged.
    static std::wstring getProductVersion();

    // The product version with the special-build note ("13.0.5 Beta 2"); a
    // fourth number of 0 is left out when there is no note.
    static std::wstring getProductVersionText();

    // The formatting steps of the two operations above on given texts.
    static std::wstring formatProductVersion(std::wstring_view productVersion);
    static std::wstring formatProductVersionText(std::wstring_view productVersion, std::wstring_view specialBuild);

    // A library's version from its DllGetVersion export: major in the high
    // 16 bits, minor in the low 16 bits; 0 when unknown.
    static DWORD getDllVersion(const std::wstring& fileName);

    // --- Paths

    // The program's full path and its folder (the text before the last '/'
    // or '\', the whole path when there is none). False when the path is
    // unknown (folder unchanged) or holds no separator.
    static bool getExecutableDirectory(std::wstring& path, std::wstring& folder);

    // As getExecutableDirectory, plus the machine-wide data folder
    // <common application data>/<company>/<product>, created when missing
    // (empty when the common folder is unknown).
    static bool getProgramPaths(const std::wstring& company, const std::wstring& product, std::wstring& path,
                                std::wstring& folder, std::wstring& data);

    // <local application data>/<company>/<product>, created with its parents
    // when missing; nothing (logged at WARN on "server") when it cannot be
    // had or made.
    static std::optional<std::filesystem::path> findLocalAppDataPath(const std::wstring& company,
                                                                     const std::wstring& product);

    // --- Threads

    // Names the thread of that id (a thread of this process) for debuggers
    // and process listings; the name is cut to the system's 15 bytes.
    // Failures are ignored.
    static void setThreadName(DWORD threadId, const char* name);

    // The calling thread's id as setThreadName takes it.
    static DWORD getCurrentThreadId();

    // --- Identifiers (a new random GUID each call; empty on failure)

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex, 38 characters.
    static std::wstring createGuidString();
    // The same without the braces, 36 characters.
    static std::wstring createGuidStringNoBraces();
    // The GUID's 16 bytes in memory order as URL-safe Base64 without
    // padding, 22 characters.
    static std::wstring createGuidBase64Url();
    static std::string createGuidBase64UrlUtf8();
};
