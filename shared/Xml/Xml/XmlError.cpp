#include "shared/Xml/Xml/XmlError.h"

#include "platform/LastError.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Utility.h"

#include <cwchar>
#include <iterator>
#include <utility>

namespace RkXml {

CXmlError::CXmlError(HRESULT code) : CXmlError(code, describeResult(code)) {}

CXmlError::CXmlError(HRESULT code, std::wstring description)
    : m_code(code), m_description(std::move(description)), m_narrow(convert::WideToUtf8(m_description)) {}

std::wstring describeResult(HRESULT code) { return getComErrorText(code); }

std::wstring comErrorToString(const CXmlError& error) {
    if (error.Description().empty())
        return kUnknownError;
    return error.Description();
}

} // namespace RkXml
