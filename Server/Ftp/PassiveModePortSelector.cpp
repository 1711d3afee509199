#include "Server/Ftp/PassiveModePortSelector.h"

#include <random>
#include <tuple>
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
{
	std::tie(m_first, m_last) = ordered(first, last);
}

std::int32_t CPassiveModeRandomPortSelector::setRange(std::int32_t first, std::int32_t last, std::int32_t)
{
	std::lock_guard lock(m_mutex);
	std::tie(m_first, m_last) = ordered(first, last);
	return m_lastGiven;
}

std::int32_t CPassiveModeRandomPortSelector::nextPort()
{
	std::lock_guard lock(m_mutex);
	std::uniform_int_distribution<std::int32_t> range(m_first, m_last);
	m_lastGiven = range(m_random);
	return m_lastGiven;
}
