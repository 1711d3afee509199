#pragma once
// CMlsdFormatter: the machine-readable fact lines of MLSD, and the fact line
// MLST answers on the control connection. The facts the session selected
// (OPTS MLST) are written as name=value; in a fixed order: type, size,
// modify, create, perm, and for MLSD the owner and group when the server
// looks them up. Times are always UTC in the compact form YYYYMMDDHHMMSS.
// With no fact selected a line is a space and the name.

#include "Server/Ftp/DirectoryFormatter.h"
#include "Server/Ftp/MlstFacts.h"

#include <cstdint>
#include <optional>
#include <string>

class CMlsdFormatter : public IDirectoryFormatter
{
public:
	// facts: the mlstfacts::Fact bits to write.
	explicit CMlsdFormatter(std::uint32_t facts = mlstfacts::kAllFacts) : m_facts(facts) {}

	// "type=...;size=...;...; name" and CR LF; MLSD reads no option and
	// lists every entry that passes the hidden test.
	std::optional<std::wstring> formatFileData(const CFileInfo& entry, unsigned long options,
		unsigned long permissions, bool useUtc, bool withOwner, const SYSTEMTIME& now) override;

private:
	std::uint32_t m_facts;
};

// The MLST line of one entry: a space, its selected facts (type only
// "file" or "dir", no owner facts), a space, the virtual path and CR LF.
// Nothing for a hidden entry the mask does not show.
std::optional<std::wstring> formatMlstLine(const std::wstring& virtualPath, const CFileInfo& entry,
	std::uint32_t permissions, std::uint32_t facts = mlstfacts::kAllFacts);

// The value of the "perm" fact: for a directory the letters c m p l e d f,
// for a file a w r d f, each only when the mask grants what it stands for.
std::wstring buildPermFact(std::uint32_t permissions, bool isDirectory);
