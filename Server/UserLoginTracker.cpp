#include "Server/UserLoginTracker.h"

#include "shared/Common/StringUtil.h"

namespace {

constexpr int kNoLimit = -1;

} // namespace

CUserLoginTracker::CUserLoginTracker()
{
    m_counts.max_load_factor(1.0F);
}

bool CUserLoginTracker::onSessionOpen(const std::wstring& userName, int maxSessions)
{
    const std::wstring key = toLowerCase(userName);
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    const auto found = m_counts.find(key);
    if (found == m_counts.end()) {
        if (maxSessions != kNoLimit && maxSessions <= 0)
            return false;
        Entry& entry = m_counts[key];
        entry.userName = userName;
        entry.count.store(1);
        return true;
    }
    Entry& entry = found->second;
    if (maxSessions != kNoLimit && entry.count.load() >= maxSessions)
        return false;
    entry.count.fetch_add(1);
    return true;
}

unsigned CUserLoginTracker::onSessionClose(const std::wstring& userName)
{
    const std::wstring key = toLowerCase(userName);
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    const auto found = m_counts.find(key);
    if (found == m_counts.end())
        return 0;
    const int left = found->second.count.fetch_sub(1) - 1;
    if (left <= 0) {
        m_counts.erase(found);
        return 0;
    }
    return static_cast<unsigned>(left);
}

int CUserLoginTracker::getSessionCount(const std::wstring& userName)
{
    const std::wstring key = toLowerCase(userName);
    const Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    const auto found = m_counts.find(key);
    return found == m_counts.end() ? 0 : found->second.count.load();
}
