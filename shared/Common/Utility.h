#pragma once
// Facts about the program and its surroundings (version, folders, thread
// names, new identifiers) and the texts of Windows error codes.

#include "platform/Win32Types.h"

#include <string>

// The system's one-line message for an error code (an HRESULT works too), or
// "Attempt to get error message failed" when the system has no text for it.
// Never throws, never logs.
std::wstring getErrorText(DWORD code);

// getErrorText of the calling thread's last error.
std::wstring getLastErrorText();

// Writes the message for the code into the caller's buffer: the buffer is
// cleared first and at most capacity - 2 characters are written, followed by
// a terminator. Returns the number of characters written, 0 when the system
// has no text for the code (the buffer is then left empty).
DWORD formatErrorMessage(DWORD code, wchar_t* buffer, DWORD capacity);
