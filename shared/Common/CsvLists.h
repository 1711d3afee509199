#pragma once
// Two-column list files, the user's country, and the one-separator split
// that many small parsers of the program use.
//
// A list file has a header line and then one "code,name" line per entry,
// e.g. the program's countries list (data/text/countries.csv):
//
//   "Code","Name"
//   "DE","Germany"
//   "KR","South Korea"
//
// It is read into a map from name to code, so that the user's country name
// can be looked up by name.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// Longest line of a list file, in bytes without its line end. A longer line
// ends the reading.
inline constexpr std::size_t kKeyValueCsvMaxLine = 511;

// Adds the file's entries to the map, name to code. The header line is
// skipped; each further line is decoded from the ANSI code page and split at
// its first comma: the code before it, the name (which may hold commas)
// after it, both trimmed of blanks, tabs, CR, LF and surrounding double
// quotes. A line without a comma adds nothing; of two lines with one name
// the first wins. False only when the file cannot be opened.
bool readKeyValueCsv(const std::wstring& path, std::map<std::wstring, std::wstring>& entries);

// Splits at the first occurrence of the separator: head and tail trimmed of
// blanks, tabs, CR and LF. False, both left unchanged, without a separator;
// with nothing after the separator the tail is left unchanged.
bool splitOnce(const std::wstring& text, std::wstring& head, std::wstring& tail, std::wstring_view separator);

// The English name of the user's country (at most 127 characters). False
// when the system gives none.
bool getUserCountryName(std::wstring& name);

// The map's name that is closest to the user's country name: an exact match
// (case-sensitive) first, else the smallest edit distance, the first in map
// order on a tie. The output is the country name itself when the map is
// empty. False, the output unchanged, when the user's country is unknown.
bool matchUserCountry(const std::map<std::wstring, std::wstring>& entries, std::wstring& match);

// matchUserCountry for a given country name: the closest name of the map,
// or the country name itself for an empty map.
std::wstring closestCountryName(const std::map<std::wstring, std::wstring>& entries, const std::wstring& countryName);
