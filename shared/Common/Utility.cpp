#include "shared/Common/Utility.h"

#include "platform/LastError.h"

#include <algorithm>
#include <cwchar>

namespace {
constexpr wchar_t kNoErrorText[] = L"Attempt to get error message failed";
} // namespace

std::wstring getErrorText(DWORD code) {
    try {
        std::wstring text = platform::systemMessage(code);
        if (text.empty())
            return kNoErrorText;
        return text;
    } catch (...) {
        // Only an allocation failure can get here; the caller still gets a text.
        return kNoErrorText;
    }
}

std::wstring getLastErrorText() {
    const DWORD code = platform::getLastError();
    return getErrorText(code);
}

DWORD formatErrorMessage(DWORD code, wchar_t* buffer, DWORD capacity) {
    if (buffer == nullptr || capacity == 0)
        return 0;
    std::wmemset(buffer, L'\0', capacity);
    if (capacity < 2)
        return 0;
    std::wstring text;
    try {
        text = platform::systemMessage(code);
    } catch (...) {
        return 0;
    }
    // Room for capacity - 2 characters and the terminator; a longer text is cut.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size(), capacity - 2));
    std::wmemcpy(buffer, text.data(), count);
    return count;
}
