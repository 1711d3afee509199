#pragma once
// Edit distances between two texts.

#include <cstdint>
#include <string>
#include <string_view>

// Levenshtein distance over UTF-16 code units: inserting, deleting or
// replacing one unit costs 1; units compare exactly.
std::uint32_t editDistance(std::wstring_view a, std::wstring_view b);

// Optimal string alignment distance over bytes: as Levenshtein, and the
// exchange of two neighbouring bytes also costs 1.
std::size_t damerauDistance(std::string_view a, std::string_view b);
