#pragma once
// The calling thread's last error, kept as a Windows error code, and the
// mapping from errno to those codes. Stand-ins set it where the Parts say a
// call "fails with" a code; callers read it with platform::getLastError().

#include "platform/Win32Types.h"

#include <string>

namespace platform {

DWORD getLastError() noexcept;
void setLastError(DWORD code) noexcept;

// The Windows code that stands for an errno value (EACCES -> ERROR_ACCESS_DENIED...).
// An errno without a Windows twin keeps a code of its own, 0x20000000 | errno
// (the customer bit), so that its message text can still be found.
DWORD win32FromErrno(int err) noexcept;

// Sets the last error from errno and returns the code.
DWORD setLastErrorFromErrno() noexcept;

// The system's one-line message for a code, without a line break; empty
// when the code has no text. An HRESULT that wraps a Win32 code (0x8007xxxx)
// gives the text of that code; a few generic HRESULTs have texts of their own.
std::wstring systemMessage(DWORD code);

} // namespace platform
