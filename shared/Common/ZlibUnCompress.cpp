#include "shared/Common/ZlibUnCompress.h"

#include <limits>

namespace {

constexpr std::size_t kEzBufferSize = 4096;

} // namespace

CZlibUnCompress::CZlibUnCompress(std::size_t bufferSize) : m_buffer(bufferSize, 0) {}

CZlibUnCompress::~CZlibUnCompress() { end(); }

bool CZlibUnCompress::init(int mode) {
    if (m_initialized)
        return true;
    prepareStream();
    const int size = static_cast<int>(sizeof(z_stream));
    const int result = mode == kZlibModeRaw ? inflateInit2_(&m_stream, kZlibRawWindowBits, kZlibInterfaceVersion, size)
                                            : inflateInit_(&m_stream, kZlibInterfaceVersion, size);
    m_initialized = result == Z_OK;
    return m_initialized;
}

void CZlibUnCompress::end() {
    if (!m_initialized)
        return;
    inflateEnd(&m_stream);
    m_initialized = false;
}

int CZlibUnCompress::uncompress(const unsigned char* input, std::uint32_t count, const OutputCallback& callback) {
    if (!m_initialized)
        return Z_OK;
    m_stream.next_in = const_cast<Bytef*>(input);
    m_stream.avail_in = count;
    const uInt room = static_cast<uInt>(m_buffer.size());
    int result = Z_OK;
    bool bufferFilled = false;
    for (;;) {
        m_stream.next_out = m_buffer.data();
        m_stream.avail_out = room;
        const int code = inflate(&m_stream, Z_NO_FLUSH);
        if (code == Z_NEED_DICT) {
            result = Z_DATA_ERROR;
            break;
        }
        // After a pass that filled the buffer exactly, zlib may have nothing
        // left to give for this block: that is no error, the block is done.
        if (code == Z_BUF_ERROR && bufferFilled && m_stream.avail_in == 0 && m_stream.avail_out == room)
            break;
        if (code < 0) {
            result = code;
            break;
        }
        result = code;
        callback(m_buffer.data(), room - m_stream.avail_out);
        bufferFilled = m_stream.avail_out == 0;
        if (!bufferFilled)
            break;
    }
    m_stream.next_in = Z_NULL;
    m_stream.avail_in = 0;
    return result;
}

std::optional<std::vector<unsigned char>> CZlibUnCompress::ez_inflate(const unsigned char* data, std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    CZlibUnCompress inflater(kEzBufferSize);
    if (!inflater.init(kZlibModeRaw))
        return std::nullopt;
    std::vector<unsigned char> result;
    const int code = inflater.uncompress(data, static_cast<std::uint32_t>(count),
                                         [&result](const unsigned char* bytes, std::size_t produced) {
                                             result.insert(result.end(), bytes, bytes + produced);
                                         });
    inflater.end();
    if (code != Z_STREAM_END)
        return std::nullopt;
    return result;
}
