#include "shared/Common/Base64.h"

#include "shared/Common/CharConvert.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kStandardAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t kInvalid = 255;
constexpr char kPad = '=';

// Maps each byte to its 6-bit value in the standard alphabet, or kInvalid.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (std::size_t i = 0; i < kStandardAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kStandardAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

bool isSkippedSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string withoutSpace(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (!isSkippedSpace(c))
            kept.push_back(c);
    return kept;
}

std::uint8_t valueOf(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

std::string encodeWith(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve(bytes.size() * 8 / 6 + 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const bool hasB1 = i + 1 < bytes.size();
        const bool hasB2 = i + 2 < bytes.size();
        const auto b1 = hasB1 ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        const auto b2 = hasB2 ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
        out.push_back(alphabet[b0 >> 2]);
        out.push_back(alphabet[((b0 & 3u) << 4) | (b1 >> 4)]);
        if (hasB1)
            out.push_back(alphabet[((b1 & 15u) << 2) | (b2 >> 6)]);
        else if (pad)
            out.push_back(kPad);
        if (hasB2)
            out.push_back(alphabet[b2 & 63u]);
        else if (pad)
            out.push_back(kPad);
    }
    return out;
}

// Decodes text that holds no white space. Groups of four characters; a "="
// in the third or fourth place ends the decoding whatever follows.
std::optional<std::string> decodeCompact(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const std::size_t left = text.size() - i;
        if (left < 2)
            return std::nullopt; // a lone character cannot carry a whole byte
        const std::uint8_t v0 = valueOf(text[i]);
        const std::uint8_t v1 = valueOf(text[i + 1]);
        if (v0 == kInvalid || v1 == kInvalid)
            return std::nullopt;
        out.push_back(static_cast<char>(((v0 << 2) | (v1 >> 4)) & 0xFF));
        if (left < 3)
            break;
        if (text[i + 2] == kPad)
            return out;
        const std::uint8_t v2 = valueOf(text[i + 2]);
        if (v2 == kInvalid)
            return std::nullopt;
        out.push_back(static_cast<char>(((v1 << 4) | (v2 >> 2)) & 0xFF));
        if (left < 4)
            break;
        if (text[i + 3] == kPad)
            return out;
        const std::uint8_t v3 = valueOf(text[i + 3]);
        if (v3 == kInvalid)
            return std::nullopt;
        out.push_back(static_cast<char>(((v2 << 6) | v3) & 0xFF));
    }
    return out;
}

} // namespace

std::string base64Encode(std::string_view bytes) { return encodeWith(bytes, kStandardAlphabet, true); }

std::optional<std::string> base64Decode(std::string_view text) { return decodeCompact(withoutSpace(text)); }

std::wstring base64EncodeWide(std::wstring_view text) {
    return convert::Utf8ToWide(base64Encode(convert::WideToUtf8(text)));
}

std::optional<std::wstring> base64DecodeWide(std::wstring_view text) {
    auto bytes = base64Decode(convert::WideToUtf8(text));
    if (!bytes)
        return std::nullopt;
    return convert::Utf8ToWide(*bytes);
}

std::string base64UrlEncode(std::string_view bytes) { return encodeWith(bytes, kUrlAlphabet, false); }

std::wstring base64UrlEncodeWide(std::wstring_view text) {
    return convert::Utf8ToWide(base64UrlEncode(convert::WideToUtf8(text)));
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::string standard = withoutSpace(text);
    for (char& c : standard) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    switch (standard.size() % 4) {
    case 1:
        return std::nullopt;
    case 2:
        standard += "==";
        break;
    case 3:
        standard += "=";
        break;
    default:
        break;
    }
    return decodeCompact(standard);
}
