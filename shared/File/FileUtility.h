#pragma once
// CFileUtility: the file functions between the protocols and the file
// system: joining a client's path to a virtual folder, temporary files beside
// a target, the folder for upload parts, and the owner of a file.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

class CFileUtility {
public:
    CFileUtility() = delete;

    // Joins a virtual folder and a path a client sent ('/' separates; a '\'
    // counts as '/'), then resolves "." and ".." segments. The result is
    // empty, and one ERROR line is logged on "server.user.http", when the
    // path climbs above the start of the virtual tree.
    static std::wstring combinePaths(const std::wstring& basePath, const std::wstring& relativePath);

    // The two resolving steps of combinePaths. removeDotSegments drops "."
    // segments; resolveDotDotSegments resolves ".." (and longer runs of dots,
    // n dots climbing n - 1 levels) and returns false when the path climbs
    // above its start.
    static void removeDotSegments(std::wstring& path);
    static bool resolveDotDotSegments(std::wstring& path);

    // Creates a new empty file, with a unique name that starts with the first
    // three characters of the target's name, in the target's folder, and
    // returns its path. False without a '/' in the target (output untouched);
    // on a failure to create it the output is the folder and '/' and an ERROR
    // line is logged on "server".
    static bool generateTempFilenameFromFilePath(const std::wstring& targetPath, std::wstring& outputPath);

    // The folder for upload parts: the configured one (cut to the buffer),
    // else the system's temporary folder ending in '/'. False (logged on
    // "server.user.http") when that cannot be had or does not fit.
    static bool getTempUploadDirectory(const std::wstring& configuredDirectory, wchar_t* buffer,
                                       std::size_t bufferSize);

    // The account names of the file's owner and group. False, with both
    // buffers empty, when the file or its owner's name cannot be had or does
    // not fit; a group without a name gives an empty group.
    static bool getFileOwner(const std::wstring& path, wchar_t* owner, std::size_t ownerSize, wchar_t* group,
                             std::size_t groupSize);
};

// True when the text holds any of < > : " | ? *.
bool hasInvalidPathChars(std::wstring_view text);

// Splits the text around the character at the position; both parts trimmed
// of blanks, tabs, CR and LF. (false, "", "") for std::wstring::npos.
std::tuple<bool, std::wstring, std::wstring> splitKeyValueAt(const std::wstring& text, std::size_t position);

// True when the text ends with the suffix (an empty or absent suffix always does).
bool endsWith(const std::wstring& text, const wchar_t* suffix);
