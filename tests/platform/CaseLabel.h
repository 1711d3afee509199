#pragma once
// Names for parameterised test cases made from the case's text.

#include <cctype>
#include <string>
#include <string_view>

namespace testlabel {

// A test-name-friendly form of a case's text: letters, digits and "=.-"
// kept, anything else as '_' and its code in hex.
inline std::string label(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '=' || c == '.' || c == '-') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('_');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out.empty() ? "empty" : out;
}

} // namespace testlabel
