#pragma once
// Making names from user input safe to use as one path component.

#include <string>

// Replaces every dot of a relative-path pattern by "%2E": a name made only of
// dots, dots at the start before a separator, dots at the end after a
// separator, and inner components of two or more dots. True when any matched.
bool escapeRelativePathPattern(std::wstring& name);

// escapeRelativePathPattern, then each of " * / : < > ? \ | becomes "%22",
// "%2A", "%2F", "%3A", "%3C", "%3E", "%3F", "%5C", "%7C" ('%' itself stays).
// True when the name changed.
bool escapeFileNameChars(std::wstring& name);
