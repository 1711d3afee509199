#include "ServerAPI/StatCounters.h"

CStatCounters::CStatCounters()
{
	for (auto& counter : m_counters)
		counter.store(0);
}

CStatCounters::CStatCounters(const CStatCounters& other) : CStatCounters()
{
	copyFrom(other);
}

CStatCounters& CStatCounters::operator=(const CStatCounters& other)
{
	if (this != &other)
		copyFrom(other);
	return *this;
}

void CStatCounters::increment(std::size_t index)
{
	if (index < kCount && index != kCurrentConnections)
		m_counters[index].fetch_add(1);
}

void CStatCounters::incrementCurrent()
{
	m_counters[kCurrentConnections].fetch_add(1);
}

void CStatCounters::decrementCurrent()
{
	// Never below zero, even when a session's end is reported twice.
	auto& counter = m_counters[kCurrentConnections];
	std::uint64_t current = counter.load();
	while (current > 0 && !counter.compare_exchange_weak(current, current - 1)) {
	}
}

std::uint64_t CStatCounters::load(std::size_t index) const
{
	return index < kCount ? m_counters[index].load() : 0;
}

void CStatCounters::store(std::size_t index, std::uint64_t value)
{
	if (index < kCount)
		m_counters[index].store(value);
}

void CStatCounters::decrement(std::size_t index)
{
	if (index < kCount)
		m_counters[index].fetch_sub(1);
}

void CStatCounters::copyFrom(const CStatCounters& other)
{
	for (std::size_t i = 0; i < kCount; ++i)
		m_counters[i].store(other.m_counters[i].load());
}

void CStatCounters::copyFrom(const Values& values)
{
	for (std::size_t i = 0; i < kCount; ++i)
		m_counters[i].store(values[i]);
}

void CStatCounters::copyTo(Values& values) const
{
	for (std::size_t i = 0; i < kCount; ++i)
		values[i] = m_counters[i].load();
}
