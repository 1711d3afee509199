#pragma once
// A local path of a rule action filled from the event's variables. The
// administrator's text decides where the path lies; a value only names
// things there:
//  - in the text, '\' separates like '/' (before any value is inserted);
//  - a value of a variable without the path flag is escaped for use as a
//    file name, so it never holds a separator or a dot-only name;
//  - a value of a path variable keeps its '/' but never a "." or ".."
//    step (escaped), and its '\' is a character of a name;
//  - the result is brought into normal form and must lie under the folder
//    the text names before its first marker.

#include "shared/Events/ResolvedEventVariables.h"

#include <string>

struct LocalActionPath {
	bool ok = false;
	std::wstring path;   // in normal form, '/' between names
	std::wstring reason; // why the path was refused
};

LocalActionPath expandLocalActionPath(const std::wstring& text, const ResolvedEventVariables& variables);
