#include "shared/Net/IpAccessEntry.h"

#include "shared/Common/StringToULong.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/TimeValue.h"

#include <arpa/inet.h>

#include <array>
#include <ctime>

namespace {

using Uint128 = unsigned __int128;

constexpr unsigned kIPv4Bits = 32;
constexpr unsigned kIPv6Bits = 128;
// An IPv4-mapped IPv6 prefix covers the 96 bits before the IPv4 address.
constexpr unsigned kMappedPrefixBits = 96;
constexpr std::size_t kIPv4MaxPrefixDigits = 2;
constexpr std::size_t kIPv6MaxPrefixDigits = 3;

// An address as a number of its family's width.
struct AddressValue {
    bool ipv6 = false;
    Uint128 value = 0;

    unsigned bits() const { return ipv6 ? kIPv6Bits : kIPv4Bits; }
};

std::optional<AddressValue> addressValue(const CIPAddress& address) {
    if (!address.isValid())
        return std::nullopt;
    const CIPAddress::BigNumPtr number = address.toBigNum();
    if (!number)
        return std::nullopt;
    std::array<unsigned char, 16> bytes{};
    if (BN_bn2binpad(number.get(), bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
        return std::nullopt;
    AddressValue result;
    result.ipv6 = address.isIPv6();
    for (unsigned char byte : bytes)
        result.value = (result.value << 8) | byte;
    return result;
}

CIPAddress addressFromValue(const AddressValue& value) {
    CIPAddress address;
    if (!value.ipv6) {
        address.setFromNumber(static_cast<std::uint32_t>(value.value));
        return address;
    }
    std::array<unsigned char, 16> bytes{};
    Uint128 rest = value.value;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        *it = static_cast<unsigned char>(rest & 0xFF);
        rest >>= 8;
    }
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (::inet_ntop(AF_INET6, bytes.data(), text.data(), static_cast<socklen_t>(text.size())) != nullptr)
        address.setAddress(std::string(text.data()));
    return address;
}

// The low (bits - prefix) bits set.
Uint128 hostMask(unsigned bits, unsigned prefix) {
    const unsigned hostBits = bits - prefix;
    if (hostBits >= kIPv6Bits)
        return ~Uint128{0};
    return (Uint128{1} << hostBits) - 1;
}

// The number of leading bits (of `bits`) in which a and b agree.
unsigned commonPrefix(Uint128 a, Uint128 b, unsigned bits) {
    Uint128 diff = a ^ b;
    unsigned length = 0;
    while (diff != 0) {
        diff >>= 1;
        ++length;
    }
    return bits - length;
}

// A prefix text: decimal digits only, at most maxDigits significant digits
// (leading zeros do not count). The value read, or nothing.
std::optional<unsigned long> readPrefix(std::wstring_view text, std::size_t maxDigits) {
    if (text.empty())
        return std::nullopt;
    unsigned long value = 0;
    std::size_t significant = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        if (significant == 0 && c == L'0')
            continue;
        if (++significant > maxDigits)
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
    }
    return value;
}

std::wstring cidrBlockText(const AddressValue& network, unsigned prefix) {
    return addressFromValue(network).toString() + L"/" + std::to_wstring(prefix);
}

void appendCidrBlocks(Uint128 first, Uint128 last, bool ipv6, std::vector<std::wstring>& blocks) {
    const unsigned bits = ipv6 ? kIPv6Bits : kIPv4Bits;
    if (first >= last) {
        blocks.push_back(cidrBlockText({ipv6, first}, bits));
        return;
    }
    const unsigned prefix = commonPrefix(first, last, bits);
    const Uint128 mask = hostMask(bits, prefix);
    if ((first & mask) == 0 && (last & mask) == mask) {
        blocks.push_back(cidrBlockText({ipv6, first}, prefix));
        return;
    }
    // Split at the first differing bit: [first, prefix 0 1...1] and
    // [prefix 1 0...0, last].
    const Uint128 upperStart = (first & ~mask) | (Uint128{1} << (bits - prefix - 1));
    appendCidrBlocks(first, upperStart - 1, ipv6, blocks);
    appendCidrBlocks(upperStart, last, ipv6, blocks);
}

bool parseCidr(CIpRange& range, std::wstring_view addressText, std::wstring_view prefixText) {
    CIPAddress scratch;
    if (!scratch.setAddress(std::wstring(addressText)))
        return false;
    // The address setter turns an IPv4-mapped address into its IPv4 text;
    // its prefix then counts from the start of the 128 bits.
    const bool writtenAsIPv6 = addressText.find(L':') != std::wstring_view::npos;
    const bool mapped = writtenAsIPv6 && !scratch.isIPv6();
    const std::size_t maxDigits = writtenAsIPv6 ? kIPv6MaxPrefixDigits : kIPv4MaxPrefixDigits;
    const std::optional<unsigned long> written = readPrefix(prefixText, maxDigits);
    if (!written || *written > (writtenAsIPv6 ? kIPv6Bits : kIPv4Bits))
        return false;
    if (mapped && *written < kMappedPrefixBits)
        return false;
    const unsigned prefix = static_cast<unsigned>(mapped ? *written - kMappedPrefixBits : *written);

    const std::optional<AddressValue> value = addressValue(scratch);
    if (!value)
        return false;
    const Uint128 mask = hostMask(value->bits(), prefix);
    const AddressValue network{value->ipv6, value->value & ~mask};
    const AddressValue last{value->ipv6, network.value | mask};

    range.start = addressFromValue(network);
    range.end = addressFromValue(last);
    range.kind = IpRangeKind::Cidr;
    range.cidrText = scratch.toString() + L"/" + std::to_wstring(prefix);
    return true;
}

bool valueBetween(const CIPAddress& first, const CIPAddress& last, const CIPAddress& address) {
    const std::optional<AddressValue> a = addressValue(address);
    const std::optional<AddressValue> low = addressValue(first);
    const std::optional<AddressValue> high = addressValue(last);
    if (!a || !low || !high)
        return false;
    if (a->ipv6 != low->ipv6 || a->ipv6 != high->ipv6)
        return false;
    return low->value <= a->value && a->value <= high->value;
}

bool sameAddress(const CIPAddress& a, const CIPAddress& b) {
    return a.isValid() && a == b;
}

} // namespace

