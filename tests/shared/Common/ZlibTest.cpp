// zlib stream wrappers against Python's zlib as the peer: streams made here
// must inflate there and the other way round, block by block as MODE Z
// works, and damaged streams must be errors.

#include "shared/Common/ZlibCompress.h"
#include "shared/Common/ZlibUnCompress.h"
#include "tests/shared/Common/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

using namespace ziptest;

namespace {

// Python inflates argv[1] (raw with wbits -15, else zlib format) into argv[2].
const char* kPythonInflate = R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()
wbits = -15 if sys.argv[3] == 'raw' else 15
d = zlib.decompressobj(wbits)
out = d.decompress(data)
if not d.eof:
    sys.exit(3)
open(sys.argv[2], 'wb').write(out)
)";

// Python deflates argv[1] into argv[2] as a raw stream, or as a zlib stream
// of sync-flushed blocks of argv[4] input bytes each, one block per line of
// the block-length file argv[3].
const char* kPythonDeflate = R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()
mode = sys.argv[5]
if mode == 'raw':
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    open(sys.argv[2], 'wb').write(c.compress(data) + c.flush())
    sys.exit(0)
c = zlib.compressobj(6, zlib.DEFLATED, 15)
step = int(sys.argv[4])
out = b''
lengths = []
for i in range(0, len(data), step):
    block = c.compress(data[i:i + step]) + c.flush(zlib.Z_SYNC_FLUSH)
    lengths.append(len(block)); out += block
last = c.flush(zlib.Z_FINISH)
lengths.append(len(last)); out += last
open(sys.argv[2], 'wb').write(out)
open(sys.argv[3], 'w').write('\n'.join(str(n) for n in lengths))
)";

std::string pythonInflate(const TempDir& dir, const std::vector<unsigned char>& stream, const char* mode) {
    writeFile(dir / "stream.bin", textOf(stream));
    const ProcessResult run = runPython(kPythonInflate, {(dir / "stream.bin").string(), (dir / "plain.bin").string(), mode});
    EXPECT_EQ(run.exitCode, 0) << "Python could not inflate the stream";
    return readFile(dir / "plain.bin");
}

struct PythonBlocks {
    std::string stream;
    std::vector<std::size_t> lengths;
};

PythonBlocks pythonDeflate(const TempDir& dir, const std::string& data, const char* mode, std::size_t step = 1) {
    writeFile(dir / "input.bin", data);
    const ProcessResult run = runPython(kPythonDeflate, {(dir / "input.bin").string(), (dir / "deflated.bin").string(),
                                                         (dir / "lengths.txt").string(), std::to_string(step), mode});
    EXPECT_EQ(run.exitCode, 0);
    PythonBlocks blocks{readFile(dir / "deflated.bin"), {}};
    std::istringstream lengths(readFile(dir / "lengths.txt"));
    for (std::size_t n; lengths >> n;)
        blocks.lengths.push_back(n);
    return blocks;
}

// Inflates a zlib-format stream cut into the given blocks; returns the
// status of every block and the collected output.
std::pair<std::vector<int>, std::string> inflateBlocks(const std::string& stream, const std::vector<std::size_t>& lengths,
                                                       std::size_t bufferSize) {
    CZlibUnCompress inflater(bufferSize);
    EXPECT_TRUE(inflater.init(kZlibModeZlib));
    std::string output;
    std::vector<int> statuses;
    std::size_t offset = 0;
    for (std::size_t length : lengths) {
        statuses.push_back(inflater.uncompress(reinterpret_cast<const unsigned char*>(stream.data()) + offset,
                                               static_cast<std::uint32_t>(length),
                                               [&output](const unsigned char* bytes, std::size_t count) {
                                                   output.append(reinterpret_cast<const char*>(bytes), count);
                                               }));
        offset += length;
    }
    return {statuses, output};
}

std::string mixedText(std::size_t count) {
    std::string text;
    while (text.size() < count)
        text += "MODE Z line " + std::to_string(text.size()) + " of compressible text\r\n";
    text.resize(count);
    return text;
}

} // namespace

