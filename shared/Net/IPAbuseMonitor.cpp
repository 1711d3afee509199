#include "shared/Net/IPAbuseMonitor.h"

#include "shared/Common/TimeValue.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace {

constexpr wchar_t kListSeparators[] = L",";
constexpr wchar_t kListJoiner[] = L", ";

using ReadLock = Concurrency::reader_writer_lock::scoped_lock_read;
using WriteLock = Concurrency::reader_writer_lock::scoped_lock;

// The comma-separated names, trimmed, collapsed without regard to case.
CaseInsensitiveSet parseNameList(std::wstring_view text) {
    std::vector<std::wstring> tokens;
    tokenizeString(text, tokens, kListSeparators);
    CaseInsensitiveSet names;
    for (std::wstring& token : tokens) {
        trim(token, kWhitespaceChars);
        names.insert(std::move(token));
    }
    return names;
}

std::wstring joinNames(const CaseInsensitiveSet& names) {
    std::wstring text;
    for (const std::wstring& name : names) {
        if (!text.empty())
            text += kListJoiner;
        text += name;
    }
    return text;
}

} // namespace

IpWatchItem::IpWatchItem(const CIPAddress& forAddress) : address(forAddress), lastLoginAttempt(unixTimeNow()) {}

CIPAbuseMonitor::CIPAbuseMonitor(const CIPAbuseMonitor& other) : m_state(other.copyState()) {}

CIPAbuseMonitor& CIPAbuseMonitor::operator=(const CIPAbuseMonitor& other) {
    if (this == &other)
        return *this;
    State copy = other.copyState();
    WriteLock lock(m_lock);
    m_state = std::move(copy);
    return *this;
}

bool CIPAbuseMonitor::operator==(const CIPAbuseMonitor& other) const {
    const State mine = copyState();
    const State theirs = other.copyState();
    return mine.maxFailedLogins == theirs.maxFailedLogins && mine.resetMinutes == theirs.resetMinutes &&
           mine.blockTime == theirs.blockTime && mine.enabled == theirs.enabled &&
           mine.dosEnabled == theirs.dosEnabled && mine.geoServiceFailureMode == theirs.geoServiceFailureMode &&
           mine.countryBlockingMode == theirs.countryBlockingMode && mine.bannedUsers == theirs.bannedUsers &&
           mine.countries == theirs.countries && mine.watchItems == theirs.watchItems;
}

CIPAbuseMonitor::State CIPAbuseMonitor::copyState() const {
    ReadLock lock(m_lock);
    return m_state;
}

CaseInsensitiveSet CIPAbuseMonitor::getBannedUsers() const {
    ReadLock lock(m_lock);
    return m_state.bannedUsers;
}

void CIPAbuseMonitor::setBannedUsers(const CaseInsensitiveSet& names) {
    WriteLock lock(m_lock);
    m_state.bannedUsers = names;
}

void CIPAbuseMonitor::setBannedUsersText(std::wstring_view text) {
    setBannedUsers(parseNameList(text));
}

std::wstring CIPAbuseMonitor::getBannedUsersText() const {
    ReadLock lock(m_lock);
    return joinNames(m_state.bannedUsers);
}

bool CIPAbuseMonitor::isCountryListEmpty() const {
    ReadLock lock(m_lock);
    return m_state.countries.empty();
}

CaseInsensitiveSet CIPAbuseMonitor::getCountries() const {
    ReadLock lock(m_lock);
    return m_state.countries;
}

void CIPAbuseMonitor::setCountries(const CaseInsensitiveSet& codes) {
    WriteLock lock(m_lock);
    m_state.countries = codes;
}

void CIPAbuseMonitor::setCountriesText(std::wstring_view text) {
    setCountries(parseNameList(text));
}

std::wstring CIPAbuseMonitor::getCountriesText() const {
    ReadLock lock(m_lock);
    return joinNames(m_state.countries);
}

std::vector<IpWatchItem> CIPAbuseMonitor::getWatchItems() const {
    ReadLock lock(m_lock);
    return m_state.watchItems;
}

bool CIPAbuseMonitor::isUserBanned(std::wstring_view name) const {
    ReadLock lock(m_lock);
    return m_state.bannedUsers.find(name) != m_state.bannedUsers.end();
}

bool CIPAbuseMonitor::isCountryDenied(std::wstring_view code) const {
    return checkCountry(code) != CountryCheck::Allowed;
}

CountryCheck CIPAbuseMonitor::checkCountry(std::wstring_view code) const {
    ReadLock lock(m_lock);
    if (m_state.countries.empty())
        return m_state.countryBlockingMode == kCountryListAllowed ? CountryCheck::NotAllowed : CountryCheck::Allowed;
    const bool found = m_state.countries.find(code) != m_state.countries.end();
    if (m_state.countryBlockingMode == kCountryListDenied)
        return found ? CountryCheck::Banned : CountryCheck::Allowed;
    return found ? CountryCheck::Allowed : CountryCheck::NotAllowed;
}

bool CIPAbuseMonitor::isEnabled() const {
    ReadLock lock(m_lock);
    return m_state.enabled;
}

