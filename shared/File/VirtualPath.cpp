#include "shared/File/VirtualPath.h"

#include "shared/File/FileUtility.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

namespace {

constexpr wchar_t kSlash = L'/';
constexpr wchar_t kBackslash = L'\\';
constexpr wchar_t kDot = L'.';

// The zero-terminated text, cut to the working buffer's size.
std::wstring fromBuffer(const wchar_t* text) {
    const std::size_t length = std::wcslen(text);
    return std::wstring(text, std::min(length, kVirtualPathBufferSize - 1));
}

// Copies text into a caller's buffer, cut to fit with its terminating zero.
void toBuffer(std::wstring_view text, wchar_t* output, std::size_t outputSize) {
    const std::size_t length = std::min(text.size(), outputSize - 1);
    std::copy_n(text.begin(), length, output);
    output[length] = L'\0';
}

// Removes the last component: cuts the text at its last '/'.
bool cutAtLastSlash(std::wstring& text) {
    const std::size_t slash = text.rfind(kSlash);
    if (slash == std::wstring::npos)
        return false;
    text.erase(slash);
    return true;
}

// Resolves every dot segment of the text in place.
bool resolveDotSegments(std::wstring& text) {
    std::size_t position = 0;
    while ((position = text.find(kDot, position)) != std::wstring::npos) {
        std::size_t end = position;
        while (end < text.size() && text[end] == kDot)
            ++end;
        const bool wholeSegment =
            position > 0 && text[position - 1] == kSlash && (end == text.size() || text[end] == kSlash);
        if (!wholeSegment) {
            position = end;
            continue;
        }
        std::wstring rest = text.substr(end);
        text.erase(end);
        for (std::size_t cuts = end - position; cuts > 0; --cuts)
            if (!cutAtLastSlash(text))
                return false;
        position = text.size();
        text += rest;
        if (text.empty())
            text.assign(1, kSlash);
    }
    return true;
}

} // namespace

bool isRootPath(const std::wstring& path) { return path == L"/"; }

bool startsWithSlash(const std::wstring& text) { return !text.empty() && text.front() == kSlash; }

void replaceBackslashes(std::wstring& text) { std::replace(text.begin(), text.end(), kBackslash, kSlash); }

void collapseDoubleSlashes(std::wstring& text) {
    std::size_t position = 0;
    while ((position = text.find(L"//", position)) != std::wstring::npos)
        text.erase(position, 1);
}

bool normalizeVirtualPath(std::wstring& path) {
    CFileUtility::removeDotSegments(path);
    if (!CFileUtility::resolveDotDotSegments(path)) {
        path.clear();
        return false;
    }
    return true;
}

bool combineVirtualPathBuffers(const wchar_t* basePath, wchar_t* output, std::size_t outputSize,
                               const wchar_t* relativePath) {
    if (basePath == nullptr || output == nullptr || outputSize == 0 || relativePath == nullptr)
        return false;
    std::wstring relative = fromBuffer(relativePath);
    replaceBackslashes(relative);
    collapseDoubleSlashes(relative);
    if (relative.size() > 1 && relative.back() == kSlash)
        relative.pop_back();

    const std::wstring base = fromBuffer(basePath);
    std::wstring joined;
    if (relative.empty())
        joined = base;
    else if (startsWithSlash(relative))
        joined = relative;
    else if (isRootPath(base))
        joined = base + relative;
    else
        joined = base + kSlash + relative;
    joined.resize(std::min(joined.size(), kVirtualPathBufferSize - 1));
    return normalizeDotSegmentsBuffer(joined.c_str(), output, outputSize);
}

bool normalizeDotSegmentsBuffer(const wchar_t* source, wchar_t* output, std::size_t outputSize) {
    if (source == nullptr || output == nullptr || outputSize == 0)
        return false;
    std::wstring text = fromBuffer(source);
    if (!resolveDotSegments(text))
        return false;
    toBuffer(text, output, outputSize);
    return true;
}

std::wstring splitFileNameFromPath(const std::wstring& path, std::wstring& folder) {
    const std::size_t slash = path.rfind(kSlash);
    if (slash == std::wstring::npos) {
        folder.clear();
        return path;
    }
    folder = path.substr(0, slash);
    return path.substr(slash + 1);
}
