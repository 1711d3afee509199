#include "shared/Security/Buffer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/openssl_unique_ptr.h"

#include <openssl/err.h>

#include <algorithm>
#include <cstring>

namespace {

using Bytes = CBuffer::Bytes;
constexpr std::uint64_t kFailed = CBuffer::kFailed;
constexpr std::uint8_t kUncompressedPointForm = 4;

// True when `offset` is a usable offset with at least `need` bytes after it.
bool hasBytes(const Bytes& buf, std::uint64_t offset, std::uint64_t need)
{
    return offset != kFailed && offset <= buf.size() && buf.size() - offset >= need;
}

template <typename T>
T readBigEndian(const std::uint8_t* p)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | p[i]);
    return value;
}

template <typename T>
void writeBigEndian(std::uint8_t* p, T value)
{
    for (std::size_t i = sizeof(T); i > 0; --i) {
        p[i - 1] = static_cast<std::uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
}

template <typename T>
std::uint64_t readInteger(const Bytes& buf, std::uint64_t offset, T& out, bool networkOrder)
{
    if (!hasBytes(buf, offset, sizeof(T)))
        return kFailed;
    const std::uint8_t* p = buf.data() + offset;
    if (networkOrder)
        out = readBigEndian<T>(p);
    else
        std::memcpy(&out, p, sizeof(T));
    return offset + sizeof(T);
}

template <typename T>
std::uint64_t appendInteger(Bytes& buf, T value, bool networkOrder)
{
    std::uint8_t bytes[sizeof(T)];
    if (networkOrder)
        writeBigEndian(bytes, value);
    else
        std::memcpy(bytes, &value, sizeof(T));
    buf.insert(buf.end(), bytes, bytes + sizeof(T));
    return sizeof(T);
}

// The content of the string at `offset`, located without copying. The
// declared length is stored into `declared` as soon as it is read. Returns
// the offset past the string, or kFailed; logs nothing.
enum class StringFailure { None, Bounds, TooShort, TooLong };

struct StringSpan {
    const std::uint8_t* data = nullptr;
    std::uint64_t length = 0;
    std::uint64_t next = kFailed;
    StringFailure failure = StringFailure::None;
};

StringSpan locateString(const Bytes& buf, std::uint64_t offset, bool lengthInBits, bool boundLength,
                        std::uint64_t* declared)
{
    StringSpan span;
    if (offset == kFailed || offset > buf.size()) {
        span.failure = StringFailure::Bounds;
        return span;
    }
    std::uint32_t field = 0;
    if (readInteger(buf, offset, field, true) == kFailed) {
        span.failure = StringFailure::TooShort;
        return span;
    }
    if (declared != nullptr)
        *declared = field;
    // A bit count rounds up to whole bytes; done in 64 bits, so a count near
    // 2^32 cannot wrap.
    const std::uint64_t length = lengthInBits ? (std::uint64_t{field} + 7) / 8 : std::uint64_t{field};
    if (boundLength && length > CBuffer::kMaxStringLength) {
        span.failure = StringFailure::TooLong;
        return span;
    }
    const std::uint64_t remaining = buf.size() - offset;
    if (4 + length > remaining) {
        span.failure = StringFailure::TooShort;
        return span;
    }
    span.data = buf.data() + offset + 4;
    span.length = length;
    span.next = offset + 4 + length;
    return span;
}

// The string readers that copy log every failure past the first bounds test
// with one text at DEBUG.
StringSpan locateCopiedString(const Bytes& buf, std::uint64_t offset, bool lengthInBits)
{
    StringSpan span = locateString(buf, offset, lengthInBits, true, nullptr);
    if (span.failure == StringFailure::TooShort || span.failure == StringFailure::TooLong)
        XLOG_DEBUG(loggers::ssh(), L"getString payload size was too small");
    return span;
}

// Two's complement of a big-endian byte block, in place.
void negateTwosComplement(Bytes& bytes)
{
    bool carry = true;
    for (std::size_t i = bytes.size(); i > 0; --i) {
        std::uint8_t& b = bytes[i - 1];
        b = static_cast<std::uint8_t>(~b);
        if (carry) {
            b = static_cast<std::uint8_t>(b + 1);
            carry = (b == 0);
        }
    }
}

// The RFC 4251 mpint content of v: empty for zero; positive numbers as their
// magnitude with a 0x00 in front when its top bit is set; negative numbers in
// two's complement with the fewest bytes that keep the sign bit set.
Bytes mpintContent(const BIGNUM* v)
{
    if (BN_is_zero(v))
        return {};
    Bytes magnitude(static_cast<std::size_t>(BN_num_bytes(v)));
    BN_bn2bin(v, magnitude.data());
    if (!BN_is_negative(v)) {
        if ((magnitude.front() & 0x80) != 0)
            magnitude.insert(magnitude.begin(), 0x00);
        return magnitude;
    }
    negateTwosComplement(magnitude);
    if ((magnitude.front() & 0x80) == 0)
        magnitude.insert(magnitude.begin(), 0xFF);
    return magnitude;
}

// Reads mpint content into out: a set top bit of the first byte makes the
// number negative (two's complement). Leading zero or 0xFF bytes beyond the
// minimum are accepted.
bool mpintFromContent(const std::uint8_t* data, std::uint64_t length, BIGNUM* out)
{
    if (length == 0) {
        BN_zero(out);
        return true;
    }
    if (length > static_cast<std::uint64_t>(INT32_MAX))
        return false;
    const bool negative = (data[0] & 0x80) != 0;
    if (!negative)
        return BN_bin2bn(data, static_cast<int>(length), out) != nullptr;
    Bytes magnitude(data, data + length);
    negateTwosComplement(magnitude);
    if (BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), out) == nullptr)
        return false;
    BN_set_negative(out, 1);
    return true;
}

