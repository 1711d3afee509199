#include "shared/SSH/SshPayloadReader.h"

#include <stdexcept>

void CSshPayloadReader::advance(std::uint64_t next, const char* field)
{
    if (next == CBuffer::kFailed)
        throw std::out_of_range(field);
    m_offset = next;
}

std::uint8_t CSshPayloadReader::readByte(const char* field)
{
    std::uint8_t value = 0;
    advance(CBuffer::getByte(m_bytes, m_offset, value), field);
    return value;
}

bool CSshPayloadReader::readBoolean(const char* field)
{
    return readByte(field) != 0;
}

std::uint32_t CSshPayloadReader::readUint32(const char* field)
{
    std::uint32_t value = 0;
    advance(CBuffer::getUint32(m_bytes, m_offset, value), field);
    return value;
}

std::string CSshPayloadReader::readString(const char* field)
{
    std::string value;
    advance(CBuffer::getString(m_bytes, m_offset, value, false), field);
    return value;
}

std::wstring CSshPayloadReader::readWString(const char* field)
{
    std::wstring value;
    advance(CBuffer::getWString(m_bytes, m_offset, value), field);
    return value;
}
