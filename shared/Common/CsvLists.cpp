#include "shared/Common/CsvLists.h"

#include "platform/Nls.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/CsvFileStream.h"
#include "shared/Common/EditDistance.h"
#include "shared/Common/StringUtil.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <utility>

namespace {

constexpr std::wstring_view kQuotedWhitespace = L" \t\r\n\"";
constexpr std::size_t kCountryNameMaxLength = 127;
constexpr std::uint32_t kNoDistance = 10000;

// A column of a list line: blanks first, then surrounding quotes with blanks.
std::wstring listColumn(std::wstring_view text) {
    std::wstring column(text);
    trim(column, kWhitespaceChars);
    trim(column, kQuotedWhitespace);
    return column;
}

// One line of the file without its LF; false at the end of the stream.
bool readListLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

bool readKeyValueCsv(const std::wstring& path, std::map<std::wstring, std::wstring>& entries) {
    platform::UniqueFd fd = csvfile::openForReading(path, csvfile::Sharing::SharedRead);
    if (!fd)
        return false;
    csvfile::ReadBuf buffer(std::move(fd));
    std::istream in(&buffer);
    std::string bytes;
    bool header = true;
    while (readListLine(in, bytes) && bytes.size() <= kKeyValueCsvMaxLine) {
        if (std::exchange(header, false))
            continue;
        const std::wstring line = convert::MbToWide(bytes, CP_ACP);
        const std::size_t comma = line.find(L',');
        if (comma == std::wstring::npos)
            continue;
        std::wstring code = listColumn(std::wstring_view(line).substr(0, comma));
        entries.try_emplace(listColumn(std::wstring_view(line).substr(comma + 1)), std::move(code));
    }
    return true;
}

bool splitOnce(const std::wstring& text, std::wstring& head, std::wstring& tail, std::wstring_view separator) {
    const std::size_t position = text.find(separator);
    if (position == std::wstring::npos)
        return false;
    head = trimCopy(std::wstring_view(text).substr(0, position), kWhitespaceChars);
    const std::size_t rest = position + separator.size();
    if (rest < text.size())
        tail = trimCopy(std::wstring_view(text).substr(rest), kWhitespaceChars);
    return true;
}

bool getUserCountryName(std::wstring& name) {
    const std::optional<std::wstring> country = platform::getLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY);
    if (!country || country->empty())
        return false;
    name = country->substr(0, kCountryNameMaxLength);
    return true;
}

std::wstring closestCountryName(const std::map<std::wstring, std::wstring>& entries, const std::wstring& countryName) {
    std::wstring best = countryName;
    std::uint32_t bestDistance = kNoDistance;
    for (const auto& [name, code] : entries) {
        if (name == countryName)
            return name;
        const std::uint32_t distance = editDistance(countryName, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

bool matchUserCountry(const std::map<std::wstring, std::wstring>& entries, std::wstring& match) {
    std::wstring countryName;
    if (!getUserCountryName(countryName))
        return false;
    match = closestCountryName(entries, countryName);
    return true;
}
