#pragma once
// Rules of the users file reader that do not depend on the document's
// schema records.

#include <string_view>

class CXmlProfile {
public:
	// Whether a group-inheritable setting takes its group's value: only when
	// its "priority" attribute is exactly "group" (letter case and blanks
	// count) and the account lists a group to take it from.
	static bool isGroupPriority(std::wstring_view priority, bool listsGroup)
	{
		return listsGroup && priority == L"group";
	}
};
