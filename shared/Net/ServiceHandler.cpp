#include "shared/Net/ServiceHandler.h"

namespace {

// The client as the log texts show it: address, ":" and the port when it
// is not 0, then the detail of the address check in brackets.
std::wstring clientText(const CIPAddress& address, std::uint32_t port, const std::optional<std::wstring>& detail)
{
	std::wstring text = address.toString();
	if (port != 0)
		text += L":" + std::to_wstring(port);
	if (detail)
		text += L" [" + *detail + L"]";
	return text;
}

} // namespace

CQuillmarServiceHandler::CQuillmarServiceHandler(IServerNetServices& services, std::int32_t listenerId,
	CIPAddress listenerAddress, std::int32_t listenerPort)
	: m_services(services), m_listenerId(listenerId), m_listenerAddress(std::move(listenerAddress)),
	  m_listenerPort(listenerPort)
{
}

AdmissionResult CQuillmarServiceHandler::authorizeConnection(std::unique_ptr<CUserConnection> session,
	const CInterfaceOpts& options, const RefusalCallback& refuse, bool checkAddress, bool countConnection)
{
	using IpAuthorization = IServerNetServices::IpAuthorization;
	const auto [address, port] = session->getConnectionInfo();
	const std::uint32_t connectionId = session->getConnectionId();

	IServerNetServices::IpAuthorizationResult verdict{IpAuthorization::Allowed, std::nullopt};
	if (checkAddress)
		verdict = m_services.isIpAllowed(address);
	const auto& [authorization, detail] = verdict;
	const std::wstring client = clientText(address, port, detail);

	AdmissionResult result;
	switch (authorization) {
	case IpAuthorization::Allowed:
		break;
	case IpAuthorization::CountryBanned:
		result = {ConnectionAuthorization::AddressRejected, L" rejected from " + client + L" because country is banned"};
		break;
	case IpAuthorization::CountryNotAllowed:
		result = {ConnectionAuthorization::AddressRejected,
			L" rejected from " + client + L" because country is not allowed"};
		break;
	case IpAuthorization::GeolocationFailed:
		result = {ConnectionAuthorization::AddressRejected,
			L" rejected from " + client + L" because geolocation service failed"};
		break;
	default:
		result = {ConnectionAuthorization::AddressRejected, L" rejected from " + client + L" because address is blocked"};
		break;
	}
	if (authorization == IpAuthorization::Allowed) {
		// The address's slot comes first, so that a refusal for it takes
		// none of the listener's.
		CAddressConnectionSlot addressSlot;
		if (!options.hasFlag(InterfaceOptionFlag::allowLogin)) {
			result = {ConnectionAuthorization::LoginsDisabled,
				L" rejected from " + client + L" because logins are disabled on this listener"};
		} else if (!(addressSlot = m_services.reserveAddressConnection(address))) {
			result = {ConnectionAuthorization::AddressFull,
				L" rejected from " + client + L" because the address has reached its limit of simultaneous connections"};
		} else if (!m_services.reserveConnection(m_listenerId, options.connectionLimit)) {
			result = {ConnectionAuthorization::ListenerFull,
				L" rejected from " + client + L" because listener has reached max simultaneous connection limit"};
		} else {
			// The session holds the address's slot until its thread ends.
			session->holdAddressSlot(std::move(addressSlot));
			if (m_services.addNewConnection(connectionId, m_listenerId, countConnection, std::move(session)))
				return {ConnectionAuthorization::Accepted, L" accepted from " + client};
			// The server owns the session now and gives the slots back.
			return {ConnectionAuthorization::ServerError,
				L" rejected from " + client + L" due to unexpected server error processing the connection"};
		}
	}
	if (refuse)
		refuse(result.first, session.get());
	session.reset();
	return result;
}

CQuillmarServiceHandler::OpenResult CQuillmarServiceHandler::openSession(SOCKET socket, std::uint32_t connectionId,
	const std::wstring& prefix, std::unique_ptr<CUserConnection> session, bool gracefulOnFailure,
	const std::function<void(CUserConnection&)>& prepare, const CInterfaceOpts& options,
	const RefusalCallback& refuse, bool checkAddress, bool countConnection)
{
	OpenResult result;
	result.text = prefix + std::to_wstring(m_listenerId) + L" at " + m_listenerAddress.toString() + L":"
		+ std::to_wstring(m_listenerPort);
	if (session->Attach(socket) == 0) {
		result.text += L" rejected due to unexpected server error accepting connection";
		return result;
	}
	if (!session->onConnectionStart()) {
		result.text += L" rejected due to unexpected server error initializing connection";
		if (gracefulOnFailure)
			session->closeGracefully();
		else
			session->Close();
		return result;
	}
	session->setConnectionId(connectionId);
	if (prepare)
		prepare(*session);
	auto [outcome, text] = authorizeConnection(std::move(session), options, refuse, checkAddress, countConnection);
	result.text += text;
	result.outcome = outcome;
	return result;
}
