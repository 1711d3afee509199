#pragma once
// The SSH binary data types (RFC 4251: byte, uint32, uint64, string, mpint,
// name-list) and the SSH encoding of elliptic-curve points (RFC 5656), read
// from and written into byte vectors that the caller owns. A few records
// outside SSH use the same length-prefixed layout.
//
// CBuffer holds no state: every operation is a static function, re-entrant
// and safe on any thread.
//
// Readers take the offset to read at and return the offset just past what
// they read, or CBuffer::kFailed. A reader given kFailed as its offset
// returns kFailed without reading and leaves its outputs alone, so a parser
// threads one offset through a run of reads and tests it once at the end:
//
//   std::uint64_t at = CBuffer::getUint32(payload, 0, id);
//   at = CBuffer::getString(payload, at, name, false);
//   if (at == CBuffer::kFailed) ...
//
// Outputs are written only when the read succeeds (exceptions are noted at
// the two functions concerned). Writers append at the end of the vector and
// return the number of bytes appended; only putEcpoint can fail.
//
// Multiple-precision integers use the two's complement form of RFC 4251:
// big-endian, no needless leading bytes, a leading 0x00 when a positive
// number's top bit is set, zero as the empty string.

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdint>
#include <string>
#include <vector>

class CBuffer {
public:
    using Bytes = std::vector<std::uint8_t>;

    // The one failure value of every reader (all 64 bits set).
    static constexpr std::uint64_t kFailed = ~std::uint64_t{0};
    // The largest EC point accepted or written: an uncompressed point on a
    // 521-bit curve.
    static constexpr std::uint64_t kMaxEcPointSize = 133;
    // The largest string content the string readers accept.
    static constexpr std::uint64_t kMaxStringLength = 0xFFFFFFFBu;

    CBuffer() = delete;

    // ---- readers

    static std::uint64_t getByte(const Bytes& buf, std::uint64_t offset, std::uint8_t& out);
    static std::uint64_t getUint16(const Bytes& buf, std::uint64_t offset, std::uint16_t& out);
    static std::uint64_t getUint32(const Bytes& buf, std::uint64_t offset, std::uint32_t& out);
    // Four bytes in the machine's own byte order.
    static std::uint64_t getRawUint32(const Bytes& buf, std::uint64_t offset, std::uint32_t& out);
    // Big-endian when networkOrder, else the machine's own byte order.
    static std::uint64_t getUint64(const Bytes& buf, std::uint64_t offset, std::uint64_t& out, bool networkOrder);
    static std::uint64_t getRawUint64(const Bytes& buf, std::uint64_t offset, std::uint64_t& out);

    // n raw bytes, appended to out.
    static std::uint64_t getBytes(const Bytes& buf, std::uint64_t offset, std::uint64_t n, Bytes& out);
    // n raw bytes copied to dst; fails, copying nothing, when n > dstSize.
    static std::uint64_t getBytes(const Bytes& buf, std::uint64_t offset, std::uint64_t n, std::uint8_t* dst,
                                  std::uint64_t dstSize);

    // A string without copying: data points into buf. length receives the
    // declared length as soon as the length field is read, so after a
    // failure for want of bytes it holds what the field declared; data is
    // set only on success.
    static std::uint64_t getStringBufferPointer(const Bytes& buf, std::uint64_t offset, const std::uint8_t*& data,
                                                std::uint64_t& length);
    // A string; out is replaced by its content.
    static std::uint64_t getStringBuffer(const Bytes& buf, std::uint64_t offset, Bytes& out);
    // A string; with lengthInBits the length field counts bits and the
    // content is the bits rounded up to whole bytes.
    static std::uint64_t getString(const Bytes& buf, std::uint64_t offset, std::string& out, bool lengthInBits);
    // A UTF-8 string, decoded; out is replaced.
    static std::uint64_t getWString(const Bytes& buf, std::uint64_t offset, std::wstring& out);
    // A name-list; its non-empty names are appended to out.
    static std::uint64_t getNameList(const Bytes& buf, std::uint64_t offset, std::vector<std::wstring>& out);

    static std::uint64_t getMpint(const Bytes& buf, std::uint64_t offset, BIGNUM* out);
    // An mpint whose length field counts bits.
    static std::uint64_t getMpintBits(const Bytes& buf, std::uint64_t offset, BIGNUM* out);

    // An uncompressed EC point, decoded into out on group.
    static std::uint64_t getEcpoint(const Bytes& buf, std::uint64_t offset, const EC_GROUP* group, EC_POINT* out);
    // An uncompressed EC point, checked to decode on group and to lie on its
    // curve; out receives the octets (unspecified after a failure).
    static std::uint64_t getEcpointOctetString(const Bytes& buf, std::uint64_t offset, const EC_GROUP* group,
                                               Bytes& out);

    // ---- writers

    static std::uint64_t putByte(Bytes& buf, std::uint8_t v);
    static std::uint64_t putUint16(Bytes& buf, std::uint16_t v);
    static std::uint64_t putUint32(Bytes& buf, std::uint32_t v);
    static std::uint64_t putRawUint32(Bytes& buf, std::uint32_t v);
    static std::uint64_t putUint64(Bytes& buf, std::uint64_t v, bool networkOrder);
    static std::uint64_t putRawUint64(Bytes& buf, std::uint64_t v);

    // Raw bytes, no length prefix.
    static std::uint64_t putBytes(Bytes& buf, const Bytes& data);
    static std::uint64_t putBytes(Bytes& buf, const std::uint8_t* p, std::uint64_t n);

    // Strings: a uint32 length, then the content. Callers never hand more
    // than 4 294 967 295 bytes.
    static std::uint64_t putStringBuffer(Bytes& buf, const Bytes& data);
    static std::uint64_t putStringBuffer(Bytes& buf, const std::uint8_t* p, std::uint64_t n);
    static std::uint64_t putString(Bytes& buf, const std::string& s);
    // The UTF-8 form of s.
    static std::uint64_t putWString(Bytes& buf, const std::wstring& s);
    // The names joined by ",".
    static std::uint64_t putNameList(Bytes& buf, const std::vector<std::wstring>& names);

    static std::uint64_t putMpint(Bytes& buf, const BIGNUM* v);
    // An mpint whose length field holds 8 x c - 7 for c content bytes.
    static std::uint64_t putMpintBits(Bytes& buf, const BIGNUM* v);

    // The point in uncompressed form, as a string; kFailed, with nothing
    // appended, when it cannot be converted or exceeds kMaxEcPointSize.
    static std::uint64_t putEcpoint(Bytes& buf, const EC_GROUP* group, const EC_POINT* point);

    // ---- other operations

    // Overwrites the 4 bytes at data + index (big-endian when networkOrder,
    // else host order); the caller guarantees they exist. Returns 4.
    static std::uint64_t setUint32(std::uint8_t* data, std::uint64_t index, std::uint32_t v, bool networkOrder);
    // Removes the first min(n, size) bytes; returns how many were removed.
    static std::uint64_t consume(Bytes& buf, std::uint64_t n);
    // Moves the first min(n, size of src) bytes of src to the end of dst;
    // returns how many were moved.
    static std::uint64_t moveFront(Bytes& src, std::uint64_t n, Bytes& dst);
    // The bytes as a narrow string.
    static std::string toString(const Bytes& buf);
};