std::uint64_t readMpint(const Bytes& buf, std::uint64_t offset, BIGNUM* out, bool lengthInBits)
{
    if (!hasBytes(buf, offset, 4))
        return kFailed;
    const StringSpan span = locateCopiedString(buf, offset, lengthInBits);
    if (span.next == kFailed)
        return kFailed;
    return mpintFromContent(span.data, span.length, out) ? span.next : kFailed;
}

// The checks both EC-point readers make on the octets they read, decoding
// them into `point` on `group`. Logs the reason of a failure at ERROR.
bool decodeEcPoint(const std::uint8_t* data, std::uint64_t length, const EC_GROUP* group, EC_POINT* point)
{
    const openssl_unique_ptr<BN_CTX> context(BN_CTX_new());
    if (!context) {
        XLOG_ERROR(loggers::ssh(), L"getEcpoint: BN_CTX_new failed");
        return false;
    }
    if (length > CBuffer::kMaxEcPointSize) {
        XLOG_ERROR(loggers::ssh(),
                   L"getEcpoint: EC_POINT too long: " << length << L" max " << CBuffer::kMaxEcPointSize);
        return false;
    }
    if (length == 0) {
        XLOG_ERROR(loggers::ssh(), L"getEcpoint: EC_POINT buffer is empty");
        return false;
    }
    if (data[0] != kUncompressedPointForm) {
        XLOG_ERROR(loggers::ssh(), L"getEcpoint: EC_POINT is in an incorrect form: "
                                    << static_cast<unsigned>(data[0]) << L" expected "
                                    << static_cast<unsigned>(kUncompressedPointForm));
        return false;
    }
    if (EC_POINT_oct2point(group, point, data, static_cast<std::size_t>(length), context.get()) != 1) {
        XLOG_ERROR(loggers::ssh(),
                   L"getEcpoint: EC_POINT_oct2point failed - " << CSSLUtils::getErrorString(ERR_get_error()));
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- integers

std::uint64_t CBuffer::getByte(const Bytes& buf, std::uint64_t offset, std::uint8_t& out)
{
    return readInteger(buf, offset, out, true);
}

std::uint64_t CBuffer::getUint16(const Bytes& buf, std::uint64_t offset, std::uint16_t& out)
{
    return readInteger(buf, offset, out, true);
}

std::uint64_t CBuffer::getUint32(const Bytes& buf, std::uint64_t offset, std::uint32_t& out)
{
    return readInteger(buf, offset, out, true);
}

std::uint64_t CBuffer::getRawUint32(const Bytes& buf, std::uint64_t offset, std::uint32_t& out)
{
    return readInteger(buf, offset, out, false);
}

std::uint64_t CBuffer::getUint64(const Bytes& buf, std::uint64_t offset, std::uint64_t& out, bool networkOrder)
{
    return readInteger(buf, offset, out, networkOrder);
}

std::uint64_t CBuffer::getRawUint64(const Bytes& buf, std::uint64_t offset, std::uint64_t& out)
{
    return readInteger(buf, offset, out, false);
}

std::uint64_t CBuffer::putByte(Bytes& buf, std::uint8_t v)
{
    buf.push_back(v);
    return 1;
}

std::uint64_t CBuffer::putUint16(Bytes& buf, std::uint16_t v)
{
    return appendInteger(buf, v, true);
}

std::uint64_t CBuffer::putUint32(Bytes& buf, std::uint32_t v)
{
    return appendInteger(buf, v, true);
}

std::uint64_t CBuffer::putRawUint32(Bytes& buf, std::uint32_t v)
{
    return appendInteger(buf, v, false);
}

std::uint64_t CBuffer::putUint64(Bytes& buf, std::uint64_t v, bool networkOrder)
{
    return appendInteger(buf, v, networkOrder);
}

std::uint64_t CBuffer::putRawUint64(Bytes& buf, std::uint64_t v)
{
    return appendInteger(buf, v, false);
}

std::uint64_t CBuffer::setUint32(std::uint8_t* data, std::uint64_t index, std::uint32_t v, bool networkOrder)
{
    if (networkOrder)
        writeBigEndian(data + index, v);
    else
        std::memcpy(data + index, &v, sizeof v);
    return 4;
}

// ---------------------------------------------------------------- raw bytes

std::uint64_t CBuffer::getBytes(const Bytes& buf, std::uint64_t offset, std::uint64_t n, Bytes& out)
{
    if (!hasBytes(buf, offset, n))
        return kFailed;
    const auto first = buf.begin() + static_cast<std::ptrdiff_t>(offset);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(n));
    return offset + n;
}

std::uint64_t CBuffer::getBytes(const Bytes& buf, std::uint64_t offset, std::uint64_t n, std::uint8_t* dst,
                                std::uint64_t dstSize)
{
    if (n > dstSize || !hasBytes(buf, offset, n))
        return kFailed;
    if (n > 0)
        std::memcpy(dst, buf.data() + offset, static_cast<std::size_t>(n));
    return offset + n;
}

std::uint64_t CBuffer::putBytes(Bytes& buf, const Bytes& data)
{
    buf.insert(buf.end(), data.begin(), data.end());
    return data.size();
}

std::uint64_t CBuffer::putBytes(Bytes& buf, const std::uint8_t* p, std::uint64_t n)
{
    if (n > 0)
        buf.insert(buf.end(), p, p + n);
    return n;
}

// ---------------------------------------------------------------- strings

std::uint64_t CBuffer::getStringBufferPointer(const Bytes& buf, std::uint64_t offset, const std::uint8_t*& data,
                                              std::uint64_t& length)
{
    const StringSpan span = locateString(buf, offset, false, false, &length);
    if (span.failure == StringFailure::TooShort)
        XLOG_WARN(loggers::ssh(), L"getStringBufferPointer payload size was too small");
    if (span.next == kFailed)
        return kFailed;
    data = span.data;
    return span.next;
}

std::uint64_t CBuffer::getStringBuffer(const Bytes& buf, std::uint64_t offset, Bytes& out)
{
    const StringSpan span = locateCopiedString(buf, offset, false);
    if (span.next == kFailed)
        return kFailed;
    out.assign(span.data, span.data + span.length);
    return span.next;
}

std::uint64_t CBuffer::getString(const Bytes& buf, std::uint64_t offset, std::string& out, bool lengthInBits)
{
    const StringSpan span = locateCopiedString(buf, offset, lengthInBits);
    if (span.next == kFailed)
        return kFailed;
    out.assign(reinterpret_cast<const char*>(span.data), static_cast<std::size_t>(span.length));
    return span.next;
}

std::uint64_t CBuffer::getWString(const Bytes& buf, std::uint64_t offset, std::wstring& out)
{
    std::string text;
    const std::uint64_t next = getString(buf, offset, text, false);
    if (next != kFailed)
        out = convert::MbToWide(text, CP_UTF8);
    return next;
}

std::uint64_t CBuffer::getNameList(const Bytes& buf, std::uint64_t offset, std::vector<std::wstring>& out)
{
    std::wstring text;
    const std::uint64_t next = getWString(buf, offset, text);
    if (next != kFailed)
        tokenizeString(text, out, L",");
    return next;
}

std::uint64_t CBuffer::putStringBuffer(Bytes& buf, const Bytes& data)
{
    return putStringBuffer(buf, data.data(), data.size());
}

std::uint64_t CBuffer::putStringBuffer(Bytes& buf, const std::uint8_t* p, std::uint64_t n)
{
    putUint32(buf, static_cast<std::uint32_t>(n));
    return 4 + putBytes(buf, p, n);
}

std::uint64_t CBuffer::putString(Bytes& buf, const std::string& s)
{
    return putStringBuffer(buf, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::uint64_t CBuffer::putWString(Bytes& buf, const std::wstring& s)
{
    return putString(buf, convert::WideToMb(s, CP_UTF8));
}

std::uint64_t CBuffer::putNameList(Bytes& buf, const std::vector<std::wstring>& names)
{
    return putWString(buf, joinStrings(names, L","));
}

std::string CBuffer::toString(const Bytes& buf)
{
    return std::string(buf.begin(), buf.end());
}

// ---------------------------------------------------------------- mpints

std::uint64_t CBuffer::getMpint(const Bytes& buf, std::uint64_t offset, BIGNUM* out)
{
    return readMpint(buf, offset, out, false);
}

std::uint64_t CBuffer::getMpintBits(const Bytes& buf, std::uint64_t offset, BIGNUM* out)
{
    return readMpint(buf, offset, out, true);
}

std::uint64_t CBuffer::putMpint(Bytes& buf, const BIGNUM* v)
{
    return putStringBuffer(buf, mpintContent(v));
}

std::uint64_t CBuffer::putMpintBits(Bytes& buf, const BIGNUM* v)
{
    const Bytes content = mpintContent(v);
    const std::uint64_t count = content.size();
    // 8 x c - 7 bits round back up to c bytes; zero content keeps a zero count.
    const std::uint32_t bits = count == 0 ? 0 : static_cast<std::uint32_t>(8 * count - 7);
    putUint32(buf, bits);
    return 4 + putBytes(buf, content);
}

// ---------------------------------------------------------------- EC points

std::uint64_t CBuffer::putEcpoint(Bytes& buf, const EC_GROUP* group, const EC_POINT* point)
{
    const openssl_unique_ptr<BN_CTX> context(BN_CTX_new());
    if (!context) {
        XLOG_ERROR(loggers::ssh(), L"BN_CTX_new failed");
        return kFailed;
    }
    const std::size_t length =
        EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, context.get());
    if (length == 0 || length > kMaxEcPointSize) {
        XLOG_ERROR(loggers::ssh(),
                   L"putEcpoint: giant EC point: len = " << length << L" (max " << kMaxEcPointSize << L")");
        return kFailed;
    }
    Bytes octets(length, 0);
    if (EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, octets.data(), length, context.get()) !=
        length) {
        XLOG_ERROR(loggers::ssh(), L"putEcpoint: EC_POINT_point2oct length mismatch");
        return kFailed;
    }
    return putStringBuffer(buf, octets);
}

std::uint64_t CBuffer::getEcpoint(const Bytes& buf, std::uint64_t offset, const EC_GROUP* group, EC_POINT* out)
{
    Bytes octets;
    const std::uint64_t next = getStringBuffer(buf, offset, octets);
    if (next == kFailed) {
        XLOG_ERROR(loggers::ssh(), L"invalid point");
        return kFailed;
    }
    return decodeEcPoint(octets.data(), octets.size(), group, out) ? next : kFailed;
}

std::uint64_t CBuffer::getEcpointOctetString(const Bytes& buf, std::uint64_t offset, const EC_GROUP* group,
                                             Bytes& out)
{
    const std::uint64_t next = getStringBuffer(buf, offset, out);
    if (next == kFailed) {
        XLOG_ERROR(loggers::ssh(), L"invalid point");
        return kFailed;
    }
    const openssl_unique_ptr<EC_POINT> point(EC_POINT_new(group));
    if (!point || !decodeEcPoint(out.data(), out.size(), group, point.get()))
        return kFailed;
    if (EC_POINT_is_on_curve(group, point.get(), nullptr) < 1) {
        XLOG_ERROR(loggers::ssh(), L"getEcpoint: Public key point isn't on the provided curve");
        return kFailed;
    }
    return next;
}

// ---------------------------------------------------------------- moving

std::uint64_t CBuffer::consume(Bytes& buf, std::uint64_t n)
{
    const std::uint64_t count = std::min<std::uint64_t>(n, buf.size());
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

std::uint64_t CBuffer::moveFront(Bytes& src, std::uint64_t n, Bytes& dst)
{
    const std::uint64_t count = std::min<std::uint64_t>(n, src.size());
    const auto last = src.begin() + static_cast<std::ptrdiff_t>(count);
    dst.insert(dst.end(), src.begin(), last);
    src.erase(src.begin(), last);
    return count;
}
