#include "shared/SSH/SshPacketWriter.h"

#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"

#include <openssl/crypto.h>

#include <utility>

namespace {

constexpr std::size_t kWriterReserve = 8192;
constexpr std::uint32_t kAeadLengthField = 4;

log4cxx::LoggerPtr writerLogger()
{
    return log4cxx::XLogger::getLogger(L"server.user.ssh");
}

} // namespace

CSshPacketWriter::CSshPacketWriter(SendFunction send) : m_send(std::move(send))
{
    m_output.reserve(kWriterReserve);
}

bool CSshPacketWriter::seal(const CSshCrypto& crypto, CSshPacket& packet, std::array<std::uint8_t, 64>& mac)
{
    const std::uint32_t tagLength = crypto.tagLength();
    const std::uint32_t aadLength = tagLength > 0 ? kAeadLengthField : 0;
    packet.blockSize = crypto.blockSize();
    Bytes framed = packet.build(aadLength);
    const std::uint32_t macLength = crypto.macLength();
    bool sealed = true;
    if (macLength > 0 && !crypto.mac()->compute(crypto.sequence, framed.data(), framed.size(), mac.data(),
                                                static_cast<std::uint32_t>(mac.size()))) {
        XLOG_ERROR(writerLogger(), L"Packet MAC calculation failed");
        sealed = false;
    }
    if (sealed) {
        m_output.resize(framed.size() + tagLength);
        sealed = crypto.cipher()->crypt(m_output.data(), framed.data(), framed.size() - aadLength, aadLength,
                                        tagLength, crypto.sequence);
    }
    OPENSSL_cleanse(framed.data(), framed.size());
    if (!sealed) {
        XLOG_ERROR(writerLogger(), L"Packet encryption failed");
        return false;
    }
    if (crypto.isChaChaPoly()) {
        const auto [keyMade, polyKey] = crypto.cipher()->genChaChaPolyMacKey(crypto.sequence);
        if (!keyMade)
            return false;
        crypto.mac()->takeKey(polyKey);
        const std::size_t sealedLength = m_output.size() - tagLength;
        if (!crypto.mac()->compute(crypto.sequence, m_output.data(), sealedLength, m_output.data() + sealedLength,
                                   tagLength))
            return false;
    }
    return true;
}

bool CSshPacketWriter::sendPacket(const std::wstring& messageName, const CSshCrypto& crypto, CSshPacket& packet)
{
    if (!crypto.cipher() || !crypto.mac()) {
        XLOG_ERROR(writerLogger(), L"Unable to send SSH packet for " << messageName << L" : no keys in force");
        return false;
    }
    std::array<std::uint8_t, 64> mac{};
    if (!seal(crypto, packet, mac)) {
        XLOG_ERROR(writerLogger(), L"Unable to send SSH packet for " << messageName << L" : " << getLastErrorText());
        return false;
    }
    const std::size_t macLength = crypto.tagLength() == 0 ? crypto.macLength() : 0;
    if (!m_send(m_output.data(), m_output.size(), mac.data(), macLength)) {
        XLOG_ERROR(writerLogger(), L"Unable to send SSH packet for " << messageName << L" : " << getLastErrorText());
        return false;
    }
    return true;
}
