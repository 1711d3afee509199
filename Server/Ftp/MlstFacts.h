#pragma once
// The facts of the machine-readable listings (MLSD and MLST): which facts
// the server can write, which of them a session has selected with
// OPTS MLST, the MLST line FEAT announces and the reply to OPTS MLST.
// Fact names are compared without regard to case; the server writes them
// in one spelling of its own.

#include <cstdint>
#include <string>
#include <string_view>

namespace mlstfacts {

// One bit per fact, in the order the facts appear on a listing line.
enum Fact : std::uint32_t
{
	Type = 0x01,
	Size = 0x02,
	Modify = 0x04,
	Create = 0x08,
	Perm = 0x10,
	UnixOwner = 0x20,
	UnixGroup = 0x40,
};

// Every fact there is; a new session has them all selected.
inline constexpr std::uint32_t kAllFacts = Type | Size | Modify | Create | Perm | UnixOwner | UnixGroup;

// The facts the server writes: the owner and group facts only when it
// looks owners up.
std::uint32_t supportedFacts(bool withOwner);

// The fact's name on a listing line ("type", "UNIX.owner").
const wchar_t* lineName(Fact fact);

// " MLST Type*;Size*;...;" and CR LF: every supported fact, the selected
// ones marked with '*'.
std::wstring featLine(std::uint32_t supported, std::uint32_t selected);

// The supported facts a list of names, each ended by ';', selects. Names
// the server does not write are ignored, as is an empty name; the last
// name may lack its ';'.
std::uint32_t parseFactList(std::wstring_view list, std::uint32_t supported);

// "200 MLST OPTS Type;Size;" and CR LF, naming the selected facts; with
// none selected "200 MLST OPTS" alone.
std::wstring optsReply(std::uint32_t selected);

} // namespace mlstfacts
