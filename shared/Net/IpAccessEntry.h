#pragma once
// What the IP access list holds and what administrators type into it.
//
// CIpRange is one parsed piece of address text: a single address, a from-to
// range ("a-b") or a CIDR block ("a/n" or "a\n"). CIDR blocks are taken over
// 32 bits for IPv4 and 128 bits for IPv6; an IPv4-mapped IPv6 block
// (::ffff:a.b.c.d/n, n >= 96) is the IPv4 block of prefix n - 96.
//
// CIpAccessEntry is one item of the access list: a single address or a
// from-to range, the moment it was added or blocked, how long it blocks
// (minutes; kBlockForever, kNeverBlock) and a note.
//
//   CIpRange range;
//   if (CIpAccessEntry::parseRange(range, L"10.0.0.0/8"))
//       manager.addEntry(CIpAccessEntry(range), false);

#include "shared/Net/IPAddress.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

enum class IpRangeKind : std::int32_t {
    Single = 0,
    FromTo = 1,
    Cidr = 2,
};

struct CIpRange {
    CIPAddress start;     // the address, the first of a range, or a block's network address
    CIPAddress end;       // the last address of a range or block; empty for a single address
    std::wstring cidrText; // a block's address part, "/" and its prefix length; empty otherwise
    IpRangeKind kind = IpRangeKind::Single;

    // Equal when both ends are equal (the kind is not compared).
    bool operator==(const CIpRange& other) const;
    // A from-to range or a CIDR block (not a single address).
    bool isRange() const { return kind == IpRangeKind::FromTo || kind == IpRangeKind::Cidr; }
};

// Writes joinRangeTexts(ranges, ",").
std::wostream& operator<<(std::wostream& out, const std::vector<CIpRange>& ranges);

// The kind of an access-list item; the file and API texts are "single" and
// "range".
enum class IpAccessType : std::uint8_t {
    Single = 0,
    Range = 1,
};

class CIpAccessEntry {
public:
    // Block times (minutes) with a meaning of their own.
    static constexpr std::int32_t kBlockForever = -1; // no expiry
    static constexpr std::int32_t kNeverBlock = -2;   // the address is exempt from blocking

    // Every constructor stamps the entry with the current time, no expiry
    // unless a block time is given, and an empty note.
    CIpAccessEntry();
    CIpAccessEntry(IpAccessType type, const CIPAddress& from, const CIPAddress& to);
    explicit CIpAccessEntry(const CIPAddress& address);
    CIpAccessEntry(const CIPAddress& address, std::int32_t blockFor);
    // A range entry for a from-to range or CIDR block, else a single entry.
    explicit CIpAccessEntry(const CIpRange& range);

    CIpAccessEntry(const CIpAccessEntry&) = default;
    CIpAccessEntry(CIpAccessEntry&&) = default;
    CIpAccessEntry& operator=(const CIpAccessEntry&) = default;
    CIpAccessEntry& operator=(CIpAccessEntry&&) = default;

    IpAccessType getType() const { return m_type; }
    void setType(IpAccessType type) { m_type = type; }
    const CIPAddress& getAddress() const { return m_address; }
    void setAddress(const CIPAddress& address) { m_address = address; }
    const CIPAddress& getAddressTo() const { return m_addressTo; }
    void setAddressTo(const CIPAddress& address) { m_addressTo = address; }
    std::int64_t getBlockedSince() const { return m_blockedSince; }
    void setBlockedSince(std::int64_t seconds) { m_blockedSince = seconds; }
    std::int32_t getBlockFor() const { return m_blockFor; }
    void setBlockFor(std::int32_t minutes) { m_blockFor = minutes; }
    const std::wstring& getNote() const { return m_note; }
    void setNote(std::wstring note) { m_note = std::move(note); }

    bool isRange() const { return m_type == IpAccessType::Range; }

    // The same list item: equal type, address and end address.
    bool isSameItem(const CIpAccessEntry& other) const;
    // Whether the item covers the address: a range by value between its two
    // ends, a single entry by equal address. Addresses of another family
    // than the item (IPv4 against IPv6) never match.
    bool matches(const CIPAddress& address) const;

    // "a to b" for a range, the address for a single entry.
    std::wstring getAddressText() const;
    // The blocked-since moment as the locale's date and time.
    std::wstring getBlockedSinceText() const;
    // "Never" for kNeverBlock; for other negative block times "Forever" when
    // foreverText is set, else "Never"; otherwise the moment the block ends.
    std::wstring getExpiryText(bool foreverText) const;

    // --- Ranges

    // Parses one piece of address text; see the header comment for the
    // forms. On a bad CIDR prefix the range is left as it was.
    static bool parseRange(CIpRange& range, std::wstring_view text);
    static std::optional<CIpRange> tryParseRange(std::wstring_view text);
    // "a-b" for a from-to range, the CIDR text for a block, else the address.
    static std::wstring getRangeText(const CIpRange& range);
    // A from-to range or block: start <= address <= end, same family only;
    // a single address: equal address.
    static bool rangeContains(const CIpRange& range, const CIPAddress& address);
    // Splits at any of the separators (empty pieces skipped), keeps each
    // piece that parses and is not already in the list, in order.
    static std::vector<CIpRange> parseRangeList(std::wstring_view text, std::wstring_view separators);
    static std::wstring joinRangeTexts(const std::vector<CIpRange>& ranges, std::wstring_view separator);
    // The CIDR blocks that exactly cover the range, in ascending order
    // (32-bit arithmetic for IPv4, 128-bit for IPv6). Empty when the ends
    // are not addresses of one family.
    static std::vector<std::wstring> rangeToCidrBlocks(const CIpRange& range);
    // The IPv4 prefix rule on its own: decimal digits only, at most two
    // significant digits, at most 32. The value read is written even when
    // it is too large; 0 for an empty text or one with a non-digit.
    static bool isValidPrefixLength(std::wstring_view text, unsigned long& value);

private:
    IpAccessType m_type = IpAccessType::Single;
    CIPAddress m_address;
    CIPAddress m_addressTo;
    std::int64_t m_blockedSince = 0;
    std::int32_t m_blockFor = kBlockForever;
    std::wstring m_note;
};

// Orderings for listing entries. The ascending forms order by the keys
// given, the descending forms reverse them; each is a strict weak order.
namespace IpAccessEntryOrder {
// address, then end address, then type (single before range)
bool byAddress(const CIpAccessEntry& a, const CIpAccessEntry& b);
bool byAddressDescending(const CIpAccessEntry& a, const CIpAccessEntry& b);
// end address, then address, then type
bool byEndAddress(const CIpAccessEntry& a, const CIpAccessEntry& b);
bool byEndAddressDescending(const CIpAccessEntry& a, const CIpAccessEntry& b);
bool byBlockedSince(const CIpAccessEntry& a, const CIpAccessEntry& b);
bool byBlockedSinceDescending(const CIpAccessEntry& a, const CIpAccessEntry& b);
// signed, so kNeverBlock and kBlockForever come first ascending
bool byBlockTime(const CIpAccessEntry& a, const CIpAccessEntry& b);
bool byBlockTimeDescending(const CIpAccessEntry& a, const CIpAccessEntry& b);
// note by character code, then the address keys
bool byNote(const CIpAccessEntry& a, const CIpAccessEntry& b);
bool byNoteDescending(const CIpAccessEntry& a, const CIpAccessEntry& b);
} // namespace IpAccessEntryOrder
