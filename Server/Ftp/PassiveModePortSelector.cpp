#include "Server/Ftp/PassiveModePortSelector.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// The range in order, with the ends swapped when given the wrong way round.
std::pair<std::int32_t, std::int32_t> ordered(std::int32_t first, std::int32_t last)
{
	return first <= last ? std::make_pair(first, last) : std::make_pair(last, first);
}

} // namespace

CPassiveModePortSelector::CPassiveModePortSelector(std::int32_t first, std::int32_t last)
{
	std::tie(m_first, m_last) = ordered(first, last);
}

std::int32_t CPassiveModePortSelector::setRange(std::int32_t first, std::int32_t last, std::int32_t next)
{
	std::lock_guard lock(m_mutex);
	const std::int32_t previous = m_next;
	std::tie(m_first, m_last) = ordered(first, last);
	if (m_next == 0)
		m_next = next;
	return previous;
}

std::int32_t CPassiveModePortSelector::nextPort()
{
	std::lock_guard lock(m_mutex);
	if (m_next < m_first || m_next > m_last)
		m_next = m_first;
	const std::int32_t port = m_next;
	m_next = port >= m_last ? m_first : port + 1;
	return port;
}

CPassiveModeRandomPortSelector::CPassiveModeRandomPortSelector(std::int32_t first, std::int32_t last)
	: m_random(std::random_device{}())
{
	std::tie(m_first, m_last) = ordered(first, last);
}

std::int32_t CPassiveModeRandomPortSelector::setRange(std::int32_t first, std::int32_t last, std::int32_t)
{
	std::lock_guard lock(m_mutex);
	std::tie(m_first, m_last) = ordered(first, last);
	m_pool.clear();
	return m_lastGiven;
}

std::int32_t CPassiveModeRandomPortSelector::nextPort()
{
	std::lock_guard lock(m_mutex);
	if (m_pool.empty()) {
		m_pool.resize(static_cast<std::size_t>(m_last - m_first) + 1);
		std::iota(m_pool.begin(), m_pool.end(), m_first);
		std::shuffle(m_pool.begin(), m_pool.end(), m_random);
	}
	m_lastGiven = m_pool.back();
	m_pool.pop_back();
	return m_lastGiven;
}