bool CIpRange::operator==(const CIpRange& other) const {
    return start == other.start && end == other.end;
}

std::wostream& operator<<(std::wostream& out, const std::vector<CIpRange>& ranges) {
    return out << CIpAccessEntry::joinRangeTexts(ranges, L",");
}

CIpAccessEntry::CIpAccessEntry() : m_blockedSince(unixTimeNow()) {}

CIpAccessEntry::CIpAccessEntry(IpAccessType type, const CIPAddress& from, const CIPAddress& to)
    : m_type(type), m_address(from), m_addressTo(to), m_blockedSince(unixTimeNow()) {}

CIpAccessEntry::CIpAccessEntry(const CIPAddress& address) : m_address(address), m_blockedSince(unixTimeNow()) {}

CIpAccessEntry::CIpAccessEntry(const CIPAddress& address, std::int32_t blockFor)
    : m_address(address), m_blockedSince(unixTimeNow()), m_blockFor(blockFor) {}

CIpAccessEntry::CIpAccessEntry(const CIpRange& range)
    : m_type(range.isRange() ? IpAccessType::Range : IpAccessType::Single), m_address(range.start),
      m_addressTo(range.end), m_blockedSince(unixTimeNow()) {}

bool CIpAccessEntry::isSameItem(const CIpAccessEntry& other) const {
    return m_type == other.m_type && m_address == other.m_address && m_addressTo == other.m_addressTo;
}

bool CIpAccessEntry::matches(const CIPAddress& address) const {
    if (m_type == IpAccessType::Range)
        return valueBetween(m_address, m_addressTo, address);
    return sameAddress(m_address, address);
}

std::wstring CIpAccessEntry::getAddressText() const {
    if (m_type == IpAccessType::Range)
        return m_address.toString() + L" to " + m_addressTo.toString();
    return m_address.toString();
}

std::wstring CIpAccessEntry::getBlockedSinceText() const {
    return formatDateTimeForLocale(m_blockedSince, false);
}

std::wstring CIpAccessEntry::getExpiryText(bool foreverText) const {
    if (m_blockFor == kNeverBlock)
        return L"Never";
    if (m_blockFor < 0)
        return foreverText ? L"Forever" : L"Never";
    return formatDateTimeForLocale(m_blockedSince + m_blockFor * kSecondsPerMinute, false);
}

bool CIpAccessEntry::parseRange(CIpRange& range, std::wstring_view text) {
    const std::size_t slash = text.find_first_of(L"/\\");
    if (slash != std::wstring_view::npos)
        return parseCidr(range, text.substr(0, slash), text.substr(slash + 1));

    // Nothing of an earlier parse stays behind in a reused range.
    range.cidrText.clear();
    const std::size_t dash = text.find(L'-');
    if (dash == std::wstring_view::npos) {
        range.kind = IpRangeKind::Single;
        range.end = CIPAddress();
        return range.start.setAddress(std::wstring(text));
    }
    const bool startValid = range.start.setAddress(std::wstring(text.substr(0, dash)));
    const bool endValid = range.end.setAddress(std::wstring(text.substr(dash + 1)));
    range.kind = IpRangeKind::FromTo;
    return startValid && endValid;
}

