#include "shared/SSH/TransportMessages.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/SshMessageNumbers.h"
#include "shared/SSH/SshPayloadReader.h"

#include <stdexcept>
#include <utility>

namespace {

enum class ParseLogLevel { Debug, Error };

// Runs parseFields over a payload of the expected number; a field that does
// not fit is logged with the class's prefix and gives false.
template <typename ParseFields>
bool parseMessage(const SshPayloadPtr& payload, std::uint8_t number, const char* logPrefix, ParseLogLevel level,
                  ParseFields parseFields)
{
    if (!payload || payload->empty() || payload->bytes().front() != number)
        return false;
    try {
        CSshPayloadReader reader(*payload);
        parseFields(reader);
        return true;
    } catch (const std::out_of_range& error) {
        const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"ssh");
        const std::wstring text = convert::Utf8ToWide(logPrefix) + convert::Utf8ToWide(error.what());
        if (level == ParseLogLevel::Debug)
            XLOG_DEBUG(logger, text);
        else
            XLOG_ERROR(logger, text);
        return false;
    }
}

// A fresh payload of the number, its first byte written.
SshPayloadPtr startPayload(SshPayloadPtr& slot, std::uint8_t number)
{
    if (!slot)
        slot = std::make_shared<CSshPayload>(number);
    slot->setType(number);
    slot->bytes().clear();
    CBuffer::putByte(slot->bytes(), number);
    return slot;
}

} // namespace

CDisconnectMsg::CDisconnectMsg(std::uint32_t reasonCode, std::wstring description)
    : m_reasonCode(reasonCode), m_description(std::move(description))
{
}

bool CDisconnectMsg::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    return parseMessage(payload, ssh::kMsgDisconnect, "Disconnect message out_of_range : ", ParseLogLevel::Debug,
                        [this](CSshPayloadReader& reader) {
                            m_reasonCode = reader.readUint32("Reason Code");
                            m_description = reader.readWString("Reason Description");
                        });
}

SshPayloadPtr CDisconnectMsg::getPayload()
{
    SshPayloadPtr payload = startPayload(m_payload, ssh::kMsgDisconnect);
    CBuffer::putUint32(payload->bytes(), m_reasonCode);
    CBuffer::putWString(payload->bytes(), m_description);
    CBuffer::putString(payload->bytes(), m_languageTag);
    return payload;
}

bool CDebugMsg::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    return parseMessage(payload, ssh::kMsgDebug, "CDebugMsg out_of_range : ", ParseLogLevel::Error,
                        [this](CSshPayloadReader& reader) {
                            m_alwaysDisplay = reader.readBoolean("Always Display");
                            m_message = reader.readWString("Message");
                            m_languageTag = reader.readWString("Language tag");
                        });
}

SshPayloadPtr CDebugMsg::getPayload()
{
    SshPayloadPtr payload = startPayload(m_payload, ssh::kMsgDebug);
    CBuffer::putByte(payload->bytes(), m_alwaysDisplay ? 1 : 0);
    CBuffer::putWString(payload->bytes(), m_message);
    CBuffer::putWString(payload->bytes(), m_languageTag);
    return payload;
}

bool CServiceMsg::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    return parseMessage(payload, m_number, m_logPrefix, ParseLogLevel::Error,
                        [this](CSshPayloadReader& reader) { m_serviceName = reader.readString("Service Request"); });
}

SshPayloadPtr CServiceMsg::getPayload()
{
    SshPayloadPtr payload = startPayload(m_payload, m_number);
    CBuffer::putString(payload->bytes(), m_serviceName);
    return payload;
}

CServiceRequestMsg::CServiceRequestMsg(std::string serviceName)
    : CServiceMsg(ssh::kMsgServiceRequest, "CServiceRequestMsg out_of_range : ", std::move(serviceName))
{
}

CServiceAcceptMsg::CServiceAcceptMsg(std::string serviceName)
    : CServiceMsg(ssh::kMsgServiceAccept, "CServiceAcceptMsg out_of_range : ", std::move(serviceName))
{
}

CUserAuthBannerMsg::CUserAuthBannerMsg(std::wstring message, std::string languageTag)
    : m_message(std::move(message)), m_languageTag(std::move(languageTag))
{
}

bool CUserAuthBannerMsg::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    return parseMessage(payload, ssh::kMsgUserAuthBanner, "CUserAuthBannerMsg out_of_range : ", ParseLogLevel::Error,
                        [this](CSshPayloadReader& reader) {
                            m_message = reader.readWString("Message");
                            m_languageTag = reader.readString("Language Tag");
                        });
}

SshPayloadPtr CUserAuthBannerMsg::getPayload()
{
    SshPayloadPtr payload = startPayload(m_payload, ssh::kMsgUserAuthBanner);
    CBuffer::putWString(payload->bytes(), m_message);
    CBuffer::putString(payload->bytes(), m_languageTag);
    return payload;
}

bool CUserAuthInfoResponseMsg::setPayload(const SshPayloadPtr& payload)
{
    m_payload = payload;
    return parseMessage(payload, ssh::kMsgUserAuthInfoResponse, "CUserAuthInfoResponseMsg out_of_range : ",
                        ParseLogLevel::Error, [this](CSshPayloadReader& reader) {
                            const std::uint32_t count = reader.readUint32("Response count");
                            if (count > m_maxResponses)
                                throw std::out_of_range("Too many responses");
                            m_responses.clear();
                            for (std::uint32_t i = 0; i < count; ++i)
                                m_responses.push_back(reader.readString("Response"));
                        });
}
