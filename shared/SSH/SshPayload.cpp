#include "shared/SSH/SshPayload.h"

#include <utility>

CSshPayload::CSshPayload(int messageNumber) : m_type(static_cast<std::uint8_t>(messageNumber & 0xFF))
{
}

CSshPayload::CSshPayload(Bytes bytes) : m_bytes(std::move(bytes)), m_type(m_bytes.empty() ? 0 : m_bytes.front())
{
}

CSshPayload::CSshPayload(Bytes::const_iterator first, Bytes::const_iterator last)
    : m_bytes(first, last), m_type(m_bytes.empty() ? 0 : m_bytes.front())
{
}

CSshPayload::CSshPayload(CSshPayload&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, {})), m_type(other.m_type)
{
}

CSshPayload& CSshPayload::operator=(CSshPayload&& other) noexcept
{
    if (this != &other) {
        m_bytes = std::exchange(other.m_bytes, {});
        m_type = other.m_type;
    }
    return *this;
}

bool CSshPayload::appendTo(Bytes& target) const
{
    target.insert(target.end(), m_bytes.begin(), m_bytes.end());
    return true;
}

bool CSshPayload::setData(const Bytes& data)
{
    if (data.empty())
        return false;
    m_bytes = data;
    m_type = data.front();
    return true;
}
