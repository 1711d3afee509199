#include "shared/SSH/SshHeader.h"

#include "shared/Common/xlogger.h"

#include <algorithm>

namespace {

log4cxx::LoggerPtr headerLogger()
{
    return log4cxx::XLogger::getLogger(L"ssh");
}

} // namespace

bool CSshHeader::parse(const CBuffer::Bytes& buffer)
{
    std::uint32_t length = 0;
    std::uint8_t padding = 0;
    std::uint64_t at = CBuffer::getUint32(buffer, 0, length);
    at = CBuffer::getByte(buffer, at, padding);
    if (at == CBuffer::kFailed)
        return false;
    packetLength = length;
    paddingLength = padding;
    return true;
}

bool CSshHeader::validatePacketLengths() const
{
    bool valid = true;
    const std::uint64_t complete = std::uint64_t{packetLength} + 4;
    if (complete > kSshMaxPacketSize) {
        XLOG_ERROR(headerLogger(), L"Packet decryption failure - packet length "
                                       << complete << L" is larger than supported maximum " << kSshMaxPacketSize);
        valid = false;
    }
    if (packetLength == 0 || std::uint64_t{paddingLength} + 1 > packetLength) {
        XLOG_ERROR(headerLogger(), L"Packet decryption failure - payload length is larger than packet length : payload "
                                       << payloadLength() << L", packet " << completeLength());
        valid = false;
    }
    return valid;
}

bool CSshHeader::validateHeaderForBlockSize(std::uint16_t blockSize, std::uint32_t adjustment) const
{
    const std::uint32_t unit = std::max<std::uint32_t>(blockSize, 8);
    const std::uint64_t aligned = std::uint64_t{packetLength} + 4 - adjustment;
    if (aligned % unit == 0)
        return true;
    XLOG_ERROR(headerLogger(), L"Packet decryption failure - packet length " << completeLength()
                                   << L" is not a multiple of the block size " << unit);
    return false;
}

bool CSshHeader::validatePaddingSize() const
{
    if (paddingLength >= kSshMinPadding)
        return true;
    XLOG_ERROR(headerLogger(),
               L"Packet decryption failure - SSH protocol mandates at padding size between 4 and 255 bytes : paddingLen "
                   << static_cast<unsigned>(paddingLength));
    return false;
}

bool CSshHeader::validate(std::uint16_t blockSize, std::uint32_t adjustment) const
{
    return validatePacketLengths() && validateHeaderForBlockSize(blockSize, adjustment) && validatePaddingSize();
}
