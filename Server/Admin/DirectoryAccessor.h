#pragma once
// The way to the directory of one administrators' Active Directory source:
// its bind options and its domain. Directory lookups through it come with
// the directory providers; until then an accessor holds its connection data
// and finds nobody.

#include "ServerAPI/AdBindOptions.h"

#include <string>

class IDirectoryAccessor {
public:
    virtual ~IDirectoryAccessor() = default;

    virtual void setBindOptions(const CAdBindOptions& options) = 0;
    virtual void setDomain(const std::wstring& domain) = 0;
    virtual CAdBindOptions getBindOptions() const = 0;
    virtual std::wstring getDomain() const = 0;
};

class CDirectoryAccessor : public IDirectoryAccessor {
public:
    void setBindOptions(const CAdBindOptions& options) override { m_bindOptions = options; }
    void setDomain(const std::wstring& domain) override { m_domain = domain; }
    CAdBindOptions getBindOptions() const override { return m_bindOptions; }
    std::wstring getDomain() const override { return m_domain; }

private:
    CAdBindOptions m_bindOptions;
    std::wstring m_domain;
};
