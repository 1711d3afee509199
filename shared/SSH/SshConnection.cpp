#include "shared/SSH/SshConnection.h"

#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/SSH/SshCommandResult.h"
#include "shared/SSH/SshProtocolDispatcher.h"

bool CSshConnection::sendNumberedPacket(const std::wstring& messageName, const CSshPacket& packet)
{
    const std::uint32_t sequence = m_sendSequence++;
    const bool sent = writePacket(messageName, packet, sequence);
    setLastActivity(clockNow());
    return sent;
}

void CSshConnection::processPostedMessage()
{
    if (m_posted.empty())
        return;
    CSshPacket packet = std::move(m_posted.front());
    m_posted.pop_front();
    CSshCommandResult result;
    CSshProtocolDispatcher::handleRequest(this, packet.payload(), result);
}

bool CSshConnection::onIdle()
{
    processPostedMessage();
    return true;
}

void CSshConnection::OnClose(unsigned long error)
{
    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"SshConnection");
    if (error != 0)
        XLOG_CONNECT(logger, L"Closing connection: " << getErrorText(static_cast<DWORD>(error)));
    else
        XLOG_CONNECT(logger, L"The client closed the connection");
    Close();
    signalTermination();
}

void CSshConnection::setCommandState(std::int32_t state)
{
    // Guards m_meta: the server's connection lists read the command state.
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    m_meta.setCommandState(state);
}
