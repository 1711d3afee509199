#include "shared/Common/Crc32Static.h"

#include "platform/LastError.h"
#include "platform/UniqueFd.h"
#include "shared/Common/CharConvert.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD kCrcPolynomial = 0xEDB88320u;
constexpr DWORD kCrcInitial = 0xFFFFFFFFu;
constexpr std::size_t kReadBufferSize = 4096;

constexpr std::array<DWORD, 256> makeCrcTable() {
    std::array<DWORD, 256> table{};
    for (DWORD i = 0; i < 256; ++i) {
        DWORD value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ kCrcPolynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<DWORD, 256> kCrcTable = makeCrcTable();

void foldBytes(const unsigned char* bytes, std::size_t count, DWORD& crcRegister) {
    for (std::size_t i = 0; i < count; ++i)
        CCrc32Static::updateCrc(bytes[i], crcRegister);
}

// Reads into buffer, retrying interrupted calls. -1 with errno on failure.
ssize_t readSome(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Folds the bytes of fd from its current position into the register: up to
// the end of the file when limit is 0, else exactly limit bytes.
DWORD foldFile(int fd, std::uint64_t limit, DWORD& crcRegister) {
    std::array<unsigned char, kReadBufferSize> buffer{};
    std::uint64_t left = limit;
    for (;;) {
        const std::size_t want = limit == 0 ? buffer.size() : static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (limit != 0 && want == 0)
            return ERROR_SUCCESS;
        const ssize_t got = readSome(fd, buffer.data(), want);
        if (got < 0)
            return platform::win32FromErrno(errno);
        if (got == 0)
            return limit == 0 ? ERROR_SUCCESS : CCrc32Static::kErrorHandleEof;
        foldBytes(buffer.data(), static_cast<std::size_t>(got), crcRegister);
        left -= static_cast<std::uint64_t>(got);
    }
}

DWORD crcOfOpenFile(int fd, DWORD& crcRegister, std::uint64_t start, std::uint64_t end) {
    struct stat status {};
    const bool sizeKnown = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const std::uint64_t size = sizeKnown ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (start != 0) {
        if (sizeKnown && size < start)
            return CCrc32Static::kErrorHandleEof;
        if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0)
            return platform::win32FromErrno(errno);
    }
    if (end != 0) {
        if (end < start)
            return CCrc32Static::kErrorCrc;
        if (sizeKnown && size < end)
            return CCrc32Static::kErrorHandleEof;
    }
    ::posix_fadvise(fd, static_cast<off_t>(start), 0, POSIX_FADV_SEQUENTIAL);
    if (end != 0 && end == start)
        return ERROR_SUCCESS;
    return foldFile(fd, end == 0 ? 0 : end - start, crcRegister);
}

} // namespace

void CCrc32Static::updateCrc(unsigned char byte, DWORD& crcRegister) {
    crcRegister = (crcRegister >> 8) ^ kCrcTable[(crcRegister ^ byte) & 0xFFu];
}

DWORD CCrc32Static::crcOfBuffer(const void* bytes, std::size_t count, DWORD& crc) {
    DWORD crcRegister = kCrcInitial;
    foldBytes(static_cast<const unsigned char*>(bytes), count, crcRegister);
    crc = ~crcRegister;
    return ERROR_SUCCESS;
}

DWORD CCrc32Static::crcOfFileRange(const std::wstring& path, DWORD& crc, std::uint64_t start, std::uint64_t end) {
    DWORD crcRegister = kCrcInitial;
    DWORD result = ERROR_SUCCESS;
    try {
        const std::string nativePath = convert::WideToUtf8(path);
        platform::UniqueFd file(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file)
            result = platform::setLastErrorFromErrno();
        else
            result = crcOfOpenFile(file.get(), crcRegister, start, end);
    } catch (...) {
        result = kErrorCrc;
    }
    crc = ~crcRegister;
    return result;
}
