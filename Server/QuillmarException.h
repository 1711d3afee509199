#pragma once
// The failure that ends the server's initialization: a message for the
// FATAL line and a code.

#include <cstdint>
#include <stdexcept>
#include <string>

class CQuillmarException : public std::runtime_error {
public:
    CQuillmarException(std::wstring message, std::int32_t code);

    const std::wstring& getMessage() const { return m_message; }
    std::int32_t getCode() const { return m_code; }

private:
    std::wstring m_message;
    std::int32_t m_code;
};
