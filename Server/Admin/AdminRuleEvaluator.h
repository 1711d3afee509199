#pragma once
// Decides for one directory source whether a user of that directory may
// administer the server: checks the user's credentials in the directory,
// then matches the user's distinguished name and groups against the source's
// directory administrators.
//
// Directory lookups come with the directory providers: until then no
// directory confirms a user, so no directory administrator logs in, and
// each attempt on a reachable source says so at WARN.

#include "Server/Admin/DirectoryAccessor.h"
#include "ServerAPI/AdminAccount.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IAdminCustomSettings;

// A directory user's attributes: name to values.
using DirectoryUserAttributes = std::map<std::wstring, std::vector<std::wstring>>;

class CAdminRuleEvaluator {
public:
    // The accessor may be null (the directory cannot be reached); the
    // settings store is not owned and outlives the evaluator.
    CAdminRuleEvaluator(std::shared_ptr<IDirectoryAccessor> accessor, std::vector<CAdminAccount> directoryAdmins,
                        IAdminCustomSettings& customSettings);

    // The user's attributes when the directory accepts the credentials;
    // empty otherwise.
    std::optional<DirectoryUserAttributes> authenticatedUserAttributes(const std::wstring& name,
                                                                      const std::wstring& password) const;
    // The directory administrator that the user's DN or groups match.
    std::optional<CAdminAccount> authorizeAsAdmin(const DirectoryUserAttributes& attributes) const;

private:
    std::shared_ptr<IDirectoryAccessor> m_accessor;
    std::vector<CAdminAccount> m_directoryAdmins;
    IAdminCustomSettings& m_customSettings;
};
