#include "Server/MultiLineReply.h"

#include <vector>

namespace {

constexpr wchar_t kLineFeed = L'\n';
constexpr wchar_t kCarriageReturn = L'\r';
constexpr std::wstring_view kReplyEnd = L"\r\n";

// The message's lines without line ends; lines left empty are dropped.
std::vector<std::wstring> replyLines(std::wstring_view message) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start <= message.size()) {
        size_t end = message.find(kLineFeed, start);
        if (end == std::wstring_view::npos)
            end = message.size();
        std::wstring line;
        for (wchar_t c : message.substr(start, end - start))
            if (c != kCarriageReturn)
                line.push_back(c);
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace

std::wstring formatMultiLineReply(std::wstring_view message, std::wstring_view code) {
    const std::vector<std::wstring> lines = replyLines(message);
    std::wstring reply;
    if (lines.empty()) {
        reply.append(code).append(L" ").append(kReplyEnd);
        return reply;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        reply.append(code).append(last ? L" " : L"-").append(lines[i]).append(kReplyEnd);
    }
    return reply;
}
