#include "shared/SSH/SshPacketReader.h"

#include "shared/Common/xlogger.h"
#include "shared/SSH/SshMessageNumbers.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kReaderReserve = 8192;
constexpr std::size_t kMacBufferSize = 64;
constexpr std::uint32_t kAeadLengthBytes = 4;

log4cxx::LoggerPtr readerLogger()
{
    return log4cxx::XLogger::getLogger(L"ssh");
}

bool isCbc(const CSshCrypto& crypto)
{
    return crypto.cipher() && (crypto.cipher()->definition().flags & kCipherFlagCbc) != 0;
}

} // namespace

CSSHPacketReader::CSSHPacketReader()
{
    m_input.reserve(kReaderReserve);
    m_output.reserve(kReaderReserve);
}

void CSSHPacketReader::consume(Bytes& buffer, std::uint64_t n)
{
    const auto count = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(n, buffer.size()));
    buffer.erase(buffer.begin(), buffer.begin() + count);
}

void CSSHPacketReader::reset()
{
    m_input.clear();
    m_output.clear();
    m_identificationReceived = false;
    m_failureReason = 0;
    m_discarding = false;
    m_discardLeft = 0;
}

bool CSSHPacketReader::fail(std::uint32_t reason)
{
    m_failureReason = reason;
    return false;
}

void CSSHPacketReader::startDiscard(std::uint64_t consumedSoFar)
{
    m_output.clear();
    m_discarding = true;
    m_discardLeft = consumedSoFar < kSshMaxPacketSize ? kSshMaxPacketSize - consumedSoFar : 0;
}

SshStatus CSSHPacketReader::continueDiscard()
{
    const std::uint64_t taken = std::min<std::uint64_t>(m_discardLeft, m_input.size());
    consume(m_input, taken);
    m_discardLeft -= taken;
    if (m_discardLeft > 0)
        return SshStatus::Incomplete;
    m_discarding = false;
    m_failureReason = ssh::kDisconnectMacError;
    return SshStatus::Failed;
}

SshStatus CSSHPacketReader::read(const CSshCrypto& crypto, CSshPacket& packet)
{
    const log4cxx::LoggerPtr logger = readerLogger();
    if (!crypto.cipher() || !crypto.mac()) {
        XLOG_ERROR(logger, L"Packet Reader crypto not properly initialized.");
        m_failureReason = ssh::kDisconnectProtocolError;
        return SshStatus::Failed;
    }
    if (m_discarding)
        return continueDiscard();
    packet.blockSize = crypto.blockSize();
    const std::uint32_t macLength = crypto.macLength();
    if (!decrypt(crypto))
        return m_discarding ? continueDiscard() : SshStatus::Failed;

    CSshHeader header;
    if (!header.parse(m_output))
        return SshStatus::Incomplete;
    const std::uint64_t complete = header.completeLength();
    if (m_output.size() < complete + macLength)
        return SshStatus::Incomplete;

    if (macLength > 0) {
        std::array<std::uint8_t, kMacBufferSize> computed{};
        const bool computedOk = crypto.mac()->compute(crypto.sequence, m_output.data(), complete, computed.data(),
                                                      static_cast<std::uint32_t>(computed.size()));
        if (!computedOk || CRYPTO_memcmp(computed.data(), m_output.data() + complete, macLength) != 0) {
            XLOG_ERROR(logger, L"Incorrect MAC for packet");
            m_failureReason = ssh::kDisconnectMacError;
            if (isCbc(crypto)) {
                startDiscard(complete + macLength);
                return continueDiscard();
            }
            consume(m_output, complete + macLength);
            return SshStatus::Failed;
        }
    }
    const auto payloadStart = m_output.cbegin() + 5;
    packet.setPayload(std::make_shared<CSshPayload>(payloadStart, payloadStart + header.payloadLength()));
    packet.packetLength = header.packetLength;
    packet.paddingLength = header.paddingLength;
    consume(m_output, complete + macLength);
    return SshStatus::Complete;
}

bool CSSHPacketReader::decrypt(const CSshCrypto& crypto)
{
    const std::uint16_t blockSize = crypto.blockSize();
    if (m_output.size() < blockSize && m_input.size() < blockSize)
        return true;
    const std::uint32_t tagLength = crypto.tagLength();
    return tagLength > 0 ? decryptAead(crypto, blockSize, tagLength) : decryptClassic(crypto, blockSize);
}

std::uint64_t CSSHPacketReader::bytesNeededForDecrypt(const CSshHeader& header) const
{
    const std::uint64_t complete = header.completeLength();
    return complete > m_output.size() ? complete - m_output.size() : 0;
}

bool CSSHPacketReader::decryptBytes(std::uint64_t n, Bytes& out, const CSshCrypto& crypto)
{
    if (m_input.size() < n)
        return false;
    const std::size_t oldSize = out.size();
    out.resize(oldSize + n);
    if (!crypto.cipher()->crypt(out.data() + oldSize, m_input.data(), n, 0, 0, crypto.sequence)) {
        out.resize(oldSize);
        return false;
    }
    consume(m_input, n);
    return true;
}

