#include "platform/SafeFileName.h"

namespace platform {

namespace {

bool isSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '{' || c == '}';
}

} // namespace

std::string safeFileName(std::string_view name) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string file;
    file.reserve(name.size());
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (isSafe(c)) {
            file.push_back(ch);
        } else {
            file.push_back('%');
            file.push_back(kDigits[c >> 4]);
            file.push_back(kDigits[c & 15]);
        }
    }
    return file;
}

} // namespace platform
