#include "shared/Net/ConnectionsPerAddress.h"

#include <utility>

CAddressConnectionSlot::CAddressConnectionSlot(std::shared_ptr<Counts> counts, CIPAddress address)
	: m_counts(std::move(counts)), m_address(std::move(address))
{
}

CAddressConnectionSlot::CAddressConnectionSlot(CAddressConnectionSlot&& other) noexcept
	: m_counts(std::move(other.m_counts)), m_address(std::move(other.m_address))
{
	other.m_counts.reset();
}

CAddressConnectionSlot& CAddressConnectionSlot::operator=(CAddressConnectionSlot&& other) noexcept
{
	if (this != &other) {
		release();
		m_counts = std::move(other.m_counts);
		m_address = std::move(other.m_address);
		other.m_counts.reset();
	}
	return *this;
}

void CAddressConnectionSlot::release()
{
	if (!m_counts)
		return;
	{
		std::lock_guard guard(m_counts->lock);
		const auto found = m_counts->perAddress.find(m_address);
		if (found != m_counts->perAddress.end() && --found->second == 0)
			m_counts->perAddress.erase(found);
	}
	m_counts.reset();
}

CConnectionsPerAddress::CConnectionsPerAddress() : m_counts(std::make_shared<CAddressConnectionSlot::Counts>()) {}

void CConnectionsPerAddress::setLimit(std::uint32_t limit)
{
	std::lock_guard guard(m_counts->lock);
	m_counts->limit = limit;
}

std::uint32_t CConnectionsPerAddress::getLimit() const
{
	std::lock_guard guard(m_counts->lock);
	return m_counts->limit;
}

CAddressConnectionSlot CConnectionsPerAddress::reserve(const CIPAddress& address)
{
	std::lock_guard guard(m_counts->lock);
	std::uint32_t& open = m_counts->perAddress[address];
	if (m_counts->limit != 0 && open >= m_counts->limit)
		return {};
	++open;
	return CAddressConnectionSlot(m_counts, address);
}

std::uint32_t CConnectionsPerAddress::count(const CIPAddress& address) const
{
	std::lock_guard guard(m_counts->lock);
	const auto found = m_counts->perAddress.find(address);
	return found == m_counts->perAddress.end() ? 0 : found->second;
}
