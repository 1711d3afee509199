#pragma once
// CRC-32 as zlib, zip and ISO 3309 compute it (reflected polynomial
// 0xEDB88320, register starting at all ones, complemented at the end), of
// buffers and of byte ranges of files. The table is constant and shared.

#include "platform/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CCrc32Static {
public:
    CCrc32Static() = delete;

    // Windows codes of the failures particular to these operations.
    static constexpr DWORD kErrorCrc = 23;       // a reversed range, or an internal failure
    static constexpr DWORD kErrorHandleEof = 38; // a range that lies past the end of the file

    // The CRC of the bytes from start up to, not including, end (end 0: to
    // the end of the file). Returns 0 and the CRC, or a Windows code: the
    // failure to open, position or read the file, kErrorHandleEof for a start
    // or end past the end of the file (also when the file shrinks while it
    // is read), kErrorCrc for an end below the start. The CRC is only
    // meaningful when 0 comes back.
    static DWORD crcOfFileRange(const std::wstring& path, DWORD& crc, std::uint64_t start, std::uint64_t end);

    // The CRC of count bytes; always returns 0.
    static DWORD crcOfBuffer(const void* bytes, std::size_t count, DWORD& crc);

    // One table step: register = (register >> 8) ^ table[(register ^ byte) & 0xFF].
    static void updateCrc(unsigned char byte, DWORD& crcRegister);
};
