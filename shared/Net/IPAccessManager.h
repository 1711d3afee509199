#pragma once
// The server's IP access list: an ordered list of entries and its mode. In
// deny-listed mode the list names the addresses that are refused (entries
// marked "Never Block" are exempt); in allow-listed mode it names the only
// addresses that are admitted (an entry with a running block time refuses
// its address until the block expires).
//
// Every operation takes the list's reader/writer lock for its own run; the
// lock is not re-entrant, so no operation calls another that locks. A
// check followed by a change is two lock holds.
//
//   CIPAccessManager list;
//   list.addEntry(CIpAccessEntry(CIPAddress(L"10.0.0.5"), 30), false);
//   if (list.checkAddress(peer) == IpAccessCheck::Denied) ...

#include "platform/Concurrency.h"
#include "shared/Net/IpAccessEntry.h"

#include <cstdint>
#include <vector>

// The verdict of the list on one address.
enum class IpAccessCheck : std::int32_t {
    Denied = 0,
    NotListed = 1,
    AllowListed = 2,
};

// Results of addEntry.
inline constexpr int kIpEntryAdded = 0;    // appended at the end
inline constexpr int kIpEntryReplaced = 1; // the same item was overwritten in place
inline constexpr int kIpEntryExists = 2;   // the same item exists; nothing changed

class IIPAccessManager {
public:
    virtual ~IIPAccessManager() = default;
    virtual std::vector<CIpAccessEntry> getEntries() const = 0;
    virtual bool isDenyListed() const = 0;
    virtual void setDenyListed(bool denyListed) = 0;
    virtual int addAddress(const CIPAddress& address, bool replace) = 0;
    virtual int addRange(const CIPAddress& from, const CIPAddress& to, IpAccessType type, bool replace) = 0;
    virtual int addEntry(const CIpAccessEntry& entry, bool replace) = 0;
    virtual int addEntry(CIpAccessEntry&& entry, bool replace) = 0;
    virtual void clear() = 0;
    virtual bool removeEntry(const CIpAccessEntry& entry) = 0;
    virtual bool findEntryFor(const CIPAddress& address, CIpAccessEntry& found) const = 0;
    virtual bool containsEntry(const CIpAccessEntry& entry) const = 0;
    virtual bool getEntry(CIpAccessEntry& entry) const = 0;
    virtual IpAccessCheck checkAddress(const CIPAddress& address) const = 0;
};

// The expiry test of one entry at `now` (seconds since 1970): true when a
// timed block has run for more than its minutes. The entry then becomes a
// block without expiry (blockFor -1, blockedSince 0) and one SYSTEM line is
// logged on "server".
bool checkIfBlockTimeElapsed(CIpAccessEntry& entry, std::int64_t now);

class CIPAccessManager : public IIPAccessManager {
public:
    // Deny-listed with an empty list.
    CIPAccessManager() = default;
    // Copies the source's list and mode under the source's read lock.
    CIPAccessManager(const CIPAccessManager& other);
    // Copies the source under its read lock, then installs the copy under
    // this list's writer lock; the two locks are never held together.
    CIPAccessManager& operator=(const CIPAccessManager& other);

    std::vector<CIpAccessEntry> getEntries() const override;
    bool isDenyListed() const override;
    void setDenyListed(bool denyListed) override;
    // A single entry for the address, created now, without expiry.
    int addAddress(const CIPAddress& address, bool replace) override;
    // An entry of the type for the two ends, created now, without expiry.
    int addRange(const CIPAddress& from, const CIPAddress& to, IpAccessType type, bool replace) override;
    // kIpEntryAdded, kIpEntryReplaced (all fields of the same item
    // overwritten when replace is set) or kIpEntryExists.
    int addEntry(const CIpAccessEntry& entry, bool replace) override;
    int addEntry(CIpAccessEntry&& entry, bool replace) override;
    void clear() override;
    // Removes every item that is the same item; true when one was removed.
    bool removeEntry(const CIpAccessEntry& entry) override;
    // The first item in list order that covers the address; `found` is
    // untouched when none does.
    bool findEntryFor(const CIPAddress& address, CIpAccessEntry& found) const override;
    bool containsEntry(const CIpAccessEntry& entry) const override;
    // Finds the same item and copies all of its fields over the argument.
    bool getEntry(CIpAccessEntry& entry) const override;
    IpAccessCheck checkAddress(const CIPAddress& address) const override;

    // Ends the timed blocks that have run out: in deny-listed mode their
    // items are removed, in allow-listed mode they become plain allow
    // entries again. The first form uses the current time.
    void expireEntries();
    void expireEntries(std::int64_t now);

private:
    template <typename Entry>
    int addEntryLocked(Entry&& entry, bool replace);

    mutable Concurrency::reader_writer_lock m_lock; // guards m_denyListed and m_entries
    bool m_denyListed = true;
    std::vector<CIpAccessEntry> m_entries; // insertion order; look-ups take the first match
};
