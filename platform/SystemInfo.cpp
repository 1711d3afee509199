#include "platform/SystemInfo.h"

#include "platform/SmallFile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <set>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t kMaxCpuInfoBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxSysEntryBytes = 64 * 1024;
constexpr std::size_t kMaxCpuListCount = 65536;
constexpr std::size_t kMaxNumberDigits = 9;
constexpr const char* kCpuFolder = "/sys/devices/system/cpu";
constexpr const char* kCpuInfoPath = "/proc/cpuinfo";
// Names of the processor's model in /proc/cpuinfo, most specific first.
constexpr std::array<std::string_view, 4> kModelKeys = {"model name", "cpu model", "Processor", "cpu"};
// Newer kernels call the list of a core's logical processors core_cpus_list.
constexpr std::array<const char*, 2> kCoreListNames = {"core_cpus_list", "thread_siblings_list"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A whole unsigned decimal number of at most kMaxNumberDigits digits.
std::optional<unsigned> parseUnsigned(std::string_view text) {
    if (text.empty() || text.size() > kMaxNumberDigits)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// A whole decimal number with an optional '-' (a package id may be -1).
std::optional<long> parseSigned(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::optional<unsigned> magnitude = parseUnsigned(text);
    if (!magnitude)
        return std::nullopt;
    return negative ? -static_cast<long>(*magnitude) : static_cast<long>(*magnitude);
}

// One processor block of /proc/cpuinfo.
struct CpuBlock {
    bool isProcessor = false;
    std::optional<std::string> physicalId;
    std::optional<std::string> coreId;
};

std::string cpuPath(const std::string& prefix, unsigned cpu, const char* entry) {
    return prefix + kCpuFolder + "/cpu" + std::to_string(cpu) + "/topology/" + entry;
}

std::optional<std::vector<unsigned>> readCpuList(const std::string& path) {
    const std::optional<std::string> text = readSmallFile(path, kMaxSysEntryBytes);
    if (!text)
        return std::nullopt;
    return parseCpuList(*text);
}

// The logical processors sharing the processor's core.
std::optional<std::vector<unsigned>> readCoreSiblings(const std::string& prefix, unsigned cpu) {
    for (const char* name : kCoreListNames)
        if (std::optional<std::vector<unsigned>> list = readCpuList(cpuPath(prefix, cpu, name)); list && !list->empty())
            return list;
    return std::nullopt;
}

std::optional<ProcessorTopology> topologyFromSys(const std::string& prefix) {
    const std::optional<std::vector<unsigned>> online = readCpuList(prefix + kCpuFolder + "/online");
    if (!online || online->empty())
        return std::nullopt;
    std::set<long> packages;
    std::set<std::vector<unsigned>> cores;
    for (unsigned cpu : *online) {
        const std::optional<std::string> packageText =
            readSmallFile(cpuPath(prefix, cpu, "physical_package_id"), kMaxSysEntryBytes);
        const std::optional<long> package = packageText ? parseSigned(trim(*packageText)) : std::nullopt;
        std::optional<std::vector<unsigned>> siblings = readCoreSiblings(prefix, cpu);
        if (!package || !siblings)
            return std::nullopt;
        packages.insert(*package);
        cores.insert(std::move(*siblings));
    }
    return ProcessorTopology{static_cast<DWORD>(packages.size()), static_cast<DWORD>(cores.size()),
                             static_cast<DWORD>(online->size())};
}

} // namespace

WORD architectureFromMachine(std::string_view machine) {
    if (machine == "x86_64" || machine == "amd64")
        return PROCESSOR_ARCHITECTURE_AMD64;
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686" || machine == "x86")
        return PROCESSOR_ARCHITECTURE_INTEL;
    if (machine == "ia64")
        return PROCESSOR_ARCHITECTURE_IA64;
    if (machine == "aarch64" || machine == "arm64")
        return PROCESSOR_ARCHITECTURE_ARM64;
    if (machine.starts_with("arm"))
        return PROCESSOR_ARCHITECTURE_ARM;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

void getNativeSystemInfo(SystemInfo& info) {
    info = SystemInfo{};
    struct utsname names {};
    if (::uname(&names) == 0)
        info.processorArchitecture = architectureFromMachine(names.machine);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0)
        info.numberOfProcessors = static_cast<DWORD>(online);
}

CpuInfo parseCpuInfo(std::string_view text) {
    CpuInfo result;
    std::array<std::optional<std::string>, kModelKeys.size()> models;
    std::vector<CpuBlock> blocks(1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (trim(line).empty()) {
            if (blocks.back().isProcessor || blocks.back().physicalId || blocks.back().coreId)
                blocks.emplace_back();
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        CpuBlock& block = blocks.back();
        if (key == "processor")
            block.isProcessor = true;
        else if (key == "physical id")
            block.physicalId = std::string(value);
        else if (key == "core id")
            block.coreId = std::string(value);
        for (std::size_t i = 0; i < kModelKeys.size(); ++i)
            if (key == kModelKeys[i] && !models[i] && !value.empty())
                models[i] = std::string(value);
    }

    for (auto& model : models)
        if (model) {
            result.modelName = std::move(*model);
            break;
        }

    std::set<std::string> packages;
    std::set<std::pair<std::string, std::string>> cores;
    bool complete = true;
    for (const CpuBlock& block : blocks) {
        if (!block.isProcessor)
            continue;
        ++result.logicalProcessors;
        if (!block.physicalId || !block.coreId) {
            complete = false;
            continue;
        }
        packages.insert(*block.physicalId);
        cores.emplace(*block.physicalId, *block.coreId);
    }
    if (complete && result.logicalProcessors > 0)
        result.topology = ProcessorTopology{static_cast<DWORD>(packages.size()), static_cast<DWORD>(cores.size()),
                                            result.logicalProcessors};
    return result;
}

std::optional<std::vector<unsigned>> parseCpuList(std::string_view text) {
    text = trim(text);
    std::vector<unsigned> cpus;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
        if (comma != std::string_view::npos && text.empty())
            return std::nullopt; // a trailing comma

        const std::size_t dash = item.find('-');
        const std::optional<unsigned> first = parseUnsigned(item.substr(0, dash));
        const std::optional<unsigned> last =
            dash == std::string_view::npos ? first : parseUnsigned(item.substr(dash + 1));
        if (!first || !last || *last < *first)
            return std::nullopt;
        if (*last - *first >= kMaxCpuListCount - cpus.size())
            return std::nullopt;
        for (unsigned cpu = *first;; ++cpu) {
            cpus.push_back(cpu);
            if (cpu == *last)
                break;
        }
    }
    return cpus;
}

std::optional<ProcessorTopology> queryProcessorTopology(const std::string& root) {
    const std::string prefix = rootPrefix(root);
    if (std::optional<ProcessorTopology> topology = topologyFromSys(prefix))
        return topology;
    const std::optional<std::string> text = readSmallFile(prefix + kCpuInfoPath, kMaxCpuInfoBytes);
    if (!text)
        return std::nullopt;
    return parseCpuInfo(*text).topology;
}

std::string queryProcessorModel(const std::string& root) {
    const std::optional<std::string> text = readSmallFile(rootPrefix(root) + kCpuInfoPath, kMaxCpuInfoBytes);
    return text ? parseCpuInfo(*text).modelName : std::string();
}

} // namespace platform
