#pragma once
// The folder components of a zip entry's name, as extraction may use them.
// Entry names separate folders with '/'; archives made elsewhere may use
// '\', so both separate here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True when the name is absolute: it begins with a separator (a root, a
// server share, a device or long-path prefix) or with a drive letter, a
// colon and a separator.
bool isAbsoluteZipEntryPath(std::wstring_view name);

// The name's components with "." and empty ones dropped and each ".."
// taking away the component before it. Empty optional when the name is
// absolute or a ".." would lead above the folder the entry is extracted to.
std::optional<std::vector<std::wstring>> zipEntryPathComponents(std::wstring_view name);

// True when the name denotes a folder: it ends with a separator.
bool isZipFolderName(std::wstring_view name);
