#pragma once
// The failure that the XML wrappers raise inside their operations: a result
// code in the HRESULT numbering and the text that describes it. Every
// operation of CXml and CXmlNode catches it and logs; only
// CXmlNodes::GetItem (by index) lets it reach the caller.

#include "platform/Win32Types.h"

#include <exception>
#include <string>

namespace RkXml {

// Result codes the wrappers raise.
constexpr HRESULT kResultPointer = static_cast<HRESULT>(0x80004003u);     // a missing node or list
constexpr HRESULT kResultFail = static_cast<HRESULT>(0x80004005u);        // the XML library refused the call
constexpr HRESULT kResultOutOfMemory = static_cast<HRESULT>(0x8007000Eu); // the XML library ran out of memory

// The text of an error the XML library did not describe.
constexpr wchar_t kUnknownError[] = L"Unknown error";

class CXmlError : public std::exception {
public:
    // The description is the system's text for the code.
    explicit CXmlError(HRESULT code);
    // The description is the given text (an XML library message).
    CXmlError(HRESULT code, std::wstring description);

    HRESULT Error() const noexcept { return m_code; }
    // May be empty when neither the system nor the library had a text.
    const std::wstring& Description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_narrow.c_str(); }

private:
    HRESULT m_code;
    std::wstring m_description;
    std::string m_narrow;
};

// The text for a result code: the system's message without a line break;
// "IDispatch error #n" for an interface code without a system text; else
// "Unknown error 0x" and the code in hex.
std::wstring describeResult(HRESULT code);

// The error's description, or "Unknown error" when it has none.
std::wstring comErrorToString(const CXmlError& error);

} // namespace RkXml
