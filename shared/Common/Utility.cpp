#include "shared/Common/Utility.h"

#include "platform/KnownFolders.h"
#include "platform/LastError.h"
#include "platform/UniqueFd.h"
#include "platform/VersionInfo.h"
#include "platform/WriteAll.h"
#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/ProcessInfo.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

constexpr wchar_t kNoErrorText[] = L"Attempt to get error message failed";

// ---------------------------------------------------------------------------
// Version block

constexpr std::size_t kQueryPathCapacity = 1024;

// "\StringFileInfo\llllcccc\name"; nothing when it does not fit the query
// buffer (terminator included).
std::optional<std::wstring> stringQueryPath(const platform::VersionTranslation& t, const std::wstring& name) {
    wchar_t prefix[32];
    std::swprintf(prefix, std::size(prefix), L"\\StringFileInfo\\%04x%04x\\", static_cast<unsigned>(t.language),
                  static_cast<unsigned>(t.codePage));
    std::wstring path = prefix + name;
    if (path.size() >= kQueryPathCapacity)
        return std::nullopt;
    return path;
}

// The comma-separated pieces of a product version, first three joined by
// dots when there are at least three.
struct ProductVersionPieces {
    std::wstring text;
    std::vector<std::wstring> pieces;
};

ProductVersionPieces splitProductVersion(std::wstring_view productVersion) {
    ProductVersionPieces result{std::wstring(productVersion), {}};
    tokenizeString(productVersion, result.pieces, L",");
    if (result.pieces.size() >= 3) {
        for (std::size_t i = 0; i < 3; ++i)
            trim(result.pieces[i], kWhitespaceChars);
        result.text = result.pieces[0] + L"." + result.pieces[1] + L"." + result.pieces[2];
    }
    if (result.pieces.size() >= 4)
        trim(result.pieces[3], kWhitespaceChars);
    return result;
}

// ---------------------------------------------------------------------------
// GUIDs

constexpr std::size_t kGuidBytes = 16;
using GuidBytes = std::array<unsigned char, kGuidBytes>;

// A new random GUID (version 4, RFC 4122 variant) as its 16 bytes in memory
// order: the first three fields little-endian, then the last 8 bytes.
std::optional<GuidBytes> newGuid() {
    GuidBytes bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        return std::nullopt;
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40); // high nibble of the third field
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

std::wstring guidRegistryFormat(const GuidBytes& b) {
    const unsigned long data1 = static_cast<unsigned long>(b[0]) | (static_cast<unsigned long>(b[1]) << 8) |
                                (static_cast<unsigned long>(b[2]) << 16) | (static_cast<unsigned long>(b[3]) << 24);
    const unsigned data2 = static_cast<unsigned>(b[4]) | (static_cast<unsigned>(b[5]) << 8);
    const unsigned data3 = static_cast<unsigned>(b[6]) | (static_cast<unsigned>(b[7]) << 8);
    wchar_t text[64] = {};
    const int count = std::swprintf(text, std::size(text),
                                    L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                                    b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    if (count <= 0)
        return {};
    return std::wstring(text, static_cast<std::size_t>(count));
}

// ---------------------------------------------------------------------------
// Local application data

// Win32 codes a status query reports for a path that is simply not there.
bool isNotFoundError(DWORD code) {
    constexpr DWORD kBadNetPath = 53;
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == kBadNetPath ||
           code == ERROR_INVALID_NAME;
}

void logDirectoryFailure(const std::filesystem::path& path, std::optional<DWORD> error) {
    const auto logger = loggers::server();
    const std::wstring reason = error ? getErrorText(*error) : std::wstring(L"unspecified");
    XLOG_WARN(logger, L"Unable to create directory path \"" << convert::Utf8ToWide(path.string()) << L"\" : \""
                                                            << reason << L"\"");
}

constexpr std::size_t kThreadNameBytes = 15;

} // namespace

// ===========================================================================
// Error texts

std::wstring getErrorText(DWORD code) {
    try {
        std::wstring text = platform::systemMessage(code);
        if (text.empty())
            return kNoErrorText;
        return text;
    } catch (...) {
        // Only an allocation failure can get here; the caller still gets a text.
        return kNoErrorText;
    }
}

std::wstring getLastErrorText() {
    const DWORD code = platform::getLastError();
    return getErrorText(code);
}

