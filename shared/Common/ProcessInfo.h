#pragma once
// Facts about the running program: the full path of its executable and the
// processor architecture the executable was built for (read from the file's
// own header). Also the conversion of Windows file times to seconds since 1970.

#include "platform/Win32Types.h"

#include <cstdint>
#include <ctime>
#include <string>

// The architecture of an executable file.
enum class CProcessType : std::uint32_t {
    Unknown = 0,
    I386 = 1,
    IA64 = 2,
    AMD64 = 3,
};

class CProcessInfo {
public:
    // The full path of the running executable; the path the program was
    // started with when the system cannot tell; empty when neither is known.
    static std::wstring getExecutablePath();

    // The architecture of the running executable's file.
    static CProcessType getMachineType();

    // The architecture of an executable file: Unknown when it cannot be read
    // (logged at ERROR on "server"), is no executable image or names another
    // machine. Every known outcome, and every machine but none, is logged at
    // TRACE: "MachineType of <path> is = <name>".
    static CProcessType getMachineTypeOf(const std::wstring& path);
};

// Seconds since 1970 of a Windows file time (100-nanosecond intervals since
// 1 January 1601 UTC, given as its low and high 32-bit halves), truncated
// toward zero. False, with nothing written, when result is null.
bool fileTimeToTimeT(std::time_t* result, DWORD lowDateTime, DWORD highDateTime);
