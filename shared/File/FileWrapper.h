#pragma once
// CFileWrapper: one open file and the path it was opened with, for the file
// transfers of every protocol. open() reports through FileOpenStatus and never
// throws; read, write, getLength, truncateAt and flush throw
// CFileWrapperException on failure.

#include "shared/File/FileHandle.h"
#include "shared/File/FileTypes.h"
#include "shared/File/FileWrapperException.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class FileOpenStatus {
    openedExisting = 0,
    created = 1,
    replacedExisting = 2,
    truncated = 3,
    notFound = 4,
    alreadyExists = 5,
    failed = 6,
};

class CFileWrapper {
public:
    // Open flags, combined by OR.
    // Access (mask 0x7): read, write, read and write, append; any other
    // value opens without data access.
    static constexpr unsigned kAccessMask = 0x7;
    static constexpr unsigned kRead = 0x0;
    static constexpr unsigned kWrite = 0x1;
    static constexpr unsigned kReadWrite = 0x2;
    static constexpr unsigned kAppend = 0x4;
    // Sharing (mask 0x70); accepted for callers, files are never locked here.
    static constexpr unsigned kShareMask = 0x70;
    static constexpr unsigned kShareRead = 0x20;
    static constexpr unsigned kShareWrite = 0x30;
    static constexpr unsigned kShareAll = 0x40;
    // Creation: kCreate creates or truncates (with kOpenExisting: opens or
    // creates without truncating); kCreateNew fails when the file exists;
    // kOpenExisting alone opens an existing file; none of them truncates an
    // existing file.
    static constexpr unsigned kCreate = 0x1000;
    static constexpr unsigned kCreateNew = 0x2000;
    static constexpr unsigned kOpenExisting = 0x4000;
    // Options.
    static constexpr unsigned kSequentialScan = 0x10000;
    static constexpr unsigned kOverlapped = 0x20000;
    static constexpr unsigned kBackupSemantics = 0x40000;

    static constexpr std::size_t kMessageBufferSize = CFileWrapperException::kMessageBufferSize;
    static constexpr std::size_t kFileNameBufferSize = 261;

    CFileWrapper() = default;
    ~CFileWrapper() = default;
    CFileWrapper(CFileWrapper&&) noexcept = default;
    CFileWrapper& operator=(CFileWrapper&&) noexcept = default;
    CFileWrapper(const CFileWrapper&) = delete;
    CFileWrapper& operator=(const CFileWrapper&) = delete;

    // Opens the file; the path is kept even when opening fails.
    FileOpenStatus open(const std::wstring& path, unsigned flags, DWORD attributes);
    // The same with normal attributes; true for statuses 0 to 3.
    bool open(const std::wstring& path, unsigned flags);
    // An absent path counts as an empty one.
    bool open(const wchar_t* path, unsigned flags);
    static bool succeeded(FileOpenStatus status) { return static_cast<int>(status) <= 3; }

    // True when no file was open or closing succeeded.
    bool close();

    // One read of up to count bytes; 0 at the end of the file.
    DWORD read(void* buffer, DWORD count);
    // Writes all bytes; a count of 2^32 or more throws without writing.
    void write(const void* buffer, std::uint64_t count);
    // Moves to the position and makes it the end of the file.
    void truncateAt(std::int64_t position);
    std::int64_t getLength() const;
    // The current offset, -1 on failure (never throws).
    std::int64_t getPosition() const;
    bool seekTo(std::int64_t position);
    static bool seekTo(int handle, std::int64_t position);
    // Pushes written data to the disk; no-op when closed.
    void flush();
    // Sets the times given (absent ones stay); the creation time cannot be
    // changed here and is ignored.
    bool setFileTimes(const FileTime* creation, const FileTime* lastAccess, const FileTime* lastWrite);
    bool getFileTimes(FileTime* creation, FileTime* lastWrite) const;

    // Hands the open file to the caller and leaves the wrapper closed.
    FileHandle detach();
    // Takes ownership of an open file (closing any file held before).
    void attach(FileHandle handle, const std::wstring& path);

    bool isOpen() const { return m_handle.isValid(); }
    int getHandle() const { return m_handle.get(); }
    const std::wstring& getPath() const { return m_path; }

private:
    int requireHandle() const;

    FileHandle m_handle;
    std::wstring m_path;
};

// The path of the file that an open descriptor refers to.
bool getFileNameFromHandle(int handle, std::wstring& name);
