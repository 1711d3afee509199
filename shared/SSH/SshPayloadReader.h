#pragma once
// A read cursor over the fields of one received SSH message, starting just
// past the message number byte. Each read is the matching CBuffer reader; a
// field that does not fit in the bytes that remain throws std::out_of_range
// carrying the field's label, so a message class names the field that was
// missing or truncated. The payload must outlive the reader.

#include "shared/SSH/SshPayload.h"

#include <cstdint>
#include <string>

class CSshPayloadReader {
public:
    explicit CSshPayloadReader(const CSshPayload& payload) : m_bytes(payload.bytes()) {}

    std::uint8_t readByte(const char* field);
    // An SSH boolean: true when the byte is not zero.
    bool readBoolean(const char* field);
    std::uint32_t readUint32(const char* field);
    // An SSH string kept as bytes.
    std::string readString(const char* field);
    // An SSH string decoded from UTF-8.
    std::wstring readWString(const char* field);

    std::uint64_t offset() const { return m_offset; }

private:
    void advance(std::uint64_t next, const char* field);

    const CSshPayload::Bytes& m_bytes;
    std::uint64_t m_offset = 1;
};
