#pragma once
// Small utilities on real (server-side) paths shared by the listings and the
// administration dialogs: the search pattern of a folder listing, the split
// of a folder path into its path and the name it is offered under, and the
// separator conversions of paths held as text.
//
// Real paths here are POSIX paths: '/' is their one separator and the
// file-system root "/" is the only root there is.

#include <string>
#include <utility>

// True for the root of the file system, "/": the root of every real path,
// which plays the part a drive root plays where drives exist.
bool isDriveRoot(const std::wstring& path);

// The pattern a folder listing hands to the directory enumeration, and
// whether the input was usable (false only for an empty path, with an empty
// pattern). A folder, the root, and a path whose status cannot be read (the
// enumeration then fails on it) get "/*" appended ("*" after a trailing
// '/'); a file, or a path already holding a wildcard ('*' or '?'), is used
// as it is.
std::pair<std::wstring, bool> makeListingPattern(const std::wstring& path);

// Splits a folder path at its last separator into the folder path (the
// whole path) and the display name (the text after the separator, empty
// when the path ends with it). False, with both outputs untouched, for an
// empty path or one without the separator. Both outputs are trimmed of
// blanks, tabs, CR and LF at both ends.
bool splitFolderPath(const std::wstring& path, std::wstring& folderPath, std::wstring& displayName,
                     wchar_t separator);

// Every '/' of the text becomes '\' (in place). A text operation only: real
// paths keep their '/' separators on this platform.
void toBackslashes(std::wstring& text);

// A copy of the text with every '\' turned into '/'.
std::wstring toForwardSlashes(const std::wstring& text);
