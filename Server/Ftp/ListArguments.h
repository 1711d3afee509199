#pragma once
// The argument of LIST, NLST and MLSD: leading option letters and the path,
// and the options each listing type and the user's root always add.

#include "Server/Ftp/DirectoryFormatter.h"

#include <cstdint>
#include <string>

struct CListArguments
{
	std::uint32_t options = 0; // ListOption bits
	std::wstring path;         // empty lists the current directory
};

// An argument that begins with '-' carries option letters up to its first
// space ("A" no dots, "l"/"L" long, "a" all, "d" directories only, "s"
// sizes; other letters are ignored); all the text after that space is the
// path, and without a space the path is empty. Any other argument is the
// path as it stands.
CListArguments parseListArguments(const std::wstring& argument);

// The options the listing type forces (LIST long lines; NLST and MLSD no
// dots), plus no dots when the listed path is the root of the user's tree.
std::uint32_t forcedListOptions(DirectoryListType type, bool isUserRoot);
