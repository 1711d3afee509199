#pragma once
// Deflate stream at a fixed compression level: block by block with a sync
// flush for MODE Z downloads, or a whole message in raw deflate form.

#include "shared/Common/ZlibTools.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CZlibCompress : public CZlibTools {
public:
    // level: 0..9, or -1 for zlib's default level.
    explicit CZlibCompress(std::int32_t level);
    ~CZlibCompress() override;

    // Raw deflate: method 8, window bits -15, memory level 9, default
    // strategy. zlib format otherwise. False when zlib refuses.
    bool init(int mode) override;
    void end() override;

    // Compresses count input bytes into output in one deflate pass, with
    // Z_SYNC_FLUSH, or Z_FINISH when final. outputSize holds the room on
    // entry and the bytes written on return. An output of compressBound(count)
    // bytes always takes the whole block. Returns the zlib code: Z_OK after a
    // complete sync flush, Z_STREAM_END after a complete finish,
    // Z_STREAM_ERROR when the stream was not started, and Z_BUF_ERROR when
    // the room ran out before the block was complete (what was written is
    // valid, but the stream cannot go on).
    int compress(const unsigned char* input, std::uint32_t count, unsigned char* output, std::uint32_t& outputSize,
                 bool final);

    // The bytes raw-deflated at the default level; empty on any failure.
    static std::optional<std::vector<unsigned char>> ez_deflate(const unsigned char* data, std::size_t count);

private:
    std::int32_t m_level;
};
