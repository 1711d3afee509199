#include "Server/LogRing.h"

CLogRing::CLogRing(std::size_t capacity) : m_slots(capacity == 0 ? 1 : capacity) {}

void CLogRing::add(const CLogMessage& message)
{
    Concurrency::critical_section::scoped_lock guard(m_lock);
    const std::size_t capacity = m_slots.size();
    if (m_count < capacity) {
        m_slots[(m_oldest + m_count) % capacity] = message;
        ++m_count;
        return;
    }
    // Full: the newest line takes the oldest one's slot.
    m_slots[m_oldest] = message;
    m_oldest = (m_oldest + 1) % capacity;
}

void CLogRing::read(std::vector<CLogMessage>& messages, bool clear)
{
    Concurrency::critical_section::scoped_lock guard(m_lock);
    messages.clear();
    messages.reserve(m_count);
    for (std::size_t i = 0; i < m_count; ++i)
        messages.push_back(m_slots[(m_oldest + i) % m_slots.size()]);
    if (clear) {
        m_oldest = 0;
        m_count = 0;
    }
}

std::size_t CLogRing::size() const
{
    Concurrency::critical_section::scoped_lock guard(m_lock);
    return m_count;
}
