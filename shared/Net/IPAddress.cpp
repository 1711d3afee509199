#include "shared/Net/IPAddress.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <tuple>

namespace {

constexpr const wchar_t* kNoAddressText = L"0.0.0.0";
constexpr char kNoAddressTextA[] = "0.0.0.0";

// Longest text the address parsers are given: the longest IPv6 form
// (eight groups, or six groups and a dotted quad) is 45 characters.
constexpr std::size_t kMaxAddressText = 45;

// The narrow form of an address text for the system's parser; empty when
// the text holds anything but printable ASCII (a NUL would cut it short).
std::string asciiForParser(const std::wstring& text) {
    if (text.empty() || text.size() > kMaxAddressText)
        return {};
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c <= L' ' || c > L'~')
            return {};
        out.push_back(static_cast<char>(c));
    }
    return out;
}

bool isMappedIPv4(const std::uint8_t* bytes) {
    return std::all_of(bytes, bytes + 10, [](std::uint8_t b) { return b == 0; }) && bytes[10] == 0xFF &&
           bytes[11] == 0xFF;
}

// The usual decimal conversion of a wide text: leading digits only, a
// non-digit stops it, an empty text is 0. Wraps in 32 bits.
std::uint32_t leadingDecimal(std::wstring_view text) {
    std::uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10u + static_cast<std::uint32_t>(c - L'0');
    }
    return value;
}

std::uint32_t ipv4NumberOf(std::wstring_view text) {
    std::uint32_t parts[3] = {};
    std::size_t start = 0;
    for (std::uint32_t& part : parts) {
        const std::size_t dot = text.find(L'.', start);
        if (dot == std::wstring_view::npos || dot - start > 3)
            return 0;
        part = leadingDecimal(text.substr(start, dot - start));
        start = dot + 1;
    }
    return CIPAddress::numberFromOctets(parts[0], parts[1], parts[2], leadingDecimal(text.substr(start)));
}

bool isPrivateIPv4(std::uint32_t number) {
    const unsigned first = CIPAddress::octet1(number);
    const unsigned second = CIPAddress::octet2(number);
    return first == 10 || first == 127 || (first == 169 && second == 254) ||
           (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

template <typename Char>
void copyTerminated(const std::basic_string<Char>& text, Char* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0)
        return;
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = Char{};
}

} // namespace

CIPAddress::Parsed CIPAddress::parse(const std::wstring& text) {
    Parsed result;
    const std::string narrow = asciiForParser(text);
    if (narrow.empty())
        return result;
    if (narrow.find(':') != std::string::npos) {
        in6_addr address{};
        if (::inet_pton(AF_INET6, narrow.c_str(), &address) != 1)
            return result;
        if (isMappedIPv4(address.s6_addr)) {
            result.family = 4;
            std::copy_n(address.s6_addr + 12, 4, result.bytes.begin());
        } else {
            result.family = 6;
            std::copy_n(address.s6_addr, 16, result.bytes.begin());
        }
        return result;
    }
    in_addr address{};
    if (::inet_pton(AF_INET, narrow.c_str(), &address) != 1)
        return result;
    result.family = 4;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&address.s_addr), 4, result.bytes.begin());
    return result;
}

bool CIPAddress::normalise() {
    trim(m_text, kWhitespaceChars);
    const std::size_t percent = m_text.find(L'%');
    if (percent != std::wstring::npos)
        m_text.erase(percent);
    if (m_text.find(L':') == std::wstring::npos)
        return isValid();
    const Parsed parsed = parse(m_text);
    if (parsed.family == 4)
        setFromOctets(parsed.bytes[0], parsed.bytes[1], parsed.bytes[2], parsed.bytes[3]);
    return parsed.family != 0;
}

bool CIPAddress::setAddress(const wchar_t* text) {
    if (text == nullptr)
        return false;
    m_text = text;
    return normalise();
}

bool CIPAddress::setAddress(const char* text) {
    if (text == nullptr) {
        m_text.clear();
        return false;
    }
    return setAddress(convert::MbToWide(text));
}

bool CIPAddress::setAddress(const std::string& text) { return setAddress(convert::MbToWide(text)); }

bool CIPAddress::setAddress(std::string&& text) { return setAddress(convert::MbToWide(text)); }

bool CIPAddress::setAddress(const std::wstring& text) {
    m_text = text;
    if (normalise())
        return true;
    m_text.clear();
    return false;
}

bool CIPAddress::setAddress(std::wstring&& text) {
    m_text = std::move(text);
    if (normalise())
        return true;
    m_text.clear();
    return false;
}

void CIPAddress::setFromNumber(std::uint32_t number) { m_text = numberToString(number); }

