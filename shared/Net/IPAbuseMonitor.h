#pragma once
// Auto-blocking settings and state: whether auto-blocking and the
// denial-of-service rules are on, how many failed logins an address may
// have, how long failures are remembered and an auto-block lasts (minutes),
// the banned user names, the country rule used at admission, and one watch
// item (failure counter) per address with recent failures.
//
// One reader/writer lock guards everything; each operation holds it for its
// own run only and never calls another operation that locks.
//
//   monitor.setBannedUsersText(L"admin, root");
//   if (monitor.recordFailedLogin(peer, now, false).limitPassed) ...

#include "platform/Concurrency.h"
#include "shared/Common/StringUtil.h"
#include "shared/Net/IPAddress.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Names and country codes, ordered and looked up without regard to case.
using CaseInsensitiveSet = std::set<std::wstring, CaseInsensitiveLess>;

// The result of the country rule.
enum class CountryCheck : std::int32_t {
    Allowed = 0,
    Banned = 1,
    NotAllowed = 2,
};

// The country rule's modes and what admission does when geolocation fails.
inline constexpr std::int32_t kCountryListDenied = 0;  // "denyListed": the list names banned countries
inline constexpr std::int32_t kCountryListAllowed = 1; // "allowListed": the list names the only admitted ones
inline constexpr std::int32_t kGeoFailureDeny = 0;     // "deny"
inline constexpr std::int32_t kGeoFailureAllow = 1;    // "allow"

// The failures of one address, in all and by the user name each was for.
struct IpWatchItem {
    CIPAddress address;
    std::int64_t lastLoginAttempt = 0; // seconds since 1970 of the last counted failure
    std::int32_t failedLoginAttempts = 0;
    std::map<std::wstring, std::int32_t, CaseInsensitiveLess> failuresByUser; // names without regard to case

    IpWatchItem() = default;
    // The address, the current time and no failures.
    explicit IpWatchItem(const CIPAddress& forAddress);
    IpWatchItem(const CIPAddress& forAddress, std::int64_t last, std::int32_t failures)
        : address(forAddress), lastLoginAttempt(last), failedLoginAttempts(failures) {}

    // Items are equal when their addresses are.
    bool operator==(const IpWatchItem& other) const { return address == other.address; }
};

// The outcome of one counted failure: the address's item after counting
// and whether this failure passed the limit.
struct FailedLoginCount {
    IpWatchItem item;
    bool limitPassed = false;
};

class IIPAbuseMonitor {
public:
    virtual ~IIPAbuseMonitor() = default;
    virtual CaseInsensitiveSet getBannedUsers() const = 0;
    virtual void setBannedUsers(const CaseInsensitiveSet& names) = 0;
    virtual void setBannedUsersText(std::wstring_view text) = 0;
    virtual std::wstring getBannedUsersText() const = 0;
    virtual bool isCountryListEmpty() const = 0;
    virtual CaseInsensitiveSet getCountries() const = 0;
    virtual void setCountries(const CaseInsensitiveSet& codes) = 0;
    virtual void setCountriesText(std::wstring_view text) = 0;
    virtual std::wstring getCountriesText() const = 0;
    virtual std::vector<IpWatchItem> getWatchItems() const = 0;
    virtual bool isUserBanned(std::wstring_view name) const = 0;
    virtual bool isCountryDenied(std::wstring_view code) const = 0;
    virtual CountryCheck checkCountry(std::wstring_view code) const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isDosEnabled() const = 0;
    virtual void setDosEnabled(bool enabled) = 0;
    virtual std::int32_t getGeoServiceFailureMode() const = 0;
    virtual void setGeoServiceFailureMode(std::int32_t mode) = 0;
    virtual std::int32_t getCountryBlockingMode() const = 0;
    virtual void setCountryBlockingMode(std::int32_t mode) = 0;
    virtual std::int32_t getMaxFailedLogins() const = 0;
    virtual void setMaxFailedLogins(std::int32_t count) = 0;
    virtual std::int32_t getResetMinutes() const = 0;
    virtual void setResetMinutes(std::int32_t minutes) = 0;
    virtual std::int32_t getBlockTime() const = 0;
    virtual void setBlockTime(std::int32_t minutes) = 0;
    virtual void saveWatchItem(const IpWatchItem& item) = 0;
    virtual bool getWatchItem(const CIPAddress& address, IpWatchItem& item) const = 0;
    virtual void removeWatchItem(const CIPAddress& address) = 0;
    virtual void clearWatchItems() = 0;
    // Counts one failure of the address at `now` for the user name (the
    // item is created when there is none). When the count passes
    // maxFailedLogins, or at once when passLimit is set (a banned user
    // name), the item is removed so that the address's failures start again
    // from zero. One lock hold, so failures that arrive at the same moment
    // are each counted and exactly one of them passes the limit.
    virtual FailedLoginCount recordFailedLogin(const CIPAddress& address, const std::wstring& userName,
                                               std::int64_t now, bool passLimit) = 0;
    // A successful login of the user from the address: the failures counted
    // for that user name (without regard to case) are forgotten; those of
    // every other name stay. The item goes when no failure is left.
    virtual void forgetFailedLogins(const CIPAddress& address, const std::wstring& userName) = 0;
};

