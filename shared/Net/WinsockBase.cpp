#include "shared/Net/WinsockBase.h"

CWinsockBase::~CWinsockBase() { CBaseSocket::Close(); }

void CWinsockBase::OnConnect(int /*error*/) { m_connected = 1; }

void CWinsockBase::OnAccept(int /*error*/) {}

void CWinsockBase::OnClose(int /*error*/) { m_connected = 0; }

void CWinsockBase::OnReceive(int /*error*/) {}

void CWinsockBase::OnSend(int /*error*/) {}

void CWinsockBase::OnAddressListChanged(int /*error*/) {}

void CWinsockBase::OnOtherEvent() {}
