// CRC-32 of buffers and of file ranges, checked against Python's zlib.crc32
// of the same bytes.

#include "shared/Common/Crc32Static.h"
#include "tests/shared/Common/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include <sys/stat.h>

using namespace ziptest;

namespace {

// Python's CRC-32 of bytes [start, end) of a file (end 0: to the end), for
// each range, in one run.
std::vector<DWORD> pythonCrcs(const fs::path& path, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
    std::vector<std::string> args{path.string()};
    for (const auto& [start, end] : ranges) {
        args.push_back(std::to_string(start));
        args.push_back(std::to_string(end));
    }
    const ProcessResult run = runPython(R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()
bounds = [int(n) for n in sys.argv[2:]]
for start, end in zip(bounds[0::2], bounds[1::2]):
    print(zlib.crc32(data[start:end if end else len(data)]))
)",
                                        args);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<DWORD> crcs;
    std::istringstream lines(run.output);
    for (unsigned long value; lines >> value;)
        crcs.push_back(static_cast<DWORD>(value));
    return crcs;
}

} // namespace

TEST(ZlibCrc32Test, BufferCheckValues) {
    DWORD crc = 1;
    EXPECT_EQ(CCrc32Static::crcOfBuffer("123456789", 9, crc), 0u);
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(CCrc32Static::crcOfBuffer("", 0, crc), 0u);
    EXPECT_EQ(crc, 0u);

    // updateCrc is the table step the buffer form is built from.
    DWORD crcRegister = 0xFFFFFFFFu;
    for (char c : std::string("123456789"))
        CCrc32Static::updateCrc(static_cast<unsigned char>(c), crcRegister);
    EXPECT_EQ(~crcRegister, 0xCBF43926u);
}

TEST(ZlibCrc32Test, FileRangesMatchPython) {
    TempDir dir;
    const fs::path file = dir / "data.bin";
    const std::string bytes = noiseBytes(3 * 4096 + 123);
    writeFile(file, bytes);
    const std::uint64_t size = bytes.size();
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {0, 0}, {0, size}, {10, 5000}, {4096, 8193}, {size - 1, 0}, {1, 4097}, {4095, 4096},
    };
    const std::vector<DWORD> expected = pythonCrcs(file, ranges);
    ASSERT_EQ(expected.size(), ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [start, end] = ranges[i];
        DWORD crc = 0;
        EXPECT_EQ(CCrc32Static::crcOfFileRange(file.wstring(), crc, start, end), 0u) << start << "-" << end;
        EXPECT_EQ(crc, expected[i]) << start << "-" << end;
    }
    // Starting at the end gives the CRC of nothing.
    DWORD crc = 1;
    EXPECT_EQ(CCrc32Static::crcOfFileRange(file.wstring(), crc, size, 0), 0u);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(CCrc32Static::crcOfFileRange(file.wstring(), crc, 100, 100), 0u);
    EXPECT_EQ(crc, 0u);
}

TEST(ZlibCrc32Test, RangeAndOpenErrors) {
    TempDir dir;
    const fs::path file = dir / "data.bin";
    writeFile(file, noiseBytes(1000));
    struct Case {
        std::wstring path;
        std::uint64_t start, end;
        DWORD expected;
    };
    const Case cases[] = {
        {file.wstring(), 10, 5, CCrc32Static::kErrorCrc},
        {file.wstring(), 0, 1001, CCrc32Static::kErrorHandleEof},
        {file.wstring(), 1001, 0, CCrc32Static::kErrorHandleEof},
        {file.wstring(), 1001, 2000, CCrc32Static::kErrorHandleEof},
        {(dir / "missing.bin").wstring(), 0, 0, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        DWORD crc = 0;
        EXPECT_EQ(CCrc32Static::crcOfFileRange(c.path, crc, c.start, c.end), c.expected) << c.start << "-" << c.end;
    }
}

TEST(ZlibCrc32Test, ReadErrorIsAnErrorNotAWrongCrc) {
    TempDir dir;
    // A folder opens but cannot be read.
    DWORD crc = 0;
    EXPECT_NE(CCrc32Static::crcOfFileRange(dir.path().wstring(), crc, 0, 0), 0u);
    EXPECT_NE(CCrc32Static::crcOfFileRange(dir.path().wstring(), crc, 0, 10), 0u);

    // A file without read permission cannot be opened (unless root).
    const fs::path file = dir / "secret.bin";
    writeFile(file, "secret");
    ::chmod(file.c_str(), 0);
    if (::geteuid() != 0) {
        EXPECT_NE(CCrc32Static::crcOfFileRange(file.wstring(), crc, 0, 0), 0u);
    }
}
