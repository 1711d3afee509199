#include "shared/SSH/BufferReader.h"

#include <stdexcept>
#include <utility>

CBufferReader::CBufferReader(CBuffer::Bytes data) : m_data(std::move(data)) {}

std::uint64_t CBufferReader::advance(std::uint64_t next, const char* fieldName)
{
    m_offset = next;
    if (next == CBuffer::kFailed && fieldName != nullptr)
        throw std::out_of_range(fieldName);
    return next;
}

std::uint64_t CBufferReader::getString(std::string& out, const char* fieldName)
{
    return advance(CBuffer::getString(m_data, m_offset, out, false), fieldName);
}

std::uint64_t CBufferReader::getUint32(std::uint32_t& out, const char* fieldName)
{
    return advance(CBuffer::getUint32(m_data, m_offset, out), fieldName);
}

std::uint64_t CBufferReader::getMpint(BIGNUM* out, const char* fieldName)
{
    return advance(CBuffer::getMpint(m_data, m_offset, out), fieldName);
}

std::uint64_t CBufferReader::getBytes(std::uint64_t n, CBuffer::Bytes& out, const char* fieldName)
{
    return advance(CBuffer::getBytes(m_data, m_offset, n, out), fieldName);
}

std::uint64_t CBufferReader::getEcpointOctetString(const EC_GROUP* group, CBuffer::Bytes& out)
{
    return advance(CBuffer::getEcpointOctetString(m_data, m_offset, group, out), nullptr);
}
