#include "Server/DataConnection.h"

#include "Server/FtpUser.h"

CDataConnection::CDataConnection(CFtpUser& owner) : m_owner(owner) {}

CDataConnection::~CDataConnection() = default;

std::pair<bool, bool> CDataConnection::reportViolation(const std::wstring& reason)
{
	return m_owner.reportViolation(reason);
}