std::optional<CIpRange> CIpAccessEntry::tryParseRange(std::wstring_view text) {
    CIpRange range;
    if (!parseRange(range, text))
        return std::nullopt;
    return range;
}

std::wstring CIpAccessEntry::getRangeText(const CIpRange& range) {
    switch (range.kind) {
    case IpRangeKind::FromTo:
        return range.start.toString() + L"-" + range.end.toString();
    case IpRangeKind::Cidr:
        return range.cidrText;
    case IpRangeKind::Single:
        break;
    }
    return range.start.toString();
}

bool CIpAccessEntry::rangeContains(const CIpRange& range, const CIPAddress& address) {
    if (range.isRange())
        return valueBetween(range.start, range.end, address);
    return sameAddress(range.start, address);
}

std::vector<CIpRange> CIpAccessEntry::parseRangeList(std::wstring_view text, std::wstring_view separators) {
    std::vector<std::wstring> tokens;
    tokenizeString(text, tokens, separators);
    std::vector<CIpRange> ranges;
    for (const std::wstring& token : tokens) {
        std::optional<CIpRange> range = tryParseRange(token);
        if (!range)
            continue;
        bool known = false;
        for (const CIpRange& existing : ranges)
            known = known || existing == *range;
        if (!known)
            ranges.push_back(std::move(*range));
    }
    return ranges;
}

std::wstring CIpAccessEntry::joinRangeTexts(const std::vector<CIpRange>& ranges, std::wstring_view separator) {
    std::vector<std::wstring> texts;
    texts.reserve(ranges.size());
    for (const CIpRange& range : ranges)
        texts.push_back(getRangeText(range));
    return joinStrings(texts, separator);
}

std::vector<std::wstring> CIpAccessEntry::rangeToCidrBlocks(const CIpRange& range) {
    std::vector<std::wstring> blocks;
    const std::optional<AddressValue> first = addressValue(range.start);
    const std::optional<AddressValue> last = addressValue(range.end);
    if (!first || !last || first->ipv6 != last->ipv6)
        return blocks;
    appendCidrBlocks(first->value, last->value, first->ipv6, blocks);
    return blocks;
}

bool CIpAccessEntry::isValidPrefixLength(std::wstring_view text, unsigned long& value) {
    bool digitsOnly = !text.empty();
    for (wchar_t c : text)
        digitsOnly = digitsOnly && c >= L'0' && c <= L'9';
    value = digitsOnly ? stringToULong(text) : 0;
    const std::optional<unsigned long> prefix = readPrefix(text, kIPv4MaxPrefixDigits);
    return prefix && *prefix <= kIPv4Bits;
}

namespace IpAccessEntryOrder {

bool byAddress(const CIpAccessEntry& a, const CIpAccessEntry& b) {
    if (a.getAddress() != b.getAddress())
        return a.getAddress() < b.getAddress();
    if (a.getAddressTo() != b.getAddressTo())
        return a.getAddressTo() < b.getAddressTo();
    return a.getType() < b.getType();
}
bool byAddressDescending(const CIpAccessEntry& a, const CIpAccessEntry& b) { return byAddress(b, a); }

bool byEndAddress(const CIpAccessEntry& a, const CIpAccessEntry& b) {
    if (a.getAddressTo() != b.getAddressTo())
        return a.getAddressTo() < b.getAddressTo();
    if (a.getAddress() != b.getAddress())
        return a.getAddress() < b.getAddress();
    return a.getType() < b.getType();
}
bool byEndAddressDescending(const CIpAccessEntry& a, const CIpAccessEntry& b) { return byEndAddress(b, a); }

bool byBlockedSince(const CIpAccessEntry& a, const CIpAccessEntry& b) {
    return a.getBlockedSince() < b.getBlockedSince();
}
bool byBlockedSinceDescending(const CIpAccessEntry& a, const CIpAccessEntry& b) { return byBlockedSince(b, a); }

bool byBlockTime(const CIpAccessEntry& a, const CIpAccessEntry& b) { return a.getBlockFor() < b.getBlockFor(); }
bool byBlockTimeDescending(const CIpAccessEntry& a, const CIpAccessEntry& b) { return byBlockTime(b, a); }

bool byNote(const CIpAccessEntry& a, const CIpAccessEntry& b) {
    if (a.getNote() != b.getNote())
        return a.getNote() < b.getNote();
    return byAddress(a, b);
}
bool byNoteDescending(const CIpAccessEntry& a, const CIpAccessEntry& b) { return byNote(b, a); }

} // namespace IpAccessEntryOrder
