#pragma once
// The reader of the older listener files ("listeners_6.0.xml" back to
// "interfaces.xml"): a root element holding "interfaces", whose children are
// one listener each, with the address in the attribute "name", the type bit
// in "type" and the options as child elements ("1"/"0" for switches). The
// configuration upgrade reads them with it and writes the result as the
// current listeners file.

#include "shared/Net/Interface.h"

#include <string>
#include <vector>

// Fills `listeners` (appending) from the legacy file. False, with the reason
// in `errorText`, when the file cannot be opened or has no root element. A
// listener element that lacks a value never fails the read: the value takes
// the legacy default.
bool readLegacyListenersFile(const std::wstring& path, std::vector<CInterface>& listeners, std::wstring& errorText);
