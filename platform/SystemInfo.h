#pragma once
// The processor facts of the running system, standing in for the Windows
// system-information and processor-topology queries.
//
// Sources: uname's hardware name for the architecture; the number of online
// processors; /proc/cpuinfo for the model name; the topology folders under
// /sys/devices/system/cpu (the list "online" and, per processor N,
// cpuN/topology/physical_package_id and thread_siblings_list), and when they
// cannot be read the "physical id" and "core id" lines of /proc/cpuinfo, for
// the counts of packages, cores and logical processors. Every reader takes
// the folder that stands for the root ("/" for the running system) so tests
// can give it a tree of their own.

#include "platform/Win32Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Processor architecture codes (the numbers the program stores and compares).
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// The code of uname's hardware name: "x86_64"/"amd64" AMD64; "i386" to
// "i686" and "x86" INTEL; "ia64" IA64; "aarch64"/"arm64" ARM64; other names
// beginning "arm" ARM; anything else UNKNOWN.
WORD architectureFromMachine(std::string_view machine);

// The system-information record.
struct SystemInfo {
    WORD processorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    DWORD numberOfProcessors = 0; // processors online now
};

// Fills the record of the running system (zeroed first; the architecture
// stays UNKNOWN when uname fails).
void getNativeSystemInfo(SystemInfo& info);

// Physical packages, cores and logical processors.
struct ProcessorTopology {
    DWORD packages = 0;
    DWORD cores = 0;
    DWORD logicalProcessors = 0;
};

// What /proc/cpuinfo says. Its text is blocks of "name<blanks>: value" lines
// separated by blank lines, one block per logical processor (the blocks
// that have a "processor" line).
struct CpuInfo {
    // The first processor's "model name" (else "cpu model", "Processor" or
    // "cpu", for kernels that name it so); empty when there is none.
    std::string modelName;
    DWORD logicalProcessors = 0;
    // Packages are the distinct "physical id" values and cores the distinct
    // pairs of "physical id" and "core id"; nothing when a processor block
    // lacks either line.
    std::optional<ProcessorTopology> topology;
};
CpuInfo parseCpuInfo(std::string_view text);

// The numbers of a kernel CPU list ("0-3,8,10-11" gives 0 1 2 3 8 10 11);
// nothing when the text is not such a list (trailing blanks and a line break
// are allowed) or names more than 65536 processors.
std::optional<std::vector<unsigned>> parseCpuList(std::string_view text);

// The counts from the topology folders under root, else from the cpuinfo
// under root; nothing when neither can be read.
std::optional<ProcessorTopology> queryProcessorTopology(const std::string& root = "/");

// The model name from the cpuinfo under root; empty when unknown.
std::string queryProcessorModel(const std::string& root = "/");

} // namespace platform
