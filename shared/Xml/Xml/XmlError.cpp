#include "shared/Xml/Xml/XmlError.h"

#include "platform/LastError.h"
#include "shared/Common/CharConvert.h"

#include <cwchar>
#include <iterator>
#include <utility>

namespace RkXml {

namespace {

constexpr wchar_t kUnknownError[] = L"Unknown error";

// Interface-facility codes 0x0201 to 0xFFFF are numbered from 0x200 in the
// dispatch error text.
constexpr DWORD kFacilityMask = 0x07FF0000u;
constexpr DWORD kFacilityInterface = 0x00040000u;
constexpr DWORD kCodeMask = 0x0000FFFFu;
constexpr DWORD kFirstDispatchCode = 0x0201u;
constexpr DWORD kDispatchCodeBase = 0x0200u;

bool isDispatchCode(DWORD code) {
    const bool failed = (code & 0x80000000u) != 0;
    return failed && (code & kFacilityMask) == kFacilityInterface && (code & kCodeMask) >= kFirstDispatchCode;
}

} // namespace

CXmlError::CXmlError(HRESULT code) : CXmlError(code, describeResult(code)) {}

CXmlError::CXmlError(HRESULT code, std::wstring description)
    : m_code(code), m_description(std::move(description)), m_narrow(convert::WideToUtf8(m_description)) {}

std::wstring describeResult(HRESULT code) {
    const DWORD bits = static_cast<DWORD>(code);
    std::wstring text = platform::systemMessage(bits);
    if (!text.empty())
        return text;
    wchar_t buffer[64];
    if (isDispatchCode(bits))
        std::swprintf(buffer, std::size(buffer), L"IDispatch error #%d",
                      static_cast<int>((bits & kCodeMask) - kDispatchCodeBase));
    else
        std::swprintf(buffer, std::size(buffer), L"Unknown error 0x%0lX", static_cast<unsigned long>(bits));
    return buffer;
}

std::wstring comErrorToString(const CXmlError& error) {
    if (error.Description().empty())
        return kUnknownError;
    return error.Description();
}

} // namespace RkXml
