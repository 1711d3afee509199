#pragma once
// Base of the zlib stream wrappers: owns one z_stream and whether it has
// been started. A stream belongs to one connection or one call; objects are
// neither copied nor moved, since zlib keeps a pointer back to the record.
// Also the texts and figures that callers report about zlib streams.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

// zlib's own stream format (header and Adler-32 trailer) or raw deflate.
constexpr int kZlibModeZlib = 0;
constexpr int kZlibModeRaw = 1;
// The window bits that select raw deflate (no header, no trailer).
constexpr int kZlibRawWindowBits = -15;

// The zlib interface version handed to every initialisation; zlib refuses
// a library of another major version with Z_VERSION_ERROR.
constexpr const char* kZlibInterfaceVersion = "1.2.13";

class CZlibTools {
public:
    CZlibTools();
    virtual ~CZlibTools();
    CZlibTools(const CZlibTools&) = delete;
    CZlibTools& operator=(const CZlibTools&) = delete;

    // Starts the stream: raw deflate (window bits -15) for kZlibModeRaw, the
    // zlib format for any other mode. True at once when already started.
    virtual bool init(int mode) = 0;
    // Ends the stream when started and clears the flag.
    virtual void end() = 0;

    bool isInitialized() const { return m_initialized; }

protected:
    // Clears the allocation callbacks, the opaque pointer and the input
    // before an initialisation call.
    void prepareStream();

    z_stream m_stream{};
    bool m_initialized = false;
};

// The text for a zlib result code ("Unknown error: <code>" for codes zlib
// does not define; Z_ERRNO names the standard stream whose error flag is set).
std::wstring getZlibErrorText(int code);

// Savings in percent (never below 0) and the ratio uncompressed/compressed;
// both 0 when either size is 0.
std::pair<double, double> getCompressionRatio(std::uint64_t compressedSize, std::uint64_t uncompressedSize);

// Inflates a complete zlib-format stream from source into destination in
// 16384-byte chunks. Z_OK once the stream end was reached; Z_ERRNO for a
// read or write failure; Z_DATA_ERROR for corrupt data, a dictionary request
// or input that ends before the stream does; Z_MEM_ERROR when out of memory.
int inflateFileToFile(std::FILE* source, std::FILE* destination);
