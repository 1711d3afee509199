#include "platform/LastError.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;

constexpr DWORD kErrnoCodeBit = 0x20000000u;
constexpr DWORD kErrorBadNetPath = 53;              // ERROR_BAD_NETPATH
constexpr DWORD kErrorResourceTypeNotFound = 1813;  // ERROR_RESOURCE_TYPE_NOT_FOUND

struct ErrnoMapping {
    int err;
    DWORD code;
};

constexpr ErrnoMapping kErrnoMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},     {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},      {EPERM, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},     {EROFS, ERROR_WRITE_PROTECT},
    {EBUSY, ERROR_BUSY},                {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},          {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},  {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},   {EISDIR, ERROR_DIRECTORY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME}, {ETIMEDOUT, ERROR_TIMEOUT},
    {ENOTSUP, ERROR_NOT_SUPPORTED},     {ECONNREFUSED, ERROR_CONNECTION_REFUSED},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
};

// Messages of the Windows codes that have no errno twin.
struct CodeText {
    DWORD code;
    std::wstring_view text;
};

constexpr CodeText kCodeTexts[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, L"The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, L"There are no more files."},
    {ERROR_WRITE_PROTECT, L"The media is write protected."},
    {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, L"The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, L"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_DIR_NOT_EMPTY, L"The directory is not empty."},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid."},
    {ERROR_BUSY, L"The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_MORE_DATA, L"More data is available."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available."},
    {ERROR_DIRECTORY, L"The directory name is invalid."},
    {ERROR_INVALID_FLAGS, L"Invalid flags."},
    {ERROR_BADKEY, L"The configuration registry key is invalid."},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, L"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written."},
    {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_SERVICE_ALREADY_RUNNING, L"An instance of the service is already running."},
    {ERROR_SERVICE_DOES_NOT_EXIST, L"The specified service does not exist as an installed service."},
    {ERROR_SERVICE_NOT_ACTIVE, L"The service has not been started."},
    {ERROR_SERVICE_EXISTS, L"The specified service already exists."},
    {ERROR_NO_UNICODE_TRANSLATION, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_NOT_FOUND, L"Element not found."},
    {ERROR_CONNECTION_REFUSED, L"The remote computer refused the network connection."},
    {ERROR_ALREADY_INITIALIZED, L"An attempt was made to perform an initialization operation when initialization has already been completed."},
    {ERROR_PRIVILEGE_NOT_HELD, L"A required privilege is not held by the client."},
    {ERROR_INTERNAL_ERROR, L"An internal error occurred."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired."},
    {ERROR_CANT_RESOLVE_FILENAME, L"The name of the file cannot be resolved by the system."},
    {ERROR_FILE_READ_ONLY, L"The specified file is read only."},
    {kErrorBadNetPath, L"The network path was not found."},
    {kErrorResourceTypeNotFound, L"The specified resource type cannot be found in the image file."},
};

// HRESULTs of their own (not wrapped Win32 codes) that COM-style callers report.
constexpr CodeText kHresultTexts[] = {
    {0x80004001u, L"Not implemented"},
    {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},
    {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"},
    {0x8000FFFFu, L"Catastrophic failure"},
};

// An HRESULT that wraps a Win32 code (facility 7, failure bit set).
constexpr DWORD kWin32HresultMask = 0xFFFF0000u;
constexpr DWORD kWin32HresultPrefix = 0x80070000u;

std::wstring_view findText(DWORD code) {
    for (const auto& t : kCodeTexts)
        if (t.code == code)
            return t.text;
    return {};
}

std::wstring widen(const char* text) {
    std::wstring out;
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p)); // strerror texts are ASCII
    return out;
}
} // namespace

DWORD getLastError() noexcept { return t_lastError; }
void setLastError(DWORD code) noexcept { t_lastError = code; }

DWORD win32FromErrno(int err) noexcept {
    if (err == 0)
        return ERROR_SUCCESS;
    for (const auto& m : kErrnoMap)
        if (m.err == err)
            return m.code;
    return kErrnoCodeBit | static_cast<DWORD>(err);
}

DWORD setLastErrorFromErrno() noexcept {
    const DWORD code = win32FromErrno(errno);
    t_lastError = code;
    return code;
}

std::wstring systemMessage(DWORD code) {
    if (const auto text = findText(code); !text.empty())
        return std::wstring(text);
    if ((code & kWin32HresultMask) == kWin32HresultPrefix) {
        if (const auto text = findText(code & ~kWin32HresultMask); !text.empty())
            return std::wstring(text);
    }
    for (const auto& t : kHresultTexts)
        if (t.code == code)
            return std::wstring(t.text);
    if ((code & kErrnoCodeBit) != 0 && (code & ~kErrnoCodeBit) < 4096) {
        char buf[256];
        // GNU strerror_r returns the text, which may not be buf.
        const char* text = strerror_r(static_cast<int>(code & ~kErrnoCodeBit), buf, sizeof buf);
        if (text && std::strncmp(text, "Unknown error", 13) != 0)
            return widen(text);
    }
    return {};
}

} // namespace platform
