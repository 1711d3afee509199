#include "XmlSerializers/Listeners/Interfaces.h"

#include "shared/Net/IPAddress.h"

#include <algorithm>
#include <map>

namespace {

bool sameAddressAndPort(const CInterface& listener, const std::wstring& address, std::uint32_t port)
{
	return listener.ipAddress == address && listener.options.port == port;
}

} // namespace

CInterfaces::~CInterfaces()
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	m_list.clear();
}

void CInterfaces::clear()
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	m_list.clear();
}

bool CInterfaces::findByAddressAndPort(const std::wstring& address, std::uint32_t port, CInterface& out) const
{
	Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
	auto it = std::find_if(m_list.begin(), m_list.end(),
		[&](const CInterface& l) { return sameAddressAndPort(l, address, port); });
	if (it == m_list.end())
		return false;
	out = *it;
	return true;
}

bool CInterfaces::findById(std::int32_t id, CInterface& out) const
{
	Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
	auto it = std::find_if(m_list.begin(), m_list.end(), [&](const CInterface& l) { return l.id == id; });
	if (it == m_list.end())
		return false;
	out = *it;
	return true;
}

CInterfaces::List CInterfaces::getList(bool includeHidden) const
{
	Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
	List result;
	result.reserve(m_list.size());
	for (const CInterface& listener : m_list) {
		if (includeHidden || isVisible(listener))
			result.push_back(listener);
	}
	return result;
}

void CInterfaces::save(const CInterface& listener)
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	auto it = listener.id < 0
		? std::find_if(m_list.begin(), m_list.end(),
			[&](const CInterface& l) { return sameAddressAndPort(l, listener.ipAddress, listener.options.port); })
		: std::find_if(m_list.begin(), m_list.end(), [&](const CInterface& l) { return l.id == listener.id; });
	if (it == m_list.end()) {
		m_list.push_back(listener);
		return;
	}
	if (&*it != &listener)
		*it = listener; // type, address, id and options: the whole record
}

void CInterfaces::removeByAddressAndPort(const CInterface& listener)
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	auto it = std::find_if(m_list.begin(), m_list.end(),
		[&](const CInterface& l) { return sameAddressAndPort(l, listener.ipAddress, listener.options.port); });
	if (it != m_list.end())
		m_list.erase(it);
}

void CInterfaces::removeById(std::int32_t id)
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	std::erase_if(m_list, [&](const CInterface& l) { return l.id == id; });
}

void CInterfaces::replaceAll(const List& listeners)
{
	List copy(listeners); // copied first: `listeners` may be a list taken from this one
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	m_list.swap(copy);
}

void CInterfaces::applyWanAddress(const std::wstring& address, bool override)
{
	Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
	for (CInterface& listener : m_list) {
		if (override || listener.options.passiveMode == CInterfaceOpts::kPassiveAuto) {
			listener.options.passiveAddress = address;
			listener.options.passiveMode = CInterfaceOpts::kPassiveAuto;
		}
	}
}

CInterfaces::List::const_iterator CInterfaces::findByAddressAndTypes(List::const_iterator first,
	List::const_iterator last, const std::wstring& address, std::uint32_t typeMask)
{
	return std::find_if(first, last, [&](const CInterface& l) {
		return l.ipAddress == address && (l.listenerType & typeMask) == l.listenerType;
	});
}

void pruneReplacedListeners(const CInterfaces::List& current, CInterfaces::List& stored)
{
	// The addresses in use, ordered by value; the first text of each value
	// stands for it.
	std::map<CIPAddress, std::wstring> inUse;
	for (const CInterface& listener : current)
		inUse.try_emplace(CIPAddress(listener.ipAddress), listener.ipAddress);

	for (const auto& entry : inUse) {
		const std::wstring& text = entry.second;
		std::erase_if(stored, [&](const CInterface& s) {
			if (s.ipAddress != text)
				return false;
			return std::none_of(current.begin(), current.end(),
				[&](const CInterface& c) { return sameAddressAndPort(c, s.ipAddress, s.options.port); });
		});
	}
}
