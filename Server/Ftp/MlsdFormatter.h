#pragma once
// CMlsdFormatter: the machine-readable fact lines of MLSD, and the fact line
// MLST answers on the control connection. Facts are written as
// name=value; in a fixed order (size, modify, create, perm, type, and for
// MLSD the owner and group when asked for); times are always UTC in the
// compact form YYYYMMDDHHMMSS.

#include "Server/Ftp/DirectoryFormatter.h"

#include <cstdint>
#include <optional>
#include <string>

class CMlsdFormatter : public IDirectoryFormatter
{
public:
	// "size=...;...;type=...; name" and CR LF; MLSD reads no option and
	// lists every entry that passes the hidden test.
	std::optional<std::wstring> formatFileData(const CFileInfo& entry, unsigned long options,
		unsigned long permissions, bool useUtc, bool withOwner, const SYSTEMTIME& now) override;
};

// The MLST line of one entry: a space, its facts (type only "file" or
// "dir", no owner facts), a space, the virtual path and CR LF. Nothing for
// a hidden entry the mask does not show.
std::optional<std::wstring> formatMlstLine(const std::wstring& virtualPath, const CFileInfo& entry,
	std::uint32_t permissions);

// The value of the "perm" fact: for a directory the letters c m p l e d f,
// for a file a w r d f, each only when the mask grants what it stands for.
std::wstring buildPermFact(std::uint32_t permissions, bool isDirectory);