TEST(ZlibTest, RawDeflateHereInflatesInPythonAndBack) {
    TempDir dir;
    // Small text, text that deflates to much more than one 4096-byte work
    // buffer, and nothing at all.
    for (const std::string& data : {mixedText(1000), noiseBytes(50000), std::string()}) {
        const auto deflated = CZlibCompress::ez_deflate(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        ASSERT_TRUE(deflated.has_value());
        EXPECT_EQ(pythonInflate(dir, *deflated, "raw"), data);

        const auto back = CZlibUnCompress::ez_inflate(deflated->data(), deflated->size());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(textOf(*back), data);
    }
}

TEST(ZlibTest, RawDeflateFromPythonInflatesHere) {
    TempDir dir;
    const std::string data = noiseBytes(20000) + mixedText(30000);
    const PythonBlocks python = pythonDeflate(dir, data, "raw");
    const auto inflated = CZlibUnCompress::ez_inflate(reinterpret_cast<const unsigned char*>(python.stream.data()),
                                                      python.stream.size());
    ASSERT_TRUE(inflated.has_value());
    EXPECT_EQ(textOf(*inflated), data);
}

TEST(ZlibTest, ModeZUploadInManyBlocksEndsWithStreamEnd) {
    TempDir dir;
    const std::string data = mixedText(100000) + noiseBytes(30000);
    const PythonBlocks python = pythonDeflate(dir, data, "zlib", 7000);
    ASSERT_GT(python.lengths.size(), 10u);
    // A buffer far smaller than a block makes each block loop many times.
    const auto [statuses, output] = inflateBlocks(python.stream, python.lengths, 1000);
    EXPECT_EQ(output, data);
    EXPECT_EQ(statuses.back(), Z_STREAM_END);
    for (std::size_t i = 0; i + 1 < statuses.size(); ++i)
        EXPECT_EQ(statuses[i], Z_OK) << "block " << i;
}

TEST(ZlibTest, BlockThatFillsTheBufferExactlyIsNoError) {
    TempDir dir;
    // Each sync-flushed block inflates to exactly the buffer's size.
    const std::string data = noiseBytes(4096 * 3, 7);
    const PythonBlocks python = pythonDeflate(dir, data, "zlib", 4096);
    const auto [statuses, output] = inflateBlocks(python.stream, python.lengths, 4096);
    EXPECT_EQ(output, data);
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[0], Z_OK);
    EXPECT_EQ(statuses[1], Z_OK);
    EXPECT_EQ(statuses[2], Z_OK);
    EXPECT_EQ(statuses[3], Z_STREAM_END);
}

TEST(ZlibTest, BlockCompressionHereInflatesInPython) {
    TempDir dir;
    const std::string data = mixedText(40000) + noiseBytes(9000);
    CZlibCompress compressor(Z_DEFAULT_COMPRESSION);
    ASSERT_TRUE(compressor.init(kZlibModeZlib));
    std::vector<unsigned char> stream;
    const std::size_t step = 5000;
    std::vector<unsigned char> out(compressBound(step));
    // Empty blocks (one right after another too) are no error.
    for (int i = 0; i < 2; ++i) {
        std::uint32_t outSize = static_cast<std::uint32_t>(out.size());
        EXPECT_EQ(compressor.compress(nullptr, 0, out.data(), outSize, false), Z_OK);
        stream.insert(stream.end(), out.begin(), out.begin() + outSize);
    }
    for (std::size_t offset = 0; offset < data.size(); offset += step) {
        const std::size_t count = std::min(step, data.size() - offset);
        const bool final = offset + count == data.size();
        std::uint32_t outSize = static_cast<std::uint32_t>(out.size());
        const int result = compressor.compress(reinterpret_cast<const unsigned char*>(data.data()) + offset,
                                               static_cast<std::uint32_t>(count), out.data(), outSize, final);
        EXPECT_EQ(result, final ? Z_STREAM_END : Z_OK);
        stream.insert(stream.end(), out.begin(), out.begin() + outSize);
    }
    EXPECT_EQ(pythonInflate(dir, stream, "zlib"), data);
}

TEST(ZlibTest, StreamsThatWereNotStartedDoNothing) {
    CZlibCompress compressor(Z_DEFAULT_COMPRESSION);
    unsigned char in[4] = {1, 2, 3, 4};
    unsigned char out[64];
    std::uint32_t outSize = sizeof out;
    EXPECT_EQ(compressor.compress(in, sizeof in, out, outSize, true), Z_STREAM_ERROR);
    EXPECT_EQ(outSize, 0u);

    CZlibUnCompress inflater(128);
    bool called = false;
    EXPECT_EQ(inflater.uncompress(in, sizeof in, [&called](const unsigned char*, std::size_t) { called = true; }), 0);
    EXPECT_FALSE(called);

    // A level zlib does not know leaves the stream unstarted.
    CZlibCompress badLevel(42);
    EXPECT_FALSE(badLevel.init(kZlibModeRaw));
    EXPECT_FALSE(badLevel.isInitialized());
    // Starting twice is harmless; ending makes it unstarted again.
    EXPECT_TRUE(compressor.init(kZlibModeRaw));
    EXPECT_TRUE(compressor.init(kZlibModeZlib));
    compressor.end();
    EXPECT_FALSE(compressor.isInitialized());
}

