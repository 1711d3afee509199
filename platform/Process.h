#pragma once
// Facts about the running process and its executable file, and the
// expansion of environment references in text.

#include "platform/Win32Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The full path of the running executable (from /proc/self/exe), of any
// length. Empty, with the last error set, when the system cannot tell.
std::string executablePath();

// The program path the process was started with (its first argument), made
// absolute against the current directory when it holds a '/'. The fallback
// when executablePath() fails; empty when it cannot be learnt either.
std::string startupProgramPath();

// Machine numbers of the executable format's header (ELF e_machine).
constexpr std::uint16_t kImageMachineNone = 0;
constexpr std::uint16_t kImageMachineI386 = 3;
constexpr std::uint16_t kImageMachineIA64 = 50;
constexpr std::uint16_t kImageMachineAMD64 = 62;

// The Windows code for a file that is not an executable image.
constexpr DWORD kErrorBadExeFormat = 193;

// Reads the machine number from an executable file's header. Returns
// ERROR_SUCCESS, kErrorBadExeFormat for a file that is no executable image,
// or the code of the failure to open or read it.
DWORD readImageMachine(const std::string& path, std::uint16_t& machine);

// Replaces every %NAME% whose NAME is set in the environment by its value;
// references to unset names and single '%' stay as they are. UTF-8 in and out.
std::string expandEnvironmentStrings(std::string_view text);

} // namespace platform
