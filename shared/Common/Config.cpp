#include "shared/Common/Config.h"

#include "shared/Common/BoolText.h"
#include "shared/Common/EncryptData.h"
#include "shared/Common/StringUtil.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <locale>
#include <sstream>

namespace {

// processString mode of CEncryptData that encrypts.
constexpr int kEncrypt = 1;

constexpr wchar_t kTrueText[] = L"true";
constexpr wchar_t kFalseText[] = L"false";

// Windows' 64-bit gmtime accepts 1970-01-01 00:00:00 up to 3000-12-31
// 23:59:59 UTC; the stored time texts keep that range.
constexpr int64_t kLatestTime = 32535215999LL;
constexpr size_t kAsctimeLength = 25;  // "Thu Jan 01 00:00:00 1970\n"

// A rank of one character that orders valid characters as their UTF-16
// forms do: the supplementary planes (surrogate pairs D800..DBFF + low)
// between U+D7FF and U+E000. Lone surrogates and values that are not code
// points get ranks of their own, so different characters never rank alike.
uint32_t utf16Rank(wchar_t character) {
    const auto c = static_cast<uint32_t>(character);
    if (c < 0xD800)
        return c;
    if (c >= 0x10000 && c <= 0x10FFFF)
        return c - 0x10000 + 0xD800;     // 0xD800 .. 0x10D7FF
    if (c <= 0xDFFF)
        return c - 0xD800 + 0x10D800;    // lone surrogates: 0x10D800 .. 0x10DFFF
    if (c <= 0xFFFF)
        return c - 0xE000 + 0x10E000;    // 0x10E000 .. 0x10FFFF
    return c;                            // not a code point: above every character
}

// Reads the longest leading number of type T with a classic-locale wide
// stream; 0 when no number can be read. Out-of-range texts give what the
// stream gives (the type's limit).
template <typename T>
T parseNumber(const std::wstring& text) {
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    T value = 0;
    stream >> value;
    return value;
}

std::wstring formatAsctime(int64_t secondsSinceEpoch) {
    std::tm calendar{};
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    const bool converted = secondsSinceEpoch >= 0 && secondsSinceEpoch <= kLatestTime &&
                           gmtime_r(&seconds, &calendar) != nullptr;
    if (!converted) {
        std::fputs("Invalid Argument to _gmtime64_s.\n", stdout);
        std::fputs("Invalid Argument to asctime_s.\n", stdout);
        return {};
    }
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[kAsctimeLength + 1] = {};
    const int written = std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %04d\n",
                                      kDays[calendar.tm_wday], kMonths[calendar.tm_mon], calendar.tm_mday,
                                      calendar.tm_hour, calendar.tm_min, calendar.tm_sec,
                                      calendar.tm_year + 1900);
    if (written != static_cast<int>(kAsctimeLength))
        return {};
    return std::wstring(buffer, buffer + kAsctimeLength);
}

std::wstring protectText(std::wstring_view plainText) {
    if (plainText.empty())
        return {};
    CEncryptData cipher(EVP_aes_128_cbc());
    return cipher.processString(std::wstring(plainText), kEncrypt);
}

std::optional<std::wstring> unprotectText(const std::wstring& storedText) {
    if (storedText.empty())
        return std::wstring();
    CEncryptData cipher(EVP_aes_128_cbc());
    return cipher.cipherString(storedText, /*encrypt=*/false);
}

} // namespace

static_assert(sizeof(time_t) >= sizeof(int64_t), "times are 64-bit seconds");

bool Utf16KeyLess::operator()(std::wstring_view left, std::wstring_view right) const {
    // Equal leading characters are equal leading code units. At the first
    // difference the two characters decide, since the UTF-16 form of one
    // character is never the beginning of another's.
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        if (left[i] != right[i])
            return utf16Rank(left[i]) < utf16Rank(right[i]);
    }
    return left.size() < right.size();
}

CConfig::~CConfig() = default;

const std::wstring* CConfig::findValue(std::wstring_view key) const {
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

std::wstring CConfig::getString(std::wstring_view key) const {
    const std::wstring* value = findValue(key);
    return value ? *value : std::wstring();
}

bool CConfig::getBool(std::wstring_view key) const {
    const std::wstring* value = findValue(key);
    return value && isTrueText(*value);
}

int32_t CConfig::getInt(std::wstring_view key) const { return parseNumber<int32_t>(getString(key)); }

uint32_t CConfig::getUInt(std::wstring_view key) const { return parseNumber<uint32_t>(getString(key)); }

long CConfig::getLong(std::wstring_view key) const { return parseNumber<long>(getString(key)); }

int64_t CConfig::getInt64(std::wstring_view key) const { return parseNumber<int64_t>(getString(key)); }

double CConfig::getDouble(std::wstring_view key) const { return parseNumber<double>(getString(key)); }

std::wstring CConfig::getEncryptedString(std::wstring_view key) const {
    return unprotectText(getString(key)).value_or(std::wstring());
}

std::optional<std::wstring> CConfig::findEncryptedString(std::wstring_view key) const {
    return unprotectText(getString(key));
}

bool CConfig::hasValue(std::wstring_view key) const { return findValue(key) != nullptr; }

bool CConfig::isEmpty(std::wstring_view key) const {
    const std::wstring* value = findValue(key);
    return !value || value->empty();
}

void CConfig::setString(std::wstring_view key, std::wstring_view value) {
    const auto it = m_values.find(key);
    if (it != m_values.end())
        it->second.assign(value);
    else
        m_values.emplace(std::wstring(key), std::wstring(value));
}

void CConfig::setBool(std::wstring_view key, bool value) { setString(key, value ? kTrueText : kFalseText); }

void CConfig::setInt(std::wstring_view key, int32_t value) { setString(key, toWideString(value)); }

void CConfig::setUInt(std::wstring_view key, uint32_t value) { setString(key, toWideString(value)); }

void CConfig::setLong(std::wstring_view key, long value) { setString(key, toWideString(value)); }

void CConfig::setInt64(std::wstring_view key, int64_t value) { setString(key, int64ToString(value)); }

void CConfig::setDouble(std::wstring_view key, double value) { setString(key, doubleToString(value)); }

void CConfig::setTime(std::wstring_view key, int64_t secondsSinceEpoch) {
    setString(key, formatAsctime(secondsSinceEpoch));
}

void CConfig::setEncryptedString(std::wstring_view key, std::wstring_view plainText) {
    setString(key, protectText(plainText));
}

size_t CConfig::removeValue(std::wstring_view key) {
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return 0;
    m_values.erase(it);
    return 1;
}

void CConfig::clear() { m_values.clear(); }

std::wstring int64ToString(int64_t value) { return toWideString(value); }

std::wstring doubleToString(double value) {
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}
