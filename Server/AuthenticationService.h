#pragma once
// Owns the configured authentication sources and the authenticator that logs
// users in against them: loads the sources from the authentication file (the
// defaults when it cannot be read), writes them back, turns them into the
// authenticator's providers through the registered factories, answers which
// kind of source a provider id stands for, and tells where a group of this
// server is still referred to.
//
// Only sources with a registered factory become providers: until the
// directory and single-sign-on providers exist, the server's own accounts
// are the only ones that log in, and the other records are kept as they are.

#include "Server/IAuthenticationFactory.h"
#include "Server/IAuthenticationService.h"
#include "Server/QuillmarAuthenticator.h"
#include "ServerAPI/AuthenticationConfig.h"
#include "platform/Concurrency.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class IAuthenticationFileSerializer;
class IConfigurationService;
class IGroupsService;

class CAuthenticationService : public IAuthenticationService {
public:
    CAuthenticationService() = default;

    // Links set once during start-up, before the first load; none is owned.
    void setConfiguration(IConfigurationService* configuration) { m_configuration = configuration; }
    void setGroups(IGroupsService* groups);
    void setFileSerializer(IAuthenticationFileSerializer* serializer) { m_serializer = serializer; }
    void setAuthenticationFile(std::wstring path);
    // Replaces (and destroys) a factory already registered under the name.
    void registerFactory(const std::wstring& typeName, std::unique_ptr<IAuthenticationFactory> factory);

    CQuillmarAuthenticator& getAuthenticator() { return m_authenticator; }

    int getAuthenticationType(const std::wstring& providerId) override;
    std::wstring getNativeProviderId() override;
    std::shared_ptr<IQuillmarAuthentication> findProvider(const std::wstring& providerId) override;
    bool saveAuthenticators(const std::wstring& path) override;
    bool loadAuthenticators(const std::wstring& path) override;
    CAuthenticationConfig getAuthenticationList() override;
    bool setAuthenticationList(const CAuthenticationConfig& sources) override;

    // Every source record follows the renamed group.
    void onGroupRenamed(const std::wstring& oldName, const std::wstring& newName);
    // (true when nothing refers to the group, the texts that say where
    // something does).
    std::pair<bool, std::vector<std::wstring>> describeGroupUse(const std::wstring& groupName);

private:
    void rebuildProviders();
    bool writeSources(const std::wstring& path);

    // Guards m_sources, m_authenticationFile and m_factories. Taken before
    // the authenticator's own lock, never the other way round. Not
    // re-entrant.
    Concurrency::reader_writer_lock m_lock;
    CQuillmarAuthenticator m_authenticator;
    std::wstring m_authenticationFile;
    CAuthenticationConfig m_sources;
    IConfigurationService* m_configuration = nullptr;
    IGroupsService* m_groups = nullptr;
    IAuthenticationFileSerializer* m_serializer = nullptr;
    std::map<std::wstring, std::unique_ptr<IAuthenticationFactory>> m_factories;
};
