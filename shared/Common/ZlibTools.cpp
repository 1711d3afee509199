#include "shared/Common/ZlibTools.h"

#include <array>

CZlibTools::CZlibTools() = default;

// The derived destructors end their own streams (the base cannot call
// their end()); this one only exists for deletion through the base.
CZlibTools::~CZlibTools() = default;

void CZlibTools::prepareStream() {
    m_stream.zalloc = Z_NULL;
    m_stream.zfree = Z_NULL;
    m_stream.opaque = Z_NULL;
    m_stream.next_in = Z_NULL;
    m_stream.avail_in = 0;
}

std::wstring getZlibErrorText(int code) {
    switch (code) {
    case Z_OK:
        return L"No error";
    case Z_STREAM_END:
        return L"Stream end";
    case Z_ERRNO: {
        std::wstring text;
        if (std::ferror(stdin))
            text = L"Error reading stdin";
        if (std::ferror(stdout))
            text = L"Error writing stdout";
        return text;
    }
    case Z_STREAM_ERROR:
        return L"Invalid compression level";
    case Z_DATA_ERROR:
        return L"Invalid or incomplete deflate data";
    case Z_MEM_ERROR:
        return L"Out of memory";
    case Z_BUF_ERROR:
        return L"There was not enough room in the output buffer";
    case Z_VERSION_ERROR:
        return L"zlib version mismatch";
    default:
        return L"Unknown error: " + std::to_wstring(code);
    }
}

std::pair<double, double> getCompressionRatio(std::uint64_t compressedSize, std::uint64_t uncompressedSize) {
    if (compressedSize == 0 || uncompressedSize == 0)
        return {0.0, 0.0};
    const double compressed = static_cast<double>(compressedSize);
    const double uncompressed = static_cast<double>(uncompressedSize);
    double savings = (1.0 - compressed / uncompressed) * 100.0;
    if (savings < 0.0)
        savings = 0.0;
    return {savings, uncompressed / compressed};
}

namespace {

constexpr std::size_t kInflateFileChunk = 16384;

// Ends the inflate stream on every way out of inflateFileToFile.
struct InflateStreamGuard {
    z_stream* stream;
    ~InflateStreamGuard() { inflateEnd(stream); }
};

} // namespace

int inflateFileToFile(std::FILE* source, std::FILE* destination) {
    z_stream stream{};
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = Z_NULL;
    stream.avail_in = 0;
    int result = inflateInit_(&stream, kZlibInterfaceVersion, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK)
        return result;
    InflateStreamGuard guard{&stream};

    std::array<unsigned char, kInflateFileChunk> in{};
    std::array<unsigned char, kInflateFileChunk> out{};
    do {
        const std::size_t got = std::fread(in.data(), 1, in.size(), source);
        if (std::ferror(source))
            return Z_ERRNO;
        if (got == 0)
            return Z_DATA_ERROR; // the input ended before the stream did
        stream.avail_in = static_cast<uInt>(got);
        stream.next_in = in.data();
        do {
            stream.avail_out = static_cast<uInt>(out.size());
            stream.next_out = out.data();
            result = inflate(&stream, Z_NO_FLUSH);
            switch (result) {
            case Z_NEED_DICT:
                return Z_DATA_ERROR;
            case Z_STREAM_ERROR:
            case Z_DATA_ERROR:
            case Z_MEM_ERROR:
                return result;
            default:
                break;
            }
            const std::size_t have = out.size() - stream.avail_out;
            if (std::fwrite(out.data(), 1, have, destination) != have || std::ferror(destination))
                return Z_ERRNO;
        } while (stream.avail_out == 0);
    } while (result != Z_STREAM_END);
    return Z_OK;
}
