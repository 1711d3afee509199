#include "Server/QuillmarException.h"

CQuillmarException::CQuillmarException(std::wstring message, std::int32_t code)
    : std::runtime_error("server initialization failed"), m_message(std::move(message)), m_code(code)
{
}
