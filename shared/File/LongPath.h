#pragma once
// The long-path form of a path. The system's file calls here take paths of
// any length and keep trailing dots, so no path ever needs a prefix: the form
// of every path is the path itself. The functions stay so that callers name
// the form they hand to the system in one way on every platform.

#include <cstddef>
#include <string>
#include <utility>

// The prefix a path already carries as text: (8, true) for "\\?\UNC\",
// (4, true) for "\\?\", (0, false) otherwise. Compared case-sensitively.
std::pair<std::size_t, bool> hasLongPathPrefix(const std::wstring& path);

// Always false: no path needs a prefix here.
bool needsLongPathPrefix(const std::wstring& path);

// Writes the path unchanged into output and returns it.
std::wstring& addLongPathPrefix(const std::wstring& path, std::wstring& output);

// The long-path form: the path unchanged, whatever force says.
std::wstring toLongPath(const std::wstring& path, bool force = false);

// The text to hand to the system: the path's own text.
const wchar_t* longPathArgument(const std::wstring& path, std::wstring& storage);
