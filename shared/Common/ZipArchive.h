#pragma once
// One zip archive, opened for reading, for changing or created anew, over
// libzip. Entry names use '/' between folders and are stored as UTF-8.
//
// Adding registers the file; its bytes are read and compressed when the
// archive is closed, so Close reports failures to read them. Extraction
// writes only below the destination folder: it refuses entry names that are
// absolute or climb above it, and symbolic-link entries; it never follows a
// link found there (folders on the way are opened without following links,
// and each file is written to a temporary file in its folder and renamed
// over the target, which replaces an existing file or link itself).
//
// Failures of the archive itself (corrupt data, a wrong or missing password,
// an archive that cannot be written) throw CZipException; everything else
// reports by its result.

#include "shared/Common/ZipException.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

struct zip;

// What an archive says about one entry.
struct CZipFileHeader {
    std::wstring fileName;            // as stored, '/' between folders
    std::uint64_t uncompressedSize = 0;
    std::uint64_t compressedSize = 0;
    std::uint32_t crc32 = 0;
    std::time_t modificationTime = 0;
    std::uint8_t hostSystem = 0;      // ZIP_OPSYS_* of the archiver
    std::uint32_t externalAttributes = 0;
    bool encrypted = false;

    std::wstring GetFileName() const { return fileName; }
    // A folder: the name ends with a separator, or the attributes say so.
    bool IsDirectory() const;
    // A symbolic link: the attributes' upper half holds a Unix link mode.
    bool IsSymbolicLink() const;
};

class CZipArchive {
public:
    enum OpenMode {
        zipOpen = 1,         // an existing archive, which may be changed
        zipOpenReadOnly = 3, // an existing archive, only read
        zipCreate = 4,       // a new archive, replacing any file at the path
    };
    enum CloseMode {
        afterNormal = 0,    // write the changes
        afterException = 1, // abandon the changes
    };
    static constexpr std::size_t kDefaultBufferSize = 65536;

    CZipArchive();
    ~CZipArchive(); // abandons the changes of an archive that was not closed
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // False when the archive cannot be opened or created, when this object
    // already holds an open archive, or for a volume size other than 0
    // (archives split into volumes are not supported).
    bool Open(const std::wstring& path, int mode = zipOpen, std::uint64_t volumeSize = 0);
    bool IsClosed() const;
    // Writes the changes (afterNormal) or abandons them (afterException).
    // Throws CZipException when the archive cannot be written; the archive
    // is closed either way. Nothing happens when it is already closed.
    void Close(int mode = afterNormal);

    // Sets the password for reading encrypted entries and, in an archive
    // being written, for encrypting (AES-256) the files added after it. An
    // empty password clears it. False when no archive is open or the
    // encryption is not available.
    bool SetPassword(const std::wstring& password);

    // Names of added entries are their paths with this text cut off the
    // front; paths outside it keep their whole path, less the leading '/'.
    void SetRootPath(const std::wstring& rootPath);

    // Adds one file (its contents, following a link) under the name given,
    // or under its name relative to the root path when none is given; a
    // folder becomes a folder entry. level: -1 for the default, else 0..9.
    // False when the archive cannot be changed, the path is neither a
    // regular file nor a folder, or the entry cannot be added.
    bool AddNewFile(const std::wstring& path, const std::wstring& nameInZip = std::wstring(), int level = -1);

    // Adds the folder and every folder and file below it (with recursive)
    // under their names relative to the root path, in name order. Links to
    // files add the file's contents; links to folders add a folder entry and
    // are not followed. False on the first failure to list or add.
    bool AddNewFiles(const std::wstring& folder, bool recursive = true, int level = -1);

    std::uint64_t GetCount() const;
    bool GetFileInfo(CZipFileHeader& header, std::uint64_t index) const;

    // Extracts one entry below destination (created when missing), under
    // newName when given, else under the entry's own name; without fullPath
    // only the last component of the name is used. An existing file or link
    // at the target is replaced; an existing folder is not. False for a
    // refused name or entry, and when the target cannot be written.
    bool ExtractFile(std::uint64_t index, const std::wstring& destination, bool fullPath = true,
                     const std::wstring& newName = std::wstring(), std::size_t bufferSize = kDefaultBufferSize);

private:
    struct ArchiveCloser {
        void operator()(zip* archive) const;
    };

    bool writable() const;
    std::wstring entryNameFor(const std::wstring& path) const;
    bool addFolderEntry(const std::wstring& name);
    bool addFileEntry(const std::string& nativePath, const std::wstring& name, int level);
    bool addTree(const std::string& nativeFolder, bool recursive, int level);
    bool writeEntryFile(std::uint64_t index, int folder, const std::string& leafName, const CZipFileHeader& header,
                        std::size_t bufferSize);
    [[noreturn]] void throwArchiveError(int cause, const char* description) const;

    std::unique_ptr<zip, ArchiveCloser> m_archive;
    std::wstring m_path;
    std::wstring m_rootPath;
    std::string m_password;
    bool m_readOnly = false;
};
