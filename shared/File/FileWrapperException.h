#pragma once
// CFileWrapperException: what CFileWrapper throws when a read, write, size,
// truncation or flush fails. It carries the Windows code of the failure and
// the system's text for it.

#include "platform/Win32Types.h"

#include <cstddef>
#include <exception>
#include <string>

class CFileWrapperException : public std::exception {
public:
    static constexpr std::size_t kMessageBufferSize = 512;

    // Code 0 with the text "unknown".
    CFileWrapperException() noexcept;
    // The code and its system text (UTF-8, empty when the system has none).
    explicit CFileWrapperException(DWORD code) noexcept;

    const char* what() const noexcept override { return message; }

    // Clears the buffer and writes the system text for the code into it, at
    // most size characters including the terminating zero. True when there
    // was a text.
    bool getErrorMessage(wchar_t* buffer, std::size_t size) const;
    // The system text for the code ("Attempt to get error message failed"
    // when there is none).
    std::wstring getErrorText() const;

    int errorCode = 0;
    char message[kMessageBufferSize] = {};
};
