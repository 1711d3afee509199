#pragma once
// Splitting real paths into folder, file name and extension. '/' is the
// only separator of real paths here.

#include <string>

// The separator of real paths.
inline constexpr wchar_t kPathSeparator = L'/';

// The name in the folder: one separator between them ("" folder: the name).
inline std::wstring joinPath(const std::wstring& folder, const std::wstring& name)
{
	if (folder.empty() || folder.back() == kPathSeparator)
		return folder + name;
	return folder + kPathSeparator + name;
}

// The last component of the path (with a trailing separator kept, as in
// "dir/" for "/a/dir/"). False for an empty path.
bool getFileNameFromPath(const std::wstring& path, std::wstring& name);

// The text before the separator in front of the last component: "/dir" for
// "/dir/file.txt". False for an empty path and when the name starts at the
// first or second character ("file.txt", "/file").
bool getFolderFromPath(const std::wstring& path, std::wstring& folder);

// The extension of the last component without its dot: "gz" for
// "archive.tar.gz"; true with an empty text for "name."; false, with the
// output untouched, for names without one (".htaccess", ".", "..").
bool getFileExtension(const std::wstring& path, std::wstring& extension);
