#pragma once
// A short byte string published by one process (the SOAP administration
// service) and read by others on the same machine (the console), through a
// named 256-byte shared block (platform/SharedBlock.h). The bytes' meaning
// belongs to their publisher; this class only moves them.
//
// The publisher keeps its object, and so the block, for as long as the block
// should be visible; once the last publisher's object is gone the name no
// longer resolves and reads fail. Readers hold the block only for the read.
// Every failure is logged on "server" and reported by a false result.

#include "platform/SharedBlock.h"

#include <string>

class CFileMappedCom {
public:
    CFileMappedCom() = default;
    CFileMappedCom(const CFileMappedCom&) = delete;
    CFileMappedCom& operator=(const CFileMappedCom&) = delete;
    ~CFileMappedCom() = default;

    // Publishes the block of the name and copies the data (at most 256 bytes;
    // longer data is refused) to its start; bytes behind the data keep their
    // content. True when the data was written. The object keeps the block
    // also when the copy failed.
    bool CreateFileW(const wchar_t* name, const std::string& data);

    // Reads the block of the name: on success the buffer holds 256 bytes, the
    // block's first 255 followed by a zero byte; on failure it is unchanged.
    // The object keeps the block open unless opening or mapping failed.
    bool OpenFile(const wchar_t* name, std::string& buffer);

    // True while the object holds a block.
    bool isOpen() const { return m_block.valid(); }

    // Gives the block up (a no-op when none is held).
    void close() { m_block.close(); }

private:
    platform::SharedBlock m_block;
};
