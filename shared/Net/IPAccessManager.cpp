#include "shared/Net/IPAccessManager.h"

#include "shared/Common/Loggers.h"
#include "shared/Common/TimeValue.h"
#include "shared/Common/xlogger.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace {

void logBlockExpired(const CIpAccessEntry& entry) {
    const log4cxx::LoggerPtr logger = loggers::server();
    if (entry.isRange())
        XLOG_SYSTEM(logger, L"Block time for range '" << entry.getAddress().toString() << L" - "
                                                      << entry.getAddressTo().toString()
                                                      << L"' has expired - removing from block list");
    else
        XLOG_SYSTEM(logger, L"Block time for '" << entry.getAddress().toString()
                                                << L"' has expired - removing from block list");
}

} // namespace

bool checkIfBlockTimeElapsed(CIpAccessEntry& entry, std::int64_t now) {
    if (entry.getBlockFor() < 0)
        return false;
    if (now - entry.getBlockedSince() <= entry.getBlockFor() * kSecondsPerMinute)
        return false;
    entry.setBlockFor(CIpAccessEntry::kBlockForever);
    entry.setBlockedSince(0);
    logBlockExpired(entry);
    return true;
}

CIPAccessManager::CIPAccessManager(const CIPAccessManager& other) {
    Concurrency::reader_writer_lock::scoped_lock_read lock(other.m_lock);
    m_denyListed = other.m_denyListed;
    m_entries = other.m_entries;
}

CIPAccessManager& CIPAccessManager::operator=(const CIPAccessManager& other) {
    if (this == &other)
        return *this;
    bool denyListed = true;
    std::vector<CIpAccessEntry> entries;
    {
        Concurrency::reader_writer_lock::scoped_lock_read lock(other.m_lock);
        denyListed = other.m_denyListed;
        entries = other.m_entries;
    }
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    m_denyListed = denyListed;
    m_entries = std::move(entries);
    return *this;
}

std::vector<CIpAccessEntry> CIPAccessManager::getEntries() const {
    Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
    return m_entries;
}

bool CIPAccessManager::isDenyListed() const {
    Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
    return m_denyListed;
}

void CIPAccessManager::setDenyListed(bool denyListed) {
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    m_denyListed = denyListed;
}

int CIPAccessManager::addAddress(const CIPAddress& address, bool replace) {
    return addRange(address, CIPAddress(), IpAccessType::Single, replace);
}

int CIPAccessManager::addRange(const CIPAddress& from, const CIPAddress& to, IpAccessType type, bool replace) {
    const CIpAccessEntry entry(type, from, to);
    return addEntry(entry, replace);
}

template <typename Entry>
int CIPAccessManager::addEntryLocked(Entry&& entry, bool replace) {
    const auto same = std::find_if(m_entries.begin(), m_entries.end(),
                                   [&](const CIpAccessEntry& item) { return item.isSameItem(entry); });
    if (same == m_entries.end()) {
        m_entries.push_back(std::forward<Entry>(entry));
        return kIpEntryAdded;
    }
    if (!replace)
        return kIpEntryExists;
    *same = std::forward<Entry>(entry);
    return kIpEntryReplaced;
}

int CIPAccessManager::addEntry(const CIpAccessEntry& entry, bool replace) {
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    return addEntryLocked(entry, replace);
}

int CIPAccessManager::addEntry(CIpAccessEntry&& entry, bool replace) {
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    return addEntryLocked(std::move(entry), replace);
}

void CIPAccessManager::clear() {
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    m_entries.clear();
}

bool CIPAccessManager::removeEntry(const CIpAccessEntry& entry) {
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    const std::size_t removed =
        std::erase_if(m_entries, [&](const CIpAccessEntry& item) { return item.isSameItem(entry); });
    return removed > 0;
}

bool CIPAccessManager::findEntryFor(const CIPAddress& address, CIpAccessEntry& found) const {
    Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
    for (const CIpAccessEntry& item : m_entries) {
        if (item.matches(address)) {
            found = item;
            return true;
        }
    }
    return false;
}

bool CIPAccessManager::containsEntry(const CIpAccessEntry& entry) const {
    Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const CIpAccessEntry& item) { return item.isSameItem(entry); });
}

bool CIPAccessManager::getEntry(CIpAccessEntry& entry) const {
    Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
    for (const CIpAccessEntry& item : m_entries) {
        if (item.isSameItem(entry)) {
            entry = item;
            return true;
        }
    }
    return false;
}

IpAccessCheck CIPAccessManager::checkAddress(const CIPAddress& address) const {
    Concurrency::reader_writer_lock::scoped_lock_read lock(m_lock);
    if (m_denyListed) {
        // Any matching item that is not "Never Block" denies; matches that
        // are all "Never Block" allow explicitly.
        IpAccessCheck result = IpAccessCheck::NotListed;
        for (const CIpAccessEntry& item : m_entries) {
            if (!item.matches(address))
                continue;
            if (item.getBlockFor() != CIpAccessEntry::kNeverBlock)
                return IpAccessCheck::Denied;
            result = IpAccessCheck::AllowListed;
        }
        return result;
    }
    // Allow-listed: only listed addresses are admitted, and a running block
    // time on any matching item refuses the address.
    bool listed = false;
    for (const CIpAccessEntry& item : m_entries) {
        if (!item.matches(address))
            continue;
        if (item.getBlockFor() >= 0)
            return IpAccessCheck::Denied;
        listed = true;
    }
    return listed ? IpAccessCheck::AllowListed : IpAccessCheck::Denied;
}

void CIPAccessManager::expireEntries() {
    expireEntries(static_cast<std::int64_t>(std::time(nullptr)));
}

void CIPAccessManager::expireEntries(std::int64_t now) {
    Concurrency::reader_writer_lock::scoped_lock lock(m_lock);
    if (m_denyListed) {
        std::vector<CIpAccessEntry> kept;
        kept.reserve(m_entries.size());
        for (CIpAccessEntry& item : m_entries) {
            if (!checkIfBlockTimeElapsed(item, now))
                kept.push_back(std::move(item));
        }
        m_entries = std::move(kept);
        return;
    }
    for (CIpAccessEntry& item : m_entries)
        checkIfBlockTimeElapsed(item, now);
}
