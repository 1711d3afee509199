#include "shared/SSH/KexInitMessages.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/SshEdUtils.h"
#include "shared/SSH/SshMessageNumbers.h"

#include <stdexcept>

namespace {

log4cxx::LoggerPtr kexInitLogger()
{
    return log4cxx::XLogger::getLogger(L"ssh");
}

unsigned firstByteOf(const SshPayloadPtr& payload)
{
    return payload && !payload->empty() ? payload->bytes().front() : 0;
}

void logOutOfRange(const wchar_t* className, const std::out_of_range& error)
{
    XLOG_ERROR(kexInitLogger(), className << L" out_of_range : " << convert::Utf8ToWide(error.what()));
}

// Reads a uint32 into a signed field as soon as it is there.
void readInt32(const CBuffer::Bytes& bytes, std::uint64_t offset, std::int32_t& field, const char* reason)
{
    std::uint32_t value = 0;
    if (CBuffer::getUint32(bytes, offset, value) == CBuffer::kFailed)
        throw std::out_of_range(reason);
    field = static_cast<std::int32_t>(value);
}

} // namespace

bool CKexDHRequest::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    const unsigned type = firstByteOf(payload);
    if (type != ssh::kMsgKexDhInit && type != ssh::kMsgKexDhGexRequest) {
        XLOG_ERROR(kexInitLogger(), L"Message type KexDHRequest expected but received type " << type);
        return false;
    }
    const CBuffer::Bytes& bytes = payload->bytes();
    try {
        oldForm = type == ssh::kMsgKexDhInit;
        if (oldForm) {
            readInt32(bytes, 1, n, "N");
            min = 0;
            max = 0;
        } else {
            readInt32(bytes, 1, min, "MIN");
            readInt32(bytes, 5, n, "N");
            readInt32(bytes, 9, max, "MAX");
        }
    } catch (const std::out_of_range& error) {
        logOutOfRange(L"CKexDHRequest", error);
        return false;
    }
    return true;
}

CKexDHInit::CKexDHInit() : m_e(BN_new())
{
}

bool CKexDHInit::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    const unsigned type = firstByteOf(payload);
    if (type != ssh::kMsgKexDhGexInit && type != ssh::kMsgKexDhInit) {
        XLOG_ERROR(kexInitLogger(), L"Message type KexDHInit expected but received type " << type);
        return false;
    }
    m_groupExchange = type == ssh::kMsgKexDhGexInit;
    if (!m_e || CBuffer::getMpint(payload->bytes(), 1, m_e.get()) == CBuffer::kFailed) {
        logOutOfRange(L"CKexDHInit", std::out_of_range("E"));
        return false;
    }
    return true;
}

bool CKexECDHInit::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    const unsigned type = firstByteOf(payload);
    if (type != ssh::kMsgKexDhInit) {
        XLOG_ERROR(kexInitLogger(), L"Message type KexECDHInit expected but received type " << type);
        return false;
    }
    try {
        m_group.reset(EC_GROUP_new_by_curve_name(m_nid));
        m_point.reset(m_group ? EC_POINT_new(m_group.get()) : nullptr);
        if (!m_point)
            throw std::out_of_range("Can't create point");
        if (CBuffer::getEcpoint(payload->bytes(), 1, m_group.get(), m_point.get()) == CBuffer::kFailed)
            throw std::out_of_range("E");
    } catch (const std::out_of_range& error) {
        logOutOfRange(L"CKexECDHInit", error);
        return false;
    }
    return true;
}

bool CKexEDInit::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    const std::size_t expected = CSshEdUtils::key_nid_to_size(m_nid);
    if (expected == 0) {
        XLOG_ERROR(kexInitLogger(), L"Unable to identify ED keysize for type " << m_nid);
        return false;
    }
    const unsigned type = firstByteOf(payload);
    if (type != ssh::kMsgKexDhInit) {
        XLOG_ERROR(kexInitLogger(), L"Message type KexECDHInit expected but received type " << type);
        return false;
    }
    CBuffer::Bytes raw;
    if (CBuffer::getStringBuffer(payload->bytes(), 1, raw) == CBuffer::kFailed)
        return false;
    if (raw.size() != expected) {
        XLOG_ERROR(kexInitLogger(), L"Key size mismatch; expected: " << expected << L"; received: " << raw.size());
        return false;
    }
    SshKeyResult key = CSshEdUtils::createPeerKey(m_nid, std::move(raw));
    if (!key.second) {
        XLOG_ERROR(kexInitLogger(), L"Unable generate ED peer public key");
        return false;
    }
    m_key.reset(key.second.release());
    return true;
}
