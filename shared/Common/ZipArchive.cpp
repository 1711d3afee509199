#include "shared/Common/ZipArchive.h"

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/ZipEntryPath.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;
constexpr std::uint32_t kUnixFolder = 0040000;
constexpr std::uint32_t kDosFolderAttribute = 0x10;
constexpr int kTempNameAttempts = 100;
constexpr const char* kTempNamePrefix = ".zip-extract-";

// Owners of libzip's per-call objects.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileClose>;

class ZipError {
public:
    ZipError() { zip_error_init(&m_error); }
    ~ZipError() { zip_error_fini(&m_error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    zip_error_t* get() { return &m_error; }

private:
    zip_error_t m_error;
};

// Removes a temporary file unless the extraction that made it succeeded.
class TempFileGuard {
public:
    TempFileGuard(int folder, std::string name) : m_folder(folder), m_name(std::move(name)) {}
    ~TempFileGuard() {
        if (!m_name.empty())
            ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void keep() { m_name.clear(); }

private:
    int m_folder;
    std::string m_name;
};

std::string toUtf8Name(std::wstring name) {
    std::replace(name.begin(), name.end(), L'\\', L'/');
    return convert::WideToUtf8(name);
}

// The libzip compression level for ours: 0 is libzip's default.
zip_uint32_t compressionFlags(int level) { return level < 0 || level > 9 ? 0 : static_cast<zip_uint32_t>(level); }

std::string randomTempName() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = kTempNamePrefix;
    std::uint64_t value = generator();
    for (int i = 0; i < 16; ++i, value >>= 4)
        name.push_back(kHex[value & 0xF]);
    return name;
}

// Opens (creating it when missing) the folder name inside parent, refusing
// to follow a link there.
platform::UniqueFd openChildFolder(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
        return platform::UniqueFd();
    return platform::UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

bool CZipFileHeader::IsDirectory() const {
    if (isZipFolderName(fileName))
        return true;
    if (((externalAttributes >> 16) & kUnixTypeMask) == kUnixFolder)
        return true;
    return hostSystem == ZIP_OPSYS_DOS && (externalAttributes & kDosFolderAttribute) != 0;
}

bool CZipFileHeader::IsSymbolicLink() const {
    // Checked whatever system made the archive: a link mode is never a
    // plain file's attribute.
    return ((externalAttributes >> 16) & kUnixTypeMask) == kUnixSymlink;
}

void CZipArchive::ArchiveCloser::operator()(zip* archive) const { zip_discard(archive); }

CZipArchive::CZipArchive() = default;
CZipArchive::~CZipArchive() = default;

bool CZipArchive::Open(const std::wstring& path, int mode, std::uint64_t volumeSize) {
    if (m_archive || volumeSize != 0)
        return false;
    int flags = 0;
    switch (mode) {
    case zipOpen:
        flags = 0;
        break;
    case zipOpenReadOnly:
        flags = ZIP_RDONLY;
        break;
    case zipCreate:
        flags = ZIP_CREATE | ZIP_TRUNCATE;
        break;
    default:
        return false;
    }
    int error = 0;
    zip_t* archive = zip_open(convert::WideToUtf8(path).c_str(), flags, &error);
    if (archive == nullptr)
        return false;
    m_archive.reset(archive);
    m_path = path;
    m_readOnly = mode == zipOpenReadOnly;
    return true;
}

bool CZipArchive::IsClosed() const { return !m_archive; }

void CZipArchive::Close(int mode) {
    if (!m_archive)
        return;
    zip_t* archive = m_archive.release();
    m_password.clear();
    if (mode == afterException || m_readOnly) {
        zip_discard(archive);
        return;
    }
    if (zip_close(archive) == 0)
        return;
    const int cause = zip_error_code_zip(zip_get_error(archive));
    const std::wstring description = convert::Utf8ToWide(zip_strerror(archive));
    zip_discard(archive);
    throw CZipException(cause, description, m_path);
}

bool CZipArchive::SetPassword(const std::wstring& password) {
    if (!m_archive)
        return false;
    const std::string narrow = convert::WideToUtf8(password);
    if (!narrow.empty() && !m_readOnly && zip_encryption_method_supported(ZIP_EM_AES_256, 1) == 0)
        return false;
    if (zip_set_default_password(m_archive.get(), narrow.empty() ? nullptr : narrow.c_str()) != 0)
        return false;
    m_password = narrow;
    return true;
}

void CZipArchive::SetRootPath(const std::wstring& rootPath) { m_rootPath = rootPath; }

bool CZipArchive::writable() const { return m_archive && !m_readOnly; }

std::wstring CZipArchive::entryNameFor(const std::wstring& path) const {
    std::wstring name = path;
    if (!m_rootPath.empty() && name.starts_with(m_rootPath))
        name.erase(0, m_rootPath.size());
    const auto first = name.find_first_not_of(L'/');
    return first == std::wstring::npos ? std::wstring() : name.substr(first);
}

bool CZipArchive::addFolderEntry(const std::wstring& name) {
    std::string narrow = toUtf8Name(name);
    while (!narrow.empty() && narrow.back() == '/')
        narrow.pop_back();
    if (narrow.empty())
        return false;
    return zip_dir_add(m_archive.get(), narrow.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
}

bool CZipArchive::addFileEntry(const std::string& nativePath, const std::wstring& name, int level) {
    const std::string narrow = toUtf8Name(name);
    if (narrow.empty() || narrow.back() == '/')
        return false;
    ZipError error;
    SourcePtr source(zip_source_file_create(nativePath.c_str(), 0, 0, error.get()));
    if (!source)
        return false;
    const zip_int64_t index = zip_file_add(m_archive.get(), narrow.c_str(), source.get(), ZIP_FL_ENC_UTF_8);
    if (index < 0)
        return false;
    source.release(); // the archive owns it now
    const auto entry = static_cast<zip_uint64_t>(index);
    bool ok = zip_set_file_compression(m_archive.get(), entry, ZIP_CM_DEFLATE, compressionFlags(level)) == 0;
    if (ok && !m_password.empty())
        ok = zip_file_set_encryption(m_archive.get(), entry, ZIP_EM_AES_256, m_password.c_str()) == 0;
    if (!ok)
        zip_delete(m_archive.get(), entry);
    return ok;
}

bool CZipArchive::AddNewFile(const std::wstring& path, const std::wstring& nameInZip, int level) {
    if (!writable() || path.empty())
        return false;
    const std::string nativePath = convert::WideToUtf8(path);
    struct stat status {};
    if (::stat(nativePath.c_str(), &status) != 0)
        return false;
    const std::wstring name = nameInZip.empty() ? entryNameFor(path) : nameInZip;
    if (S_ISDIR(status.st_mode))
        return addFolderEntry(name);
    if (!S_ISREG(status.st_mode))
        return false;
    return addFileEntry(nativePath, name, level);
}

bool CZipArchive::addTree(const std::string& nativeFolder, bool recursive, int level) {
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(nativeFolder, error), end; !error && it != end; it.increment(error))
        children.push_back(it->path());
    if (error)
        return false;
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        const std::string nativeChild = child.string();
        const std::wstring name = entryNameFor(convert::Utf8ToWide(nativeChild));
        struct stat own {};
        if (::lstat(nativeChild.c_str(), &own) != 0)
            return false;
        struct stat target = own;
        if (S_ISLNK(own.st_mode) && ::stat(nativeChild.c_str(), &target) != 0)
            continue; // a dangling link has nothing to archive
        if (S_ISDIR(target.st_mode)) {
            if (!addFolderEntry(name))
                return false;
            if (recursive && S_ISDIR(own.st_mode) && !addTree(nativeChild, recursive, level))
                return false;
        } else if (S_ISREG(target.st_mode)) {
            if (!addFileEntry(nativeChild, name, level))
                return false;
        }
        // Sockets, pipes and devices hold nothing to archive.
    }
    return true;
}

bool CZipArchive::AddNewFiles(const std::wstring& folder, bool recursive, int level) {
    if (!writable() || folder.empty())
        return false;
    const std::string nativeFolder = convert::WideToUtf8(folder);
    struct stat status {};
    if (::stat(nativeFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    const std::wstring name = entryNameFor(folder);
    if (!name.empty() && !addFolderEntry(name))
        return false;
    return addTree(nativeFolder, recursive, level);
}

std::uint64_t CZipArchive::GetCount() const {
    if (!m_archive)
        return 0;
    const zip_int64_t count = zip_get_num_entries(m_archive.get(), 0);
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

bool CZipArchive::GetFileInfo(CZipFileHeader& header, std::uint64_t index) const {
    if (!m_archive)
        return false;
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(m_archive.get(), index, 0, &status) != 0)
        return false;
    header = CZipFileHeader();
    if ((status.valid & ZIP_STAT_NAME) && status.name != nullptr)
        header.fileName = convert::Utf8ToWide(status.name);
    if (status.valid & ZIP_STAT_SIZE)
        header.uncompressedSize = status.size;
    if (status.valid & ZIP_STAT_COMP_SIZE)
        header.compressedSize = status.comp_size;
    if (status.valid & ZIP_STAT_CRC)
        header.crc32 = status.crc;
    if (status.valid & ZIP_STAT_MTIME)
        header.modificationTime = status.mtime;
    if (status.valid & ZIP_STAT_ENCRYPTION_METHOD)
        header.encrypted = status.encryption_method != ZIP_EM_NONE;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive.get(), index, 0, &system, &attributes) != 0)
        return false;
    header.hostSystem = system;
    header.externalAttributes = attributes;
    return true;
}

void CZipArchive::throwArchiveError(int cause, const char* description) const {
    throw CZipException(cause, convert::Utf8ToWide(description ? description : "unknown zip error"), m_path);
}

bool CZipArchive::writeEntryFile(std::uint64_t index, int folder, const std::string& leafName,
                                 const CZipFileHeader& header, std::size_t bufferSize) {
    ZipFilePtr entry(zip_fopen_index(m_archive.get(), index, 0));
    if (!entry) {
        zip_error_t* error = zip_get_error(m_archive.get());
        throwArchiveError(zip_error_code_zip(error), zip_error_strerror(error));
    }

    std::string tempName;
    platform::UniqueFd out;
    for (int attempt = 0; attempt < kTempNameAttempts && !out; ++attempt) {
        tempName = randomTempName();
        out.reset(::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out && errno != EEXIST)
            return false;
    }
    if (!out)
        return false;
    TempFileGuard guard(folder, tempName);

    std::vector<char> buffer(std::max<std::size_t>(bufferSize, 1));
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (got < 0) {
            zip_error_t* error = zip_file_get_error(entry.get());
            throwArchiveError(zip_error_code_zip(error), zip_error_strerror(error));
        }
        if (got == 0)
            break;
        if (!platform::writeAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return false;
    }
    if (header.modificationTime != 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {header.modificationTime, 0}};
        ::futimens(out.get(), times);
    }
    if (::close(out.release()) != 0)
        return false;

    struct stat existing {};
    if (::fstatat(folder, leafName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
        return false;
    if (::renameat(folder, tempName.c_str(), folder, leafName.c_str()) != 0)
        return false;
    guard.keep();
    return true;
}

bool CZipArchive::ExtractFile(std::uint64_t index, const std::wstring& destination, bool fullPath,
                              const std::wstring& newName, std::size_t bufferSize) {
    if (!m_archive || destination.empty())
        return false;
    CZipFileHeader header;
    if (!GetFileInfo(header, index) || header.IsSymbolicLink())
        return false;
    const std::wstring& name = newName.empty() ? header.fileName : newName;
    auto components = zipEntryPathComponents(name);
    if (!components)
        return false;
    if (!fullPath && components->size() > 1)
        components->erase(components->begin(), components->end() - 1);
    const bool folderEntry = header.IsDirectory() || isZipFolderName(name);
    if (!folderEntry && components->empty())
        return false;

    // The destination is the caller's own folder: made when missing, and
    // reached as the caller named it.
    const std::string nativeDestination = convert::WideToUtf8(destination);
    std::error_code ignored;
    fs::create_directories(nativeDestination, ignored);
    platform::UniqueFd folder(::open(nativeDestination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return false;

    const std::size_t folders = folderEntry ? components->size() : components->size() - 1;
    for (std::size_t i = 0; i < folders; ++i) {
        folder = openChildFolder(folder.get(), convert::WideToUtf8((*components)[i]));
        if (!folder)
            return false;
    }
    if (folderEntry)
        return true;
    return writeEntryFile(index, folder.get(), convert::WideToUtf8(components->back()), header, bufferSize);
}
