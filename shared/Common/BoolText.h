#pragma once
// Truth values written as text. Every reader of a truth value in the program
// (configuration keys, XML documents, CSV files) goes through isTrueText, so
// one text means the same everywhere: "true" in any mix of case, or "1", is
// true; every other text, "yes", " true" and the empty text among them, is
// false.

#include <optional>
#include <string>
#include <string_view>

// True for "true" in any mix of case and for "1"; false for anything else.
bool isTrueText(std::wstring_view text);

// For readers that keep their own default for a text that names no truth
// value: true when isTrueText holds; false for "false" in any mix of case
// and for "0"; otherwise nothing.
std::optional<bool> parseBool(std::wstring_view text);

// "TRUE" or "FALSE", the truth texts of CSV files.
std::wstring boolToText(bool value);
