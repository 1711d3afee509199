#include "shared/File/FileWrapperException.h"

#include "platform/LastError.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies text into a fixed buffer, cut so that the terminating zero fits and
// no UTF-8 sequence is split.
void copyCut(const std::string& text, char* buffer, std::size_t size) {
    std::size_t length = std::min(text.size(), size - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

CFileWrapperException::CFileWrapperException() noexcept {
    std::strcpy(message, "unknown");
}

CFileWrapperException::CFileWrapperException(DWORD code) noexcept : errorCode(static_cast<int>(code)) {
    try {
        copyCut(convert::WideToUtf8(platform::systemMessage(code)), message, kMessageBufferSize);
    } catch (...) {
        message[0] = '\0';
    }
}

bool CFileWrapperException::getErrorMessage(wchar_t* buffer, std::size_t size) const {
    if (buffer == nullptr || size == 0)
        return false;
    std::fill(buffer, buffer + size, L'\0');
    const std::wstring text = platform::systemMessage(static_cast<DWORD>(errorCode));
    const std::size_t length = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), length, buffer);
    return !text.empty();
}

std::wstring CFileWrapperException::getErrorText() const {
    return ::getErrorText(static_cast<DWORD>(errorCode));
}
