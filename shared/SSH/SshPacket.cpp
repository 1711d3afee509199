#include "shared/SSH/SshPacket.h"

#include "shared/Security/SSLUtils.h"

namespace {

constexpr std::uint32_t kFramingOverhead = 9; // length, padding length, minimum padding
constexpr std::uint32_t kMinimumAligned = 16;

} // namespace

CSshPayload::Bytes CSshPacket::build(std::uint32_t aadLength)
{
    const std::uint32_t payloadLength = m_payload ? static_cast<std::uint32_t>(m_payload->size()) : 0;
    const std::uint32_t framed = payloadLength + kFramingOverhead - aadLength;
    std::uint32_t padding = framed >= kMinimumAligned ? 4 : 4 + kMinimumAligned - framed;
    const std::uint32_t base = framed >= kMinimumAligned ? framed : kMinimumAligned;
    const std::uint32_t block = blockSize == 0 ? 8 : blockSize;
    if (base % block != 0)
        padding += block - base % block;
    packetLength = payloadLength + padding + 1;
    paddingLength = static_cast<std::uint8_t>(padding);

    CSshPayload::Bytes bytes;
    bytes.reserve(packetLength + 4);
    CBuffer::putUint32(bytes, packetLength);
    CBuffer::putByte(bytes, paddingLength);
    if (m_payload)
        m_payload->appendTo(bytes);
    const std::size_t paddingAt = bytes.size();
    bytes.resize(paddingAt + padding);
    CSSLUtils::RAND_bytes(bytes.data() + paddingAt, static_cast<int>(padding));
    return bytes;
}
