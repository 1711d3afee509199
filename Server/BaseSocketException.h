#pragma once
// A failed socket operation of a data transfer: the error code of the
// socket (an errno value); its message is the system's text for that code.

#include <stdexcept>
#include <string>

class CBaseSocketException : public std::runtime_error {
public:
    explicit CBaseSocketException(int code);

    int getCode() const { return m_code; }
    // The system's text for the code.
    std::wstring getMessage() const;

private:
    int m_code;
};