std::wstring getComErrorText(HRESULT code) {
    // Interface-facility codes 0x0201 to 0xFFFF are numbered from 0x200.
    constexpr DWORD kFacilityMask = 0x07FF0000u;
    constexpr DWORD kFacilityInterface = 0x00040000u;
    constexpr DWORD kCodeMask = 0x0000FFFFu;
    constexpr DWORD kDispatchCodeBase = 0x0200u;

    const auto bits = static_cast<DWORD>(code);
    std::wstring text = platform::systemMessage(bits);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    if (!text.empty())
        return text;
    const bool failed = (bits & 0x80000000u) != 0;
    wchar_t buffer[64];
    if (failed && (bits & kFacilityMask) == kFacilityInterface && (bits & kCodeMask) > kDispatchCodeBase)
        std::swprintf(buffer, std::size(buffer), L"IDispatch error #%d",
                      static_cast<int>((bits & kCodeMask) - kDispatchCodeBase));
    else
        std::swprintf(buffer, std::size(buffer), L"Unknown error 0x%0lX", static_cast<unsigned long>(bits));
    return buffer;
}

DWORD formatErrorMessage(DWORD code, wchar_t* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0)
        return 0;
    std::wmemset(buffer, L'\0', capacity);
    if (capacity < 2)
        return 0;
    std::wstring text;
    try {
        text = platform::systemMessage(code);
    } catch (...) {
        return 0;
    }
    // Room for capacity - 2 characters and the terminator; a longer text is cut.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size(), capacity - 2));
    std::wmemcpy(buffer, text.data(), count);
    return count;
}

// ===========================================================================
// Version

bool CUtility::getVersionInfo(CVersion& version) {
    const auto logger = loggers::server();
    const std::wstring path = CProcessInfo::getExecutablePath();
    if (path.empty())
        return false;
    const auto block = platform::VersionBlock::read(convert::WideToUtf8(path));
    if (!block) {
        XLOG_ERROR(logger, L"The function GetFileVersionInfoSize in getVersionInfo failed: " << getLastErrorText());
        return false;
    }
    const platform::FixedFileInfo& info = block->fixedInfo();
    version = CVersion(static_cast<int>(info.fileVersionMS >> 16), static_cast<int>(info.fileVersionMS & 0xFFFFu),
                       static_cast<int>(info.fileVersionLS >> 16), static_cast<int>(info.fileVersionLS & 0xFFFFu));
    return true;
}

std::wstring CUtility::getVersionString(const std::wstring& name) {
    std::wstring result;
    const std::wstring path = CProcessInfo::getExecutablePath();
    if (path.empty())
        return result;
    const auto block = platform::VersionBlock::read(convert::WideToUtf8(path));
    if (!block)
        return result;
    // Every translation is tried; the last one that has the value wins.
    for (const auto& translation : block->translations()) {
        const auto query = stringQueryPath(translation, name);
        if (!query)
            continue;
        if (auto value = block->queryString(*query))
            result = std::move(*value);
    }
    return result;
}

std::wstring CUtility::formatProductVersion(std::wstring_view productVersion) {
    ProductVersionPieces v = splitProductVersion(productVersion);
    if (v.pieces.size() >= 4)
        v.text += L"." + v.pieces[3];
    return v.text;
}

std::wstring CUtility::formatProductVersionText(std::wstring_view productVersion, std::wstring_view specialBuild) {
    ProductVersionPieces v = splitProductVersion(productVersion);
    if (!specialBuild.empty()) {
        std::wstring note(specialBuild);
        if (v.pieces.size() >= 4)
            note += L" " + v.pieces[3];
        v.text += L" " + note;
    } else if (v.pieces.size() >= 4 && v.pieces[3] != L"0") {
        v.text += L"." + v.pieces[3];
    }
    return v.text;
}

std::wstring CUtility::getProductVersion() {
    return formatProductVersion(getVersionString(L"ProductVersion"));
}

std::wstring CUtility::getProductVersionText() {
    const std::wstring productVersion = getVersionString(L"ProductVersion");
    return formatProductVersionText(productVersion, getVersionString(L"SpecialBuild"));
}

DWORD CUtility::getDllVersion(const std::wstring& fileName) {
    const auto info = platform::queryDllVersion(convert::WideToUtf8(fileName));
    if (!info)
        return 0;
    return ((info->major & 0xFFFFu) << 16) | (info->minor & 0xFFFFu);
}

// ===========================================================================
// Paths

bool CUtility::getExecutableDirectory(std::wstring& path, std::wstring& folder) {
    path = CProcessInfo::getExecutablePath();
    if (path.empty())
        return false;
    const auto separator = path.find_last_of(L"/\\");
    folder = separator == std::wstring::npos ? path : path.substr(0, separator);
    return folder != path;
}

