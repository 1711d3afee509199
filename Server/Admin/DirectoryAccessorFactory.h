#pragma once
// Makes the directory accessor of an administrators' Active Directory
// source, by the source's id: the source must be in the server's
// authentication list, be such a source, and (when asked) be enabled.
// Otherwise no accessor, with a line on the logger "directory" that says
// why. The factory keeps no state between calls.

#include "Server/Admin/DirectoryAccessor.h"

#include <memory>
#include <string>

class IAuthenticationService;

class IDirectoryAccessorFactory {
public:
    virtual ~IDirectoryAccessorFactory() = default;
    virtual std::shared_ptr<IDirectoryAccessor> create(const std::wstring& sourceId) const = 0;
};

class CDirectoryAccessorFactory : public IDirectoryAccessorFactory {
public:
    // The service is not owned and may be null (then no accessor is made).
    CDirectoryAccessorFactory(IAuthenticationService* authentication, bool requireEnabled)
        : m_authentication(authentication), m_requireEnabled(requireEnabled)
    {
    }

    std::shared_ptr<IDirectoryAccessor> create(const std::wstring& sourceId) const override;

private:
    IAuthenticationService* m_authentication;
    bool m_requireEnabled;
};
