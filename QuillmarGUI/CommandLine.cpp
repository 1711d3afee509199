#include "QuillmarGUI/CommandLine.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"

namespace commandline {

std::vector<std::wstring> splitArguments(int argc, char** argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line.push_back(L' ');
        line += convert::Utf8ToWide(argv[i]);
    }
    std::vector<std::wstring> tokens;
    tokenizeString(line, tokens, kSeparators);
    return tokens;
}

bool hasToken(const std::vector<std::wstring>& tokens, std::wstring_view keyword) {
    for (const auto& token : tokens)
        if (equalsIgnoreCase(token, keyword))
            return true;
    return false;
}

} // namespace commandline
