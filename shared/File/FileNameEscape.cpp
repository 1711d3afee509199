#include "shared/File/FileNameEscape.h"

#include <string_view>

namespace {

struct Escape {
    wchar_t character;
    std::wstring_view replacement;
};

constexpr Escape kEscapes[] = {
    {L'"', L"%22"}, {L'*', L"%2A"}, {L'/', L"%2F"}, {L':', L"%3A"}, {L'<', L"%3C"},
    {L'>', L"%3E"}, {L'?', L"%3F"}, {L'\\', L"%5C"}, {L'|', L"%7C"},
};

constexpr std::wstring_view kEscapedDot = L"%2E";

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Replaces the dots of name[start, start + length) by their escape.
void escapeDots(std::wstring& name, std::size_t start, std::size_t length) {
    std::wstring replaced;
    for (std::size_t i = start; i < start + length; ++i) {
        if (name[i] == L'.')
            replaced += kEscapedDot;
        else
            replaced += name[i];
    }
    name.replace(start, length, replaced);
}

std::size_t dotRunAt(const std::wstring& name, std::size_t position) {
    std::size_t end = position;
    while (end < name.size() && name[end] == L'.')
        ++end;
    return end - position;
}

// The whole name is dots.
bool escapeAllDots(std::wstring& name) {
    if (name.empty() || dotRunAt(name, 0) != name.size())
        return false;
    escapeDots(name, 0, name.size());
    return true;
}

// Dots at the start, followed by a separator.
bool escapeLeadingDots(std::wstring& name) {
    const std::size_t run = dotRunAt(name, 0);
    if (run == 0 || run >= name.size() || !isSeparator(name[run]))
        return false;
    escapeDots(name, 0, run);
    return true;
}

// A separator followed by dots up to the end.
bool escapeTrailingDots(std::wstring& name) {
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] == L'.')
        --start;
    if (start == name.size() || start == 0 || !isSeparator(name[start - 1]))
        return false;
    escapeDots(name, start, name.size() - start);
    return true;
}

// An inner component of two or more dots between separators; every one.
bool escapeInnerDotComponents(std::wstring& name) {
    bool matched = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!isSeparator(name[i]))
            continue;
        const std::size_t run = dotRunAt(name, i + 1);
        const std::size_t after = i + 1 + run;
        if (run >= 2 && after < name.size() && isSeparator(name[after])) {
            escapeDots(name, i + 1, run);
            matched = true;
        }
    }
    return matched;
}

} // namespace

bool escapeRelativePathPattern(std::wstring& name) {
    // Each step removes the dots it matches, so none matches twice.
    bool matched = escapeAllDots(name);
    matched = escapeLeadingDots(name) || matched;
    matched = escapeTrailingDots(name) || matched;
    matched = escapeInnerDotComponents(name) || matched;
    return matched;
}

bool escapeFileNameChars(std::wstring& name) {
    bool changed = escapeRelativePathPattern(name);
    std::wstring out;
    out.reserve(name.size());
    for (wchar_t c : name) {
        bool escaped = false;
        for (const auto& e : kEscapes) {
            if (c == e.character) {
                out += e.replacement;
                escaped = true;
                break;
            }
        }
        if (!escaped)
            out += c;
        changed = changed || escaped;
    }
    name = std::move(out);
    return changed;
}
