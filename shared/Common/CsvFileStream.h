#pragma once
// The files behind the CSV readers and writer: opening with the sharing the
// readers and writer ask for (advisory locks, taken without waiting), a
// narrow read buffer that turns a failed read into a stream error, and a
// wide write buffer that writes UTF-8 with a byte-order mark and CR LF line
// ends.

#include "platform/UniqueFd.h"

#include <array>
#include <streambuf>
#include <string>

namespace csvfile {

enum class Sharing { SharedRead, Exclusive };

// Opens an existing file for reading under a shared or exclusive lock. An
// invalid descriptor, with errno set, when it cannot be opened or locked.
platform::UniqueFd openForReading(const std::wstring& path, Sharing sharing);

// Creates or truncates the file for writing under an exclusive lock. An
// invalid descriptor, with errno set, on failure.
platform::UniqueFd openForWriting(const std::wstring& path);

// Reads bytes from a descriptor it owns. A failed read throws out of
// underflow, which the stream reading from it records as badbit.
class ReadBuf : public std::streambuf {
public:
    explicit ReadBuf(platform::UniqueFd fd) : m_fd(std::move(fd)) {}

protected:
    int_type underflow() override;

private:
    platform::UniqueFd m_fd;
    std::array<char, 8192> m_buffer{};
};

// Writes wide text to a descriptor it owns as UTF-8, the byte-order mark
// first and every LF as CR LF. A failed write makes the stream bad.
class Utf8WriteBuf : public std::wstreambuf {
public:
    explicit Utf8WriteBuf(platform::UniqueFd fd);
    ~Utf8WriteBuf() override;

    // Writes what is buffered and closes the file; false when either fails
    // (and on every later call).
    bool close();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool flushBuffer();
    bool writeBytes(const std::string& bytes);

    platform::UniqueFd m_fd;
    std::array<wchar_t, 4096> m_buffer{};
    bool m_bomPending = true;
    bool m_failed = false;
};

} // namespace csvfile