bool CUtility::getProgramPaths(const std::wstring& company, const std::wstring& product, std::wstring& path,
                               std::wstring& folder, std::wstring& data) {
    folder.clear();
    data.clear();
    std::string root;
    if (platform::getKnownFolderPath(platform::KnownFolder::ProgramData, root) == 0) {
        // A folder that cannot be made shows up when a file in it is written.
        std::error_code ignored;
        std::filesystem::path dataPath = std::filesystem::path(root) / convert::WideToUtf8(company);
        std::filesystem::create_directory(dataPath, ignored);
        dataPath /= convert::WideToUtf8(product);
        std::filesystem::create_directory(dataPath, ignored);
        data = convert::Utf8ToWide(dataPath.string());
    }
    return getExecutableDirectory(path, folder);
}

std::optional<std::filesystem::path> CUtility::findLocalAppDataPath(const std::wstring& company,
                                                                    const std::wstring& product) {
    const auto logger = loggers::server();
    std::string root;
    if (const HRESULT hr = platform::getKnownFolderPath(platform::KnownFolder::LocalAppData, root); hr != 0) {
        XLOG_WARN(logger, L"Unable to retrieve local app data folder \"" << getErrorText(static_cast<DWORD>(hr))
                                                                         << L"\"");
        return std::nullopt;
    }
    const std::filesystem::path path =
        std::filesystem::path(root) / convert::WideToUtf8(company) / convert::WideToUtf8(product);

    std::error_code statusError;
    const auto status = std::filesystem::status(path, statusError);
    if (status.type() != std::filesystem::file_type::not_found) {
        if (statusError) {
            const DWORD code = platform::win32FromErrno(statusError.value());
            if (!isNotFoundError(code)) {
                logDirectoryFailure(path, code);
                return std::nullopt;
            }
        } else {
            return path; // exists, whatever its type
        }
    }

    std::error_code createError;
    const bool created = std::filesystem::create_directories(path, createError);
    if (createError) {
        logDirectoryFailure(path, platform::win32FromErrno(createError.value()));
        return std::nullopt;
    }
    // Not created but no error: someone else made it in the meantime.
    std::error_code ignored;
    if (!created && !std::filesystem::is_directory(path, ignored)) {
        logDirectoryFailure(path, std::nullopt);
        return std::nullopt;
    }
    return path;
}

// ===========================================================================
// Threads

void CUtility::setThreadName(DWORD threadId, const char* name) {
    if (name == nullptr)
        return;
    const std::string shortName(name, ::strnlen(name, kThreadNameBytes));
    if (threadId == getCurrentThreadId()) {
        ::pthread_setname_np(::pthread_self(), shortName.c_str());
        return;
    }
    // Another thread of this process: its name is its task's "comm" entry.
    std::ofstream comm("/proc/self/task/" + std::to_string(threadId) + "/comm");
    if (comm)
        comm << shortName;
}

DWORD CUtility::getCurrentThreadId() {
    // Asked several times per transfer; the system call is made once per
    // thread. A thread keeps its id for its life.
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

// ===========================================================================
// Identifiers

std::wstring CUtility::createGuidString() {
    const auto guid = newGuid();
    if (!guid)
        return {};
    return guidRegistryFormat(*guid);
}

std::wstring CUtility::createGuidStringNoBraces() {
    const std::wstring text = createGuidString();
    if (text.size() < 2)
        return {};
    return text.substr(1, text.size() - 2);
}

std::wstring CUtility::createGuidBase64Url() {
    return convert::Utf8ToWide(createGuidBase64UrlUtf8());
}

std::string CUtility::createGuidBase64UrlUtf8() {
    const auto guid = newGuid();
    if (!guid)
        return {};
    return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(guid->data()), guid->size()));
}

// ===========================================================================
// Texts

namespace {

constexpr wchar_t kCrLf[] = L"\r\n";
constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";
// Reply code and the '-' or ' ' after it.
constexpr std::size_t kReplyCodePrefixLength = 4;

void appendReplyLine(std::wstring& reply, std::wstring_view code, std::wstring_view line, bool last) {
    reply += code;
    reply += last ? L' ' : L'-';
    for (const wchar_t c : line) {
        if (c != L'\r')
            reply += c;
    }
    reply += kCrLf;
}

} // namespace

void CUtility::toHexDigits(std::uint32_t value, wchar_t* buffer, std::size_t count) {
    for (std::size_t i = count; i > 0; --i) {
        buffer[i - 1] = kHexDigits[value & 0xFu];
        value >>= 4;
    }
    buffer[count] = L'\0';
}