void CIPAddress::setFromOctets(unsigned a, unsigned b, unsigned c, unsigned d) {
    m_text = numberToString(numberFromOctets(a & 0xFF, b & 0xFF, c & 0xFF, d & 0xFF));
}

std::wstring CIPAddress::toString() const { return m_text.empty() ? std::wstring(kNoAddressText) : m_text; }

std::string CIPAddress::toNarrowString() const {
    return m_text.empty() ? std::string(kNoAddressTextA) : convert::WideToMb(m_text, CP_ACP);
}

void CIPAddress::copyTo(wchar_t* buffer, std::size_t capacity) const { copyTerminated(m_text, buffer, capacity); }

void CIPAddress::copyToNarrow(char* buffer, std::size_t capacity) const {
    copyTerminated(toNarrowString(), buffer, capacity);
}

std::uint32_t CIPAddress::toIPv4Number() const { return ipv4NumberOf(m_text); }

CIPAddress::BigNumPtr CIPAddress::toBigNum() const {
    BigNumPtr number(BN_new());
    if (!number)
        return number;
    const Parsed parsed = parse(m_text);
    if (parsed.family != 0) {
        const int length = parsed.family == 6 ? 16 : 4;
        if (BN_bin2bn(parsed.bytes.data(), length, number.get()) == nullptr)
            BN_zero(number.get());
    }
    return number;
}

bool CIPAddress::isValid() const { return parse(m_text).family != 0; }

bool CIPAddress::isIPv6() const { return m_text.find(L':') != std::wstring::npos; }

bool CIPAddress::isUnspecified() const { return m_text == kNoAddressText; }

bool CIPAddress::isLoopback() const {
    if (!isIPv6())
        return octet1(toIPv4Number()) == 127;
    const Parsed parsed = parse(m_text);
    return parsed.family == 6 && std::all_of(parsed.bytes.begin(), parsed.bytes.end() - 1, [](auto b) { return b == 0; }) &&
           parsed.bytes[15] == 1;
}

bool CIPAddress::isPrivate() const {
    if (!isIPv6())
        return isPrivateIPv4(toIPv4Number());
    const Parsed parsed = parse(m_text);
    if (parsed.family != 6)
        return false;
    const unsigned topNibble = parsed.bytes[0] >> 4;
    return topNibble == 0x0 || topNibble == 0xF;
}

bool CIPAddress::operator==(const CIPAddress& other) const {
    const Parsed mine = parse(m_text);
    const Parsed theirs = parse(other.m_text);
    if (mine.family != theirs.family)
        return false;
    if (mine.family == 0)
        return m_text == other.m_text;
    return mine.bytes == theirs.bytes;
}

bool CIPAddress::operator<(const CIPAddress& other) const {
    const Parsed mine = parse(m_text);
    const Parsed theirs = parse(other.m_text);
    if (mine.family != theirs.family)
        return mine.family < theirs.family;
    if (mine.family == 0)
        return m_text < other.m_text;
    return mine.bytes < theirs.bytes;
}

std::uint32_t CIPAddress::numberFromOctets(unsigned a, unsigned b, unsigned c, unsigned d) {
    return ((static_cast<std::uint32_t>(a) * 256u + b) * 256u + c) * 256u + (d & 0xFFu);
}

std::wstring CIPAddress::numberToString(std::uint32_t number) {
    wchar_t buffer[16];
    formatNumber(buffer, std::size(buffer), number);
    return buffer;
}

std::string CIPAddress::numberToNarrowString(std::uint32_t number) {
    char buffer[16];
    formatNumberNarrow(buffer, sizeof buffer, number);
    return buffer;
}

void CIPAddress::formatNumber(wchar_t* buffer, std::size_t capacity, std::uint32_t number) {
    copyTerminated(convert::Utf8ToWide(numberToNarrowString(number)), buffer, capacity);
}

void CIPAddress::formatNumberNarrow(char* buffer, std::size_t capacity, std::uint32_t number) {
    if (buffer == nullptr || capacity == 0)
        return;
    std::snprintf(buffer, capacity, "%u.%u.%u.%u", octet1(number), octet2(number), octet3(number), octet4(number));
}

std::uint32_t CIPAddress::textToIPv4Number(const wchar_t* text) { return text == nullptr ? 0 : ipv4NumberOf(text); }

bool CIPAddress::isPrivateNumber(std::uint32_t number) { return isPrivateIPv4(number); }

bool CIPAddress::isValidIPv4(const wchar_t* text) {
    if (text == nullptr)
        return false;
    const std::string narrow = asciiForParser(text);
    in_addr address{};
    return !narrow.empty() && ::inet_pton(AF_INET, narrow.c_str(), &address) == 1;
}
