#pragma once
// Stand-in of the e-mail service until mail delivery exists: its agent runs
// between start and shutdown so the server's start and stop sequence is the
// real one, and every mail item it receives is dropped (nothing is sent).

#include "Server/Standins/QueueAgent.h"
#include "shared/smtp/SmtpConfig.h"

#include <memory>
#include <string>

class CEmailAgentItem {
public:
    virtual ~CEmailAgentItem() = default;
};

using EmailAgentQueue = Concurrency::unbounded_buffer<std::shared_ptr<CEmailAgentItem>>;

class CEmailAgent : public CQueueAgent<std::shared_ptr<CEmailAgentItem>> {
public:
    explicit CEmailAgent(EmailAgentQueue& input)
        : CQueueAgent(L"CEmailAgent", input, nullptr, [](const std::shared_ptr<CEmailAgentItem>& item) { return !item; })
    {
    }
};

class CEmailService {
public:
    CEmailService() : m_agent(m_queue) {}

    // Starts the agent once; the settings and the template folder are kept.
    bool start(const CSmtpConfig& settings, const std::wstring& applicationFolder)
    {
        standin::logCall(L"CEmailService", L"start");
        m_settings = settings;
        m_templateFolder = applicationFolder;
        return m_agent.start();
    }
    bool isStarted() const { return m_agent.status() == Concurrency::agent_started; }
    void setSmtpSettings(const CSmtpConfig& settings) { m_settings = settings; }
    // Sends the agent its end-of-work item.
    void issueShutdown() { Concurrency::send(m_queue, std::shared_ptr<CEmailAgentItem>()); }
    CEmailAgent& getAgent() { return m_agent; }

private:
    EmailAgentQueue m_queue; // declared before the agent that reads it
    CEmailAgent m_agent;
    CSmtpConfig m_settings;
    std::wstring m_templateFolder;
};
