#pragma once
// Facts about the program and its surroundings (version, folders, thread
// names, new identifiers) and the texts of Windows error codes.

#include "platform/Win32Types.h"
#include "shared/Common/Version.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The system's one-line message for an error code (an HRESULT works too), or
// "Attempt to get error message failed" when the system has no text for it.
// Never throws, never logs.
std::wstring getErrorText(DWORD code);

// getErrorText of the calling thread's last error.
std::wstring getLastErrorText();

// The text a failed COM result is reported with: the system's message
// without its line break; else "IDispatch error #n" for an interface code
// from 0x201 on (n counted from 0x200); else "Unknown error 0x" and the code.
std::wstring getComErrorText(HRESULT code);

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

    // --- Texts

    // The `count` lowest hexadecimal digits of the value, most significant
    // first, upper case, then a terminating zero: the buffer holds count + 1.
    static void toHexDigits(std::uint32_t value, wchar_t* buffer, std::size_t count);

    // Every LF written as CR LF (a CR already before it stays, giving two),
    // and CR LF appended unless the text then ends with it. An empty text
    // becomes one CR LF.
    static std::wstring toCrlfText(std::wstring_view text);

    // The non-empty lines of an FTP reply without their reply codes (the
    // first four characters; a shorter line vanishes), each followed by the
    // separator.
    static std::wstring stripReplyCodes(std::wstring_view text, std::wstring_view separator);

    // An FTP multi-line reply: each line as code, "-" (" " on the last),
    // the line without its CRs, CR LF. No lines give code + " " + CR LF.
    static std::wstring formatReplyLines(const std::vector<std::wstring>& lines, std::wstring_view code);
    // The same of the non-empty lines of a text split at LF.
    static std::wstring formatReplyText(std::wstring_view text, std::wstring_view code);

    // Reads 'key=value; key=value;' lists: pairs split at any of the pair
    // separators, each trimmed of blanks, tabs, CRs and LFs, then split at
    // the first key/value separator (a pair without one is ignored). The
    // last value of a key wins; entries already in the map stay otherwise.
    static void parseKeyValueList(std::wstring_view text, std::map<std::wstring, std::wstring>& map,
                                  std::wstring_view pairSeparators, std::wstring_view keyValueSeparators);
    // key=value; for each pair, with nothing between: 'type=file;size=12;'.
    static std::wstring formatKeyValueList(const std::vector<std::pair<std::wstring, std::wstring>>& pairs);

    // A copy with the first occurrence replaced (an empty search text is
    // found at the front).
    static std::wstring replaceFirstCopy(std::wstring_view text, std::wstring_view search,
                                         std::wstring_view replacement);
    // A copy with every occurrence replaced, left to right, never searching
    // inside a replacement. An empty search text changes nothing.
    static std::wstring replaceAllCopy(std::wstring_view text, std::wstring_view search,
                                       std::wstring_view replacement);
    // Erases the search text until none is left, including occurrences that
    // an erasure joins ('aabb' without 'ab' is empty). An empty search text
    // changes nothing.
    static void eraseAll(std::wstring& text, std::wstring_view search);

    // --- Whole files (bytes as characters of the same value, no decoding:
    // for ASCII and Latin-1 texts such as public-key files)

    // The file's bytes, one character each; empty when it cannot be opened.
    static std::wstring readFileToString(const std::wstring& path);
    // The file's bytes unchanged; empty when it cannot be opened.
    static std::string readFileToBytes(const std::wstring& path);
    // Creates or truncates the file and writes each character as one byte (a
    // character above 255 as '?'). False when the file cannot be opened or
    // not every byte could be written.
    static bool writeStringToFile(const std::wstring& path, std::wstring_view text);
};
