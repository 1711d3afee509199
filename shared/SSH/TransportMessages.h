#pragma once
// The transport and user-authentication messages that carry a few plain
// fields: DISCONNECT and DEBUG (RFC 4253 section 11), SERVICE_REQUEST and
// SERVICE_ACCEPT (section 10), USERAUTH_BANNER (RFC 4252 section 5.4) and
// USERAUTH_INFO_RESPONSE (RFC 4256 section 3.4).
//
// setPayload keeps the payload and parses it: false, without a log line,
// for an empty payload or another message number; false with an error line
// on the logger "ssh" naming the field that does not fit, the fields read
// before it kept. getPayload builds the message from the fields.

#include "shared/SSH/SshPayload.h"

#include <cstdint>
#include <string>
#include <vector>

class CDisconnectMsg {
public:
    CDisconnectMsg() = default;
    // For sending: empty language tag.
    CDisconnectMsg(std::uint32_t reasonCode, std::wstring description);

    // Reads the reason code and description; the language tag and any
    // trailing bytes are not read.
    bool setPayload(const SshPayloadPtr& payload);
    SshPayloadPtr getPayload();

    std::uint32_t reasonCode() const { return m_reasonCode; }
    const std::wstring& description() const { return m_description; }

private:
    SshPayloadPtr m_payload;
    std::uint32_t m_reasonCode = 0;
    std::wstring m_description;
    std::string m_languageTag;
};

class CDebugMsg {
public:
    explicit CDebugMsg(bool alwaysDisplay = false) : m_alwaysDisplay(alwaysDisplay) {}

    bool setPayload(const SshPayloadPtr& payload);
    SshPayloadPtr getPayload();

    bool alwaysDisplay() const { return m_alwaysDisplay; }
    const std::wstring& message() const { return m_message; }
    void setMessage(std::wstring message) { m_message = std::move(message); }
    const std::wstring& languageTag() const { return m_languageTag; }

private:
    SshPayloadPtr m_payload;
    bool m_alwaysDisplay = false;
    std::wstring m_message;
    std::wstring m_languageTag;
};

// SERVICE_REQUEST (5) and SERVICE_ACCEPT (6) share their one field.
class CServiceMsg {
public:
    const std::string& serviceName() const { return m_serviceName; }

    bool setPayload(const SshPayloadPtr& payload);
    SshPayloadPtr getPayload();

protected:
    CServiceMsg(std::uint8_t number, const char* logPrefix, std::string serviceName)
        : m_number(number), m_logPrefix(logPrefix), m_serviceName(std::move(serviceName))
    {
    }

private:
    std::uint8_t m_number;
    const char* m_logPrefix;
    SshPayloadPtr m_payload;
    std::string m_serviceName;
};

class CServiceRequestMsg : public CServiceMsg {
public:
    explicit CServiceRequestMsg(std::string serviceName = {});
};

class CServiceAcceptMsg : public CServiceMsg {
public:
    explicit CServiceAcceptMsg(std::string serviceName = {});
};

class CUserAuthBannerMsg {
public:
    CUserAuthBannerMsg() = default;
    CUserAuthBannerMsg(std::wstring message, std::string languageTag);

    bool setPayload(const SshPayloadPtr& payload);
    SshPayloadPtr getPayload();

    const std::wstring& message() const { return m_message; }
    const std::string& languageTag() const { return m_languageTag; }

private:
    SshPayloadPtr m_payload;
    std::wstring m_message;
    std::string m_languageTag;
};

// Read only: the server never sends it.
class CUserAuthInfoResponseMsg {
public:
    explicit CUserAuthInfoResponseMsg(std::uint32_t maxResponses) : m_maxResponses(maxResponses) {}

    // A count above the maximum fails before any response is read.
    bool setPayload(const SshPayloadPtr& payload);

    const std::vector<std::string>& responses() const { return m_responses; }

private:
    SshPayloadPtr m_payload;
    std::uint32_t m_maxResponses;
    std::vector<std::string> m_responses;
};
