#include "shared/Common/ZlibCompress.h"

#include <array>
#include <limits>

namespace {

constexpr int kDeflateMethod = Z_DEFLATED;
constexpr int kMemoryLevel = 9;
constexpr int kDefaultStrategy = Z_DEFAULT_STRATEGY;
constexpr std::size_t kEzWorkBuffer = 4096;

} // namespace

CZlibCompress::CZlibCompress(std::int32_t level) : m_level(level) {}

CZlibCompress::~CZlibCompress() { end(); }

bool CZlibCompress::init(int mode) {
    if (m_initialized)
        return true;
    prepareStream();
    const int size = static_cast<int>(sizeof(z_stream));
    const int result = mode == kZlibModeRaw
        ? deflateInit2_(&m_stream, m_level, kDeflateMethod, kZlibRawWindowBits, kMemoryLevel, kDefaultStrategy,
                        kZlibInterfaceVersion, size)
        : deflateInit_(&m_stream, m_level, kZlibInterfaceVersion, size);
    m_initialized = result == Z_OK;
    return m_initialized;
}

void CZlibCompress::end() {
    if (!m_initialized)
        return;
    deflateEnd(&m_stream);
    m_initialized = false;
}

int CZlibCompress::compress(const unsigned char* input, std::uint32_t count, unsigned char* output,
                            std::uint32_t& outputSize, bool final) {
    if (!m_initialized) {
        outputSize = 0;
        return Z_STREAM_ERROR;
    }
    const std::uint32_t room = outputSize;
    m_stream.next_in = const_cast<Bytef*>(input);
    m_stream.avail_in = count;
    m_stream.next_out = output;
    m_stream.avail_out = room;
    const int result = deflate(&m_stream, final ? Z_FINISH : Z_SYNC_FLUSH);
    outputSize = room - m_stream.avail_out;
    const std::uint32_t leftOver = m_stream.avail_in;
    // The caller's input must not stay referenced once this call returns.
    m_stream.next_in = Z_NULL;
    m_stream.avail_in = 0;
    if (result < 0 && result != Z_BUF_ERROR)
        return result;
    // zlib asks to be called again when it used up the room or left input
    // behind; one pass was all this call offers, so the block is incomplete.
    const bool complete = final ? result == Z_STREAM_END : (leftOver == 0 && m_stream.avail_out != 0);
    if (!complete)
        return Z_BUF_ERROR;
    // An empty block right after a flush leaves zlib nothing to do: no error.
    return result == Z_BUF_ERROR ? Z_OK : result;
}

std::optional<std::vector<unsigned char>> CZlibCompress::ez_deflate(const unsigned char* data, std::size_t count) {
    if (count > std::numeric_limits<uInt>::max())
        return std::nullopt;
    CZlibCompress compressor(Z_DEFAULT_COMPRESSION);
    if (!compressor.init(kZlibModeRaw))
        return std::nullopt;
    z_stream& stream = compressor.m_stream;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(count);
    std::vector<unsigned char> result;
    std::array<unsigned char, kEzWorkBuffer> work{};
    int code = Z_OK;
    do {
        stream.next_out = work.data();
        stream.avail_out = static_cast<uInt>(work.size());
        code = deflate(&stream, Z_FINISH);
        result.insert(result.end(), work.data(), work.data() + (work.size() - stream.avail_out));
    } while (code == Z_OK && stream.avail_out == 0);
    compressor.end();
    if (code != Z_STREAM_END)
        return std::nullopt;
    return result;
}