std::wstring CUtility::toCrlfText(std::wstring_view text) {
    std::wstring result(text);
    for (std::size_t pos = result.find(L'\n'); pos != std::wstring::npos; pos = result.find(L'\n', pos + 2))
        result.insert(pos, 1, L'\r');
    if (!result.ends_with(kCrLf))
        result += kCrLf;
    return result;
}

std::wstring CUtility::stripReplyCodes(std::wstring_view text, std::wstring_view separator) {
    std::wstring result;
    result.reserve(text.size());
    std::vector<std::wstring> lines;
    tokenizeString(text, lines, L"\r\n");
    for (const std::wstring& line : lines) {
        if (line.size() > kReplyCodePrefixLength)
            result.append(line, kReplyCodePrefixLength);
        result += separator;
    }
    return result;
}

std::wstring CUtility::formatReplyLines(const std::vector<std::wstring>& lines, std::wstring_view code) {
    std::wstring reply;
    if (lines.empty()) {
        appendReplyLine(reply, code, L"", true);
        return reply;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        appendReplyLine(reply, code, lines[i], i + 1 == lines.size());
    return reply;
}

std::wstring CUtility::formatReplyText(std::wstring_view text, std::wstring_view code) {
    std::vector<std::wstring> lines;
    tokenizeString(text, lines, L"\n");
    return formatReplyLines(lines, code);
}

void CUtility::parseKeyValueList(std::wstring_view text, std::map<std::wstring, std::wstring>& map,
                                 std::wstring_view pairSeparators, std::wstring_view keyValueSeparators) {
    std::size_t start = text.find_first_not_of(pairSeparators);
    while (start != std::wstring_view::npos) {
        const std::size_t end = text.find_first_of(pairSeparators, start);
        const std::wstring token = trimCopy(text.substr(start, end == std::wstring_view::npos ? end : end - start),
                                            kWhitespaceChars);
        const std::size_t split = token.find_first_of(keyValueSeparators);
        if (split != std::wstring::npos)
            map.insert_or_assign(token.substr(0, split), token.substr(split + 1));
        if (end == std::wstring_view::npos)
            break;
        start = text.find_first_not_of(pairSeparators, end);
    }
}

std::wstring CUtility::formatKeyValueList(const std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
    std::wstring result;
    for (const auto& [key, value] : pairs) {
        result += key;
        result += L'=';
        result += value;
        result += L';';
    }
    return result;
}

std::wstring CUtility::replaceFirstCopy(std::wstring_view text, std::wstring_view search,
                                        std::wstring_view replacement) {
    std::wstring result(text);
    const std::size_t pos = result.find(search);
    if (pos != std::wstring::npos)
        result.replace(pos, search.size(), replacement);
    return result;
}

std::wstring CUtility::replaceAllCopy(std::wstring_view text, std::wstring_view search,
                                      std::wstring_view replacement) {
    std::wstring result(text);
    replaceAll(result, search, replacement);
    return result;
}

void CUtility::eraseAll(std::wstring& text, std::wstring_view search) {
    // An empty search text would be found forever.
    if (search.empty())
        return;
    for (std::size_t pos = text.find(search); pos != std::wstring::npos; pos = text.find(search))
        text.erase(pos, search.size());
}

// ===========================================================================
// Whole files

namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the process's umask
constexpr std::size_t kReadChunk = 64 * 1024;

// The file's bytes; nothing when it cannot be opened. A read error after
// opening ends the text where it happened.
std::optional<std::string> readWholeFile(const std::wstring& path) {
    const platform::UniqueFd fd(::open(convert::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string bytes;
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

} // namespace

std::wstring CUtility::readFileToString(const std::wstring& path) {
    const auto bytes = readWholeFile(path);
    if (!bytes)
        return {};
    std::wstring text;
    text.reserve(bytes->size());
    for (const char byte : *bytes)
        text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    return text;
}

std::string CUtility::readFileToBytes(const std::wstring& path) {
    auto bytes = readWholeFile(path);
    return bytes ? std::move(*bytes) : std::string();
}

bool CUtility::writeStringToFile(const std::wstring& path, std::wstring_view text) {
    platform::UniqueFd fd(
        ::open(convert::WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode));
    if (!fd)
        return false;
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text)
        bytes += static_cast<unsigned long>(c) <= 0xFFu ? static_cast<char>(static_cast<unsigned char>(c)) : '?';
    const bool written = platform::writeAll(fd.get(), bytes);
    return ::close(fd.release()) == 0 && written;
}
