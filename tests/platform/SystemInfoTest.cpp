#include "platform/SystemInfo.h"

#include "tests/platform/StateDirFixture.h"

#include "tests/platform/CaseLabel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include <sys/utsname.h>

#include <filesystem>

namespace {

using testlabel::label;

using platform::ProcessorTopology;

struct MachineCase {
    const char* machine;
    WORD code;
};

void PrintTo(const MachineCase& c, std::ostream* os) { *os << label(c.machine); }

class ArchitectureTest : public ::testing::TestWithParam<MachineCase> {};

TEST_P(ArchitectureTest, FromMachineName) {
    EXPECT_EQ(platform::architectureFromMachine(GetParam().machine), GetParam().code) << GetParam().machine;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ArchitectureTest,
    ::testing::Values(MachineCase{"x86_64", platform::PROCESSOR_ARCHITECTURE_AMD64},
                      MachineCase{"amd64", platform::PROCESSOR_ARCHITECTURE_AMD64},
                      MachineCase{"i686", platform::PROCESSOR_ARCHITECTURE_INTEL},
                      MachineCase{"i386", platform::PROCESSOR_ARCHITECTURE_INTEL},
                      MachineCase{"ia64", platform::PROCESSOR_ARCHITECTURE_IA64},
                      MachineCase{"aarch64", platform::PROCESSOR_ARCHITECTURE_ARM64},
                      MachineCase{"armv7l", platform::PROCESSOR_ARCHITECTURE_ARM},
                      MachineCase{"riscv64", platform::PROCESSOR_ARCHITECTURE_UNKNOWN},
                      MachineCase{"X86_64", platform::PROCESSOR_ARCHITECTURE_UNKNOWN},
                      MachineCase{"", platform::PROCESSOR_ARCHITECTURE_UNKNOWN}));

// Two packages of two cores with two threads each, as an x86 kernel lists them.
std::string x86CpuInfo() {
    std::string text;
    const int packages[] = {0, 0, 0, 0, 1, 1, 1, 1};
    const int cores[] = {0, 1, 0, 1, 0, 1, 0, 1};
    for (int cpu = 0; cpu < 8; ++cpu) {
        text += "processor\t: " + std::to_string(cpu) + "\n";
        text += "vendor_id\t: GenuineIntel\n";
        text += "cpu family\t: 6\n";
        text += "model name\t: Intel(R) Xeon(R) CPU E5-2690 v4 @ 2.60GHz\n";
        text += "physical id\t: " + std::to_string(packages[cpu]) + "\n";
        text += "core id\t\t: " + std::to_string(cores[cpu]) + "\n";
        text += "cpu cores\t: 2\n\n";
    }
    return text;
}

TEST(CpuInfoParseTest, X86TwoPackagesWithThreads) {
    const platform::CpuInfo info = platform::parseCpuInfo(x86CpuInfo());
    EXPECT_EQ(info.modelName, "Intel(R) Xeon(R) CPU E5-2690 v4 @ 2.60GHz");
    EXPECT_EQ(info.logicalProcessors, 8u);
    ASSERT_TRUE(info.topology);
    EXPECT_EQ(info.topology->packages, 2u);
    EXPECT_EQ(info.topology->cores, 4u);
    EXPECT_EQ(info.topology->logicalProcessors, 8u);
}

TEST(CpuInfoParseTest, ArmHeaderNamesTheModelAndNoTopology) {
    const char* text = "Processor\t: ARMv7 Processor rev 4 (v7l)\n"
                       "processor\t: 0\n"
                       "BogoMIPS\t: 38.40\n"
                       "\n"
                       "processor\t: 1\n"
                       "BogoMIPS\t: 38.40\n"
                       "\n"
                       "Hardware\t: BCM2835\n";
    const platform::CpuInfo info = platform::parseCpuInfo(text);
    EXPECT_EQ(info.modelName, "ARMv7 Processor rev 4 (v7l)");
    EXPECT_EQ(info.logicalProcessors, 2u);
    EXPECT_FALSE(info.topology) << "no physical id or core id lines";
}

TEST(CpuInfoParseTest, ModelNameIsPreferredOverOtherNamesAndOneIncompleteBlockSpoilsTheTopology) {
    const char* text = "processor : 0\ncpu : POWER9\nmodel name : Better Name\nphysical id : 0\ncore id : 0\n\n"
                       "processor : 1\ncpu : POWER9\nphysical id : 0\n\n";
    const platform::CpuInfo info = platform::parseCpuInfo(text);
    EXPECT_EQ(info.modelName, "Better Name");
    EXPECT_EQ(info.logicalProcessors, 2u);
    EXPECT_FALSE(info.topology);
}

TEST(CpuInfoParseTest, EmptyTextKnowsNothing) {
    const platform::CpuInfo info = platform::parseCpuInfo("");
    EXPECT_TRUE(info.modelName.empty());
    EXPECT_EQ(info.logicalProcessors, 0u);
    EXPECT_FALSE(info.topology);
}

struct CpuListCase {
    const char* text;
    std::optional<std::vector<unsigned>> cpus;
};

void PrintTo(const CpuListCase& c, std::ostream* os) { *os << label(c.text); }

class CpuListTest : public ::testing::TestWithParam<CpuListCase> {};

TEST_P(CpuListTest, Parse) { EXPECT_EQ(platform::parseCpuList(GetParam().text), GetParam().cpus) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Lists, CpuListTest,
                         ::testing::Values(CpuListCase{"0-3\n", std::vector<unsigned>{0, 1, 2, 3}},
                                           CpuListCase{"0,2-3,8", std::vector<unsigned>{0, 2, 3, 8}},
                                           CpuListCase{"5", std::vector<unsigned>{5}},
                                           CpuListCase{"\n", std::vector<unsigned>{}},
                                           CpuListCase{"3-1", std::nullopt}, CpuListCase{"0-", std::nullopt},
                                           CpuListCase{"a", std::nullopt}, CpuListCase{"1,,2", std::nullopt},
                                           CpuListCase{"0,", std::nullopt}, CpuListCase{"-1", std::nullopt},
                                           CpuListCase{"0-65536", std::nullopt},
                                           CpuListCase{"0-65534,70000-70001", std::nullopt},
                                           CpuListCase{"99999999999", std::nullopt}));

TEST(CpuListLimitTest, AListOfExactlyTheLimitIsAccepted) {
    const auto cpus = platform::parseCpuList("0-65535");
    ASSERT_TRUE(cpus);
    EXPECT_EQ(cpus->size(), 65536u);
    EXPECT_EQ(cpus->back(), 65535u);
}

class TopologyTreeTest : public testsupport::StateDirTest {
protected:
    // One package of two cores with two threads each (0 and 2 share a core).
    void writeSysTree(const char* coreListName) {
        writeStateFile("/sys/devices/system/cpu/online", "0-3\n");
        const char* siblings[] = {"0,2\n", "1,3\n", "0,2\n", "1,3\n"};
        for (int cpu = 0; cpu < 4; ++cpu) {
            const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
            writeStateFile(dir + "physical_package_id", "0\n");
            writeStateFile(dir + coreListName, siblings[cpu]);
        }
    }
};

TEST_F(TopologyTreeTest, SysTreeGivesPackagesCoresAndThreads) {
    for (const char* name : {"core_cpus_list", "thread_siblings_list"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(stateDir() + "/sys");
        writeSysTree(name);
        const auto topology = platform::queryProcessorTopology(stateDir());
        ASSERT_TRUE(topology);
        EXPECT_EQ(topology->packages, 1u);
        EXPECT_EQ(topology->cores, 2u);
        EXPECT_EQ(topology->logicalProcessors, 4u);
    }
}

TEST_F(TopologyTreeTest, IncompleteSysTreeFallsBackToCpuInfo) {
    writeSysTree("thread_siblings_list");
    std::filesystem::remove(stateDir() + "/sys/devices/system/cpu/cpu3/topology/physical_package_id");
    EXPECT_FALSE(platform::queryProcessorTopology(stateDir())) << "neither source is complete";

    writeStateFile("/proc/cpuinfo", x86CpuInfo());
    const auto topology = platform::queryProcessorTopology(stateDir());
    ASSERT_TRUE(topology);
    EXPECT_EQ(topology->packages, 2u);
    EXPECT_EQ(topology->cores, 4u);
    EXPECT_EQ(topology->logicalProcessors, 8u);
    EXPECT_EQ(platform::queryProcessorModel(stateDir()), "Intel(R) Xeon(R) CPU E5-2690 v4 @ 2.60GHz");
}

TEST_F(TopologyTreeTest, NothingToReadKnowsNothing) {
    EXPECT_FALSE(platform::queryProcessorTopology(stateDir()));
    EXPECT_EQ(platform::queryProcessorModel(stateDir()), "");
}

TEST(SystemInfoMachineTest, RunningSystemCountsItsProcessors) {
    platform::SystemInfo info;
    platform::getNativeSystemInfo(info);
    EXPECT_GE(info.numberOfProcessors, 1u);

    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const std::string machine = names.machine;
    if (machine == "x86_64" || machine == "aarch64") {
        EXPECT_NE(info.processorArchitecture, platform::PROCESSOR_ARCHITECTURE_UNKNOWN);
    }

    const auto topology = platform::queryProcessorTopology();
    ASSERT_TRUE(topology);
    EXPECT_GE(topology->packages, 1u);
    EXPECT_LE(topology->packages, topology->cores);
    EXPECT_LE(topology->cores, topology->logicalProcessors);
    EXPECT_EQ(topology->logicalProcessors, info.numberOfProcessors) << "the kernel's online list and sysconf agree";

    if (machine == "x86_64") {
        EXPECT_FALSE(platform::queryProcessorModel().empty());
    }
}

} // namespace
