#pragma once
// Whole reads of the small text files the system describes itself with
// (os-release, /proc and /sys entries). Such files often report a size of 0,
// so they are read until their end rather than by their size.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The file's bytes; nothing when it cannot be opened or read, or holds more
// than maxBytes bytes.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes);

// The folder prefix that stands for the system's root: "" for "/" (or an
// empty root), else the root without a trailing '/'. Paths are prefix +
// "/etc/...".
std::string rootPrefix(const std::string& root);

} // namespace platform
