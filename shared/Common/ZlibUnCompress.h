#pragma once
// Inflate stream with one output buffer kept for the life of the object:
// MODE Z uploads feed it block by block and receive the inflated bytes
// through a callback.

#include "shared/Common/ZlibTools.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CZlibUnCompress : public CZlibTools {
public:
    // Receives each piece of inflated output (possibly empty).
    using OutputCallback = std::function<void(const unsigned char* bytes, std::size_t count)>;

    // bufferSize: bytes of the output buffer (0 for none), zero-filled.
    explicit CZlibUnCompress(std::size_t bufferSize);
    ~CZlibUnCompress() override;

    // Raw inflate (window bits -15) for kZlibModeRaw, zlib format otherwise.
    bool init(int mode) override;
    void end() override;

    // Inflates one input block, handing each filled piece of the buffer to
    // the callback. Returns Z_OK when the block was used up and the stream
    // goes on, Z_STREAM_END once the stream's end was reached, Z_DATA_ERROR
    // for corrupt data or a dictionary request, another negative zlib code
    // on failure. 0 without any callback when the stream was not started.
    int uncompress(const unsigned char* input, std::uint32_t count, const OutputCallback& callback);

    // The raw-inflated bytes of a complete raw deflate stream; empty when
    // the data are corrupt or end before the stream does.
    static std::optional<std::vector<unsigned char>> ez_inflate(const unsigned char* data, std::size_t count);

private:
    std::vector<unsigned char> m_buffer;
};
