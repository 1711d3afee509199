#include "ServerAPI/QuillmarAuthConfig.h"

#include "ServerAPI/AuthProviderNames.h"

CQuillmarAuthConfig::CQuillmarAuthConfig(int enabled) : CAuthConfig(kNativeProviderName)
{
    setEnabled(enabled);
}

std::wstring CQuillmarAuthConfig::getSummary() const
{
    return L"Quillmar";
}

bool CQuillmarAuthConfig::loadFromConfig(const CConfig&)
{
    return true;
}