TEST(ZlibTest, OutputRoomTooSmallForTheBlockIsAnError) {
    const std::string data = noiseBytes(10000);
    CZlibCompress compressor(Z_DEFAULT_COMPRESSION);
    ASSERT_TRUE(compressor.init(kZlibModeZlib));
    std::vector<unsigned char> out(1000);
    std::uint32_t outSize = static_cast<std::uint32_t>(out.size());
    EXPECT_EQ(compressor.compress(reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<std::uint32_t>(data.size()), out.data(), outSize, false),
              Z_BUF_ERROR);
    EXPECT_LE(outSize, out.size());
}

TEST(ZlibTest, TruncatedOrCorruptStreamsAreErrors) {
    TempDir dir;
    const std::string data = mixedText(20000);
    const auto raw = CZlibCompress::ez_deflate(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    ASSERT_TRUE(raw.has_value());
    // Cut short: no stream end, so no data.
    EXPECT_FALSE(CZlibUnCompress::ez_inflate(raw->data(), raw->size() / 2).has_value());
    // Not deflate data at all.
    const std::string garbage(64, '\xFF');
    EXPECT_FALSE(CZlibUnCompress::ez_inflate(reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size())
                     .has_value());

    // A MODE Z upload cut short never reaches the stream end; corrupt data
    // is a data error.
    const PythonBlocks python = pythonDeflate(dir, data, "zlib", 4000);
    std::vector<std::size_t> cut(python.lengths.begin(), python.lengths.end() - 1);
    cut.back() /= 2;
    const auto [cutStatuses, cutOutput] = inflateBlocks(python.stream, cut, 4096);
    EXPECT_EQ(cutStatuses.back(), Z_OK);
    EXPECT_NE(cutOutput, data);

    std::string corrupt = python.stream;
    corrupt[0] = '\x00'; // no valid zlib header
    const auto [badStatuses, badOutput] = inflateBlocks(corrupt, {corrupt.size()}, 4096);
    EXPECT_EQ(badStatuses.front(), Z_DATA_ERROR);
}

TEST(ZlibTest, InflateFileToFile) {
    TempDir dir;
    const std::string data = mixedText(70000);
    const PythonBlocks python = pythonDeflate(dir, data, "zlib", 70000);
    struct Case {
        const char* name;
        std::string stream;
        int expected;
    };
    std::string corrupt = python.stream;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    const Case cases[] = {
        {"complete", python.stream, Z_OK},
        {"truncated", python.stream.substr(0, python.stream.size() - 10), Z_DATA_ERROR},
        {"corrupt", corrupt, Z_DATA_ERROR},
        {"empty", std::string(), Z_DATA_ERROR},
    };
    for (const Case& c : cases) {
        writeFile(dir / "in.z", c.stream);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen((dir / "in.z").c_str(), "rb"), &std::fclose);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen((dir / "out.bin").c_str(), "wb"), &std::fclose);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(inflateFileToFile(in.get(), out.get()), c.expected) << c.name;
        out.reset();
        if (c.expected == Z_OK) {
            EXPECT_EQ(readFile(dir / "out.bin"), data);
        }
    }
}

TEST(ZlibTest, ErrorTexts) {
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"No error"},
        {1, L"Stream end"},
        {2, L"Unknown error: 2"},
        {-2, L"Invalid compression level"},
        {-3, L"Invalid or incomplete deflate data"},
        {-4, L"Out of memory"},
        {-5, L"There was not enough room in the output buffer"},
        {-6, L"zlib version mismatch"},
        {-7, L"Unknown error: -7"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(getZlibErrorText(code), text) << code;
}

TEST(ZlibTest, CompressionRatio) {
    struct Case {
        std::uint64_t compressed, uncompressed;
        double savings, ratio;
    };
    const Case cases[] = {
        {0, 1000, 0.0, 0.0},
        {250, 1000, 75.0, 4.0},
        {1200, 1000, 0.0, 1000.0 / 1200.0},
        {1000, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto [savings, ratio] = getCompressionRatio(c.compressed, c.uncompressed);
        EXPECT_DOUBLE_EQ(savings, c.savings) << c.compressed << "/" << c.uncompressed;
        EXPECT_DOUBLE_EQ(ratio, c.ratio) << c.compressed << "/" << c.uncompressed;
    }
}
