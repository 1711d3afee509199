#pragma once
// The system's identity, standing in for the Windows version query: the
// kernel's (uname) and the distribution's (os-release).
//
// os-release is read from <root>/etc/os-release, or from
// <root>/usr/lib/os-release when the first does not exist. It is a list of
// shell-style assignments, one a line:
//
//   # comment
//   PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
//   VERSION_CODENAME=bookworm
//
// Blank lines and lines whose first non-blank character is '#' are ignored.
// A value may be bare, in double quotes (inside which a backslash escapes
// '$', '"', '\' and '`' and is kept before any other character) or in single
// quotes (taken literally); pieces may follow each other without a gap, and
// a bare backslash takes the next character literally. After the value only
// blanks and a '#' comment may follow. A line that breaks these rules (no
// '=', a name other than letters, digits and '_' not starting with a digit,
// an unclosed quote, text after the value) is skipped; a name given twice
// keeps its last value. Texts are UTF-8 and kept as they are.

#include "platform/Win32Types.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using OsReleaseFields = std::map<std::string, std::string>;

// The fields of an os-release text.
OsReleaseFields parseOsRelease(std::string_view text);

// The fields of the os-release file under root ("/" for the running system);
// nothing when neither file can be read or the one found is over 64 KiB.
std::optional<OsReleaseFields> readOsRelease(const std::string& root = "/");

// The leading numbers of a kernel release: "6.1.0-18-amd64" gives 6, 1, 0;
// "5.10" gives 5, 10, 0. A missing or over-long number is 0.
struct KernelReleaseNumbers {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD patch = 0;
};
KernelReleaseNumbers parseKernelRelease(std::string_view release);

// The version record of the running system.
struct OsVersionInfo {
    std::string sysname; // kernel name, "Linux"
    std::string release; // kernel release, "6.1.0-18-amd64"
    std::string version; // kernel build, "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
    std::string machine; // hardware name, "x86_64"
    DWORD majorVersion = 0; // the release's numbers
    DWORD minorVersion = 0;
    DWORD buildNumber = 0; // the release's third number (patch level)
    OsReleaseFields osRelease; // empty when the distribution describes itself nowhere
};

// Fills the record from uname and the os-release under root. False (the
// record zeroed) when uname fails; a missing os-release is no failure.
bool getVersionInfo(OsVersionInfo& info, const std::string& root = "/");

} // namespace platform