bool CSSHPacketReader::decryptClassic(const CSshCrypto& crypto, std::uint16_t blockSize)
{
    const log4cxx::LoggerPtr logger = readerLogger();
    if (m_output.size() < blockSize && !decryptBytes(blockSize, m_output, crypto)) {
        XLOG_ERROR(logger, L"Unable to decrypt first block for header");
        XLOG_ERROR(logger, L"Corrupt SSH packet header");
        return fail(ssh::kDisconnectProtocolError);
    }
    CSshHeader header;
    if (!header.parse(m_output) || !header.validate(blockSize, 0)) {
        m_failureReason = ssh::kDisconnectProtocolError;
        if (isCbc(crypto))
            startDiscard(m_output.size());
        return false;
    }
    std::uint64_t need = bytesNeededForDecrypt(header);
    if (m_output.size() > header.completeLength()) {
        XLOG_ERROR(logger, L"Packet decryption failure - SSH header packet length underflow detected : bufferSize "
                               << m_output.size() << L", packetLength " << header.completeLength());
        need = 0;
    }
    const std::uint32_t macLength = crypto.macLength();
    if (m_input.size() < need + macLength) {
        XLOG_TRACE(logger, L"Not enough buffer available to decrypt full packet");
        return true;
    }
    if (need > 0 && !decryptBytes(need, m_output, crypto)) {
        XLOG_ERROR(logger, L"Packet decryption failure");
        return fail(ssh::kDisconnectProtocolError);
    }
    if (macLength > 0) {
        m_output.insert(m_output.end(), m_input.begin(), m_input.begin() + macLength);
        consume(m_input, macLength);
    }
    return true;
}

bool CSSHPacketReader::checkChaChaTag(const CSshCrypto& crypto, std::uint32_t packetLength, std::uint32_t tagLength)
{
    const auto [keyMade, polyKey] = crypto.cipher()->genChaChaPolyMacKey(crypto.sequence);
    if (!keyMade)
        return false;
    crypto.mac()->takeKey(polyKey);
    std::array<std::uint8_t, kMacBufferSize> tag{};
    if (!crypto.mac()->compute(crypto.sequence, m_input.data(), std::uint64_t{packetLength} + kAeadLengthBytes,
                               tag.data(), static_cast<std::uint32_t>(tag.size())))
        return false;
    return CRYPTO_memcmp(tag.data(), m_input.data() + kAeadLengthBytes + packetLength, tagLength) == 0;
}

bool CSSHPacketReader::decryptAead(const CSshCrypto& crypto, std::uint16_t blockSize, std::uint32_t tagLength)
{
    const log4cxx::LoggerPtr logger = readerLogger();
    CCipher& cipher = *crypto.cipher();
    std::uint32_t packetLength = 0;
    if (crypto.isChaChaPoly()) {
        if (m_input.size() < kAeadLengthBytes || !cipher.getChaChaLength(crypto.sequence, m_input.data(), packetLength))
            return m_input.size() < kAeadLengthBytes ? true : fail(ssh::kDisconnectProtocolError);
    } else if (CBuffer::getUint32(m_input, 0, packetLength) == CBuffer::kFailed) {
        return true;
    }
    const std::uint64_t total = std::uint64_t{tagLength} + kAeadLengthBytes + packetLength;
    if (total > kSshMaxPacketSize) {
        XLOG_ERROR(logger, L"AEAD Packet decryption failure - packet length "
                               << total << L" is larger than supported maximum " << kSshMaxPacketSize);
        consume(m_input, total);
        return fail(ssh::kDisconnectProtocolError);
    }
    if (m_input.size() < total)
        return true;

    CSshHeader lengthOnly;
    lengthOnly.packetLength = packetLength;
    if (!lengthOnly.validateHeaderForBlockSize(blockSize, kAeadLengthBytes)) {
        consume(m_input, total);
        return fail(ssh::kDisconnectProtocolError);
    }
    if (crypto.isChaChaPoly() && !checkChaChaTag(crypto, packetLength, tagLength)) {
        XLOG_ERROR(logger, L"Incorrect MAC for packet");
        consume(m_input, total);
        return fail(ssh::kDisconnectMacError);
    }
    m_output.resize(std::uint64_t{packetLength} + kAeadLengthBytes);
    const bool opened = cipher.crypt(m_output.data(), m_input.data(), packetLength, kAeadLengthBytes, tagLength,
                                     crypto.sequence);
    CSshHeader header;
    bool valid = false;
    if (opened) {
        XLOG_TRACE(logger, L"AEAD packet decrypted: " << packetLength);
        if (!header.parse(m_output))
            XLOG_ERROR(logger, L"Corrupt AEAD SSH packet header");
        else
            valid = header.validate(blockSize, kAeadLengthBytes);
    }
    consume(m_input, total);
    if (!valid) {
        XLOG_ERROR(logger, L"Bad AEAD packet: " << packetLength);
        m_output.clear();
        // A GCM tag that does not match is the cipher's failure.
        return fail(opened ? ssh::kDisconnectProtocolError : ssh::kDisconnectMacError);
    }
    return true;
}