void CIPAbuseMonitor::setEnabled(bool enabled) {
    WriteLock lock(m_lock);
    m_state.enabled = enabled;
}

bool CIPAbuseMonitor::isDosEnabled() const {
    ReadLock lock(m_lock);
    return m_state.dosEnabled;
}

void CIPAbuseMonitor::setDosEnabled(bool enabled) {
    WriteLock lock(m_lock);
    m_state.dosEnabled = enabled;
}

std::int32_t CIPAbuseMonitor::getGeoServiceFailureMode() const {
    ReadLock lock(m_lock);
    return m_state.geoServiceFailureMode;
}

void CIPAbuseMonitor::setGeoServiceFailureMode(std::int32_t mode) {
    WriteLock lock(m_lock);
    m_state.geoServiceFailureMode = mode;
}

std::int32_t CIPAbuseMonitor::getCountryBlockingMode() const {
    ReadLock lock(m_lock);
    return m_state.countryBlockingMode;
}

void CIPAbuseMonitor::setCountryBlockingMode(std::int32_t mode) {
    WriteLock lock(m_lock);
    m_state.countryBlockingMode = mode;
}

std::int32_t CIPAbuseMonitor::getMaxFailedLogins() const {
    ReadLock lock(m_lock);
    return m_state.maxFailedLogins;
}

void CIPAbuseMonitor::setMaxFailedLogins(std::int32_t count) {
    WriteLock lock(m_lock);
    m_state.maxFailedLogins = count;
}

std::int32_t CIPAbuseMonitor::getResetMinutes() const {
    ReadLock lock(m_lock);
    return m_state.resetMinutes;
}

void CIPAbuseMonitor::setResetMinutes(std::int32_t minutes) {
    WriteLock lock(m_lock);
    m_state.resetMinutes = minutes;
}

std::int32_t CIPAbuseMonitor::getBlockTime() const {
    ReadLock lock(m_lock);
    return m_state.blockTime;
}

void CIPAbuseMonitor::setBlockTime(std::int32_t minutes) {
    WriteLock lock(m_lock);
    m_state.blockTime = minutes;
}

void CIPAbuseMonitor::saveWatchItem(const IpWatchItem& item) {
    WriteLock lock(m_lock);
    for (IpWatchItem& existing : m_state.watchItems) {
        if (existing.address == item.address) {
            existing = item;
            return;
        }
    }
    m_state.watchItems.push_back(item);
}

bool CIPAbuseMonitor::getWatchItem(const CIPAddress& address, IpWatchItem& item) const {
    ReadLock lock(m_lock);
    for (const IpWatchItem& existing : m_state.watchItems) {
        if (existing.address == address) {
            item = existing;
            return true;
        }
    }
    return false;
}

void CIPAbuseMonitor::removeWatchItem(const CIPAddress& address) {
    WriteLock lock(m_lock);
    std::erase_if(m_state.watchItems, [&](const IpWatchItem& item) { return item.address == address; });
}

void CIPAbuseMonitor::clearWatchItems() {
    WriteLock lock(m_lock);
    m_state.watchItems.clear();
}

FailedLoginCount CIPAbuseMonitor::recordFailedLogin(const CIPAddress& address, const std::wstring& userName,
                                                    std::int64_t now, bool passLimit) {
    WriteLock lock(m_lock);
    auto item = std::find_if(m_state.watchItems.begin(), m_state.watchItems.end(),
                             [&](const IpWatchItem& existing) { return existing.address == address; });
    if (item == m_state.watchItems.end())
        item = m_state.watchItems.insert(item, IpWatchItem(address, now, 0));
    item->failedLoginAttempts += 1;
    item->failuresByUser[userName] += 1;
    item->lastLoginAttempt = now;
    FailedLoginCount result{*item, passLimit || item->failedLoginAttempts > m_state.maxFailedLogins};
    if (result.limitPassed)
        m_state.watchItems.erase(item);
    return result;
}

void CIPAbuseMonitor::forgetFailedLogins(const CIPAddress& address, const std::wstring& userName) {
    WriteLock lock(m_lock);
    auto item = std::find_if(m_state.watchItems.begin(), m_state.watchItems.end(),
                             [&](const IpWatchItem& existing) { return existing.address == address; });
    if (item == m_state.watchItems.end())
        return;
    const auto own = item->failuresByUser.find(userName);
    if (own == item->failuresByUser.end())
        return;
    item->failedLoginAttempts = std::max(0, item->failedLoginAttempts - own->second);
    item->failuresByUser.erase(own);
    if (item->failedLoginAttempts == 0)
        m_state.watchItems.erase(item);
}

void CIPAbuseMonitor::resetExpiredWatchItems() {
    resetExpiredWatchItems(unixTimeNow());
}

void CIPAbuseMonitor::resetExpiredWatchItems(std::int64_t now) {
    WriteLock lock(m_lock);
    const std::int64_t keepSeconds = static_cast<std::int64_t>(m_state.resetMinutes) * kSecondsPerMinute;
    std::erase_if(m_state.watchItems,
                  [&](const IpWatchItem& item) { return now - item.lastLoginAttempt > keepSeconds; });
}