class CIPAbuseMonitor : public IIPAbuseMonitor {
public:
    CIPAbuseMonitor() = default;
    // Copies the source's settings, sets and watch list under its read lock.
    CIPAbuseMonitor(const CIPAbuseMonitor& other);
    // Copies the source under its read lock, then installs the copy under
    // this monitor's writer lock; the two locks are never held together.
    CIPAbuseMonitor& operator=(const CIPAbuseMonitor& other);
    // All seven settings, both sets and the watch lists (item by item, by
    // address) are equal.
    bool operator==(const CIPAbuseMonitor& other) const;

    CaseInsensitiveSet getBannedUsers() const override;
    void setBannedUsers(const CaseInsensitiveSet& names) override;
    // Splits at ",", trims blanks, tabs, CR and LF from each name and
    // replaces the set (names differing in case only collapse).
    void setBannedUsersText(std::wstring_view text) override;
    // The names in set order joined by ", ".
    std::wstring getBannedUsersText() const override;
    bool isCountryListEmpty() const override;
    CaseInsensitiveSet getCountries() const override;
    void setCountries(const CaseInsensitiveSet& codes) override;
    void setCountriesText(std::wstring_view text) override;
    std::wstring getCountriesText() const override;
    std::vector<IpWatchItem> getWatchItems() const override;
    bool isUserBanned(std::wstring_view name) const override;
    bool isCountryDenied(std::wstring_view code) const override;
    CountryCheck checkCountry(std::wstring_view code) const override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    bool isDosEnabled() const override;
    void setDosEnabled(bool enabled) override;
    std::int32_t getGeoServiceFailureMode() const override;
    void setGeoServiceFailureMode(std::int32_t mode) override;
    std::int32_t getCountryBlockingMode() const override;
    void setCountryBlockingMode(std::int32_t mode) override;
    std::int32_t getMaxFailedLogins() const override;
    void setMaxFailedLogins(std::int32_t count) override;
    std::int32_t getResetMinutes() const override;
    void setResetMinutes(std::int32_t minutes) override;
    std::int32_t getBlockTime() const override;
    void setBlockTime(std::int32_t minutes) override;
    // The item of the same address takes the given values; otherwise the
    // item is appended.
    void saveWatchItem(const IpWatchItem& item) override;
    // Copies the item of the address; `item` is untouched when there is none.
    bool getWatchItem(const CIPAddress& address, IpWatchItem& item) const override;
    void removeWatchItem(const CIPAddress& address) override;
    void clearWatchItems() override;
    FailedLoginCount recordFailedLogin(const CIPAddress& address, const std::wstring& userName, std::int64_t now,
                                       bool passLimit) override;
    void forgetFailedLogins(const CIPAddress& address, const std::wstring& userName) override;

    // Forgets the items whose last failure is more than resetMinutes old.
    // The first form uses the current time.
    void resetExpiredWatchItems();
    void resetExpiredWatchItems(std::int64_t now);

private:
    struct State {
        std::vector<IpWatchItem> watchItems; // one per address, insertion order
        std::int32_t maxFailedLogins = 0;
        std::int32_t resetMinutes = 0;
        std::int32_t blockTime = 0; // minutes; -1 blocks without expiry
        bool enabled = false;
        bool dosEnabled = false;
        std::int32_t geoServiceFailureMode = kGeoFailureAllow;
        std::int32_t countryBlockingMode = kCountryListDenied;
        CaseInsensitiveSet bannedUsers;
        CaseInsensitiveSet countries;
    };

    State copyState() const;

    mutable Concurrency::reader_writer_lock m_lock; // guards m_state
    State m_state;
};
