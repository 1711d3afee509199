#include "shared/Common/ZipException.h"

#include "shared/Common/CharConvert.h"

#include <utility>

CZipException::CZipException(int cause, std::wstring description, std::wstring fileName)
    : m_cause(cause), m_description(std::move(description)), m_fileName(std::move(fileName)),
      m_narrowDescription(convert::WideToUtf8(m_description)) {}
