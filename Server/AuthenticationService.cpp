#include "Server/AuthenticationService.h"

#include "Server/IConfigurationService.h"
#include "ServerAPI/ActiveDirectoryConfig.h"
#include "ServerAPI/AuthConfig.h"
#include "ServerAPI/AuthProviderNames.h"
#include "ServerAPI/IAuthenticationFileSerializer.h"
#include "ServerAPI/LdapDirectoryConfig.h"
#include "ServerAPI/QuillmarAuthConfig.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/xlogger.h"

#include <algorithm>

namespace {

constexpr wchar_t kStopProcessingIfUserExists[] = L"policy.authentication.stopProcessingIfUserExists";
// What the copies handed out carry after their two lists.
constexpr int kHandedOutListVersion = 1;

} // namespace

void CAuthenticationService::setGroups(IGroupsService* groups)
{
    m_groups = groups;
    m_authenticator.setGroups(groups);
}

void CAuthenticationService::setAuthenticationFile(std::wstring path)
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_authenticationFile = std::move(path);
}

void CAuthenticationService::registerFactory(const std::wstring& typeName,
                                             std::unique_ptr<IAuthenticationFactory> factory)
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_factories[typeName] = std::move(factory);
}

std::shared_ptr<IQuillmarAuthentication> CAuthenticationService::findProvider(const std::wstring& providerId)
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    return providerId.empty() ? m_authenticator.findProviderByName(kNativeProviderName)
                              : m_authenticator.findProviderById(providerId);
}

int CAuthenticationService::getAuthenticationType(const std::wstring& providerId)
{
    const auto provider = findProvider(providerId);
    return provider ? authenticationTypeFromProviderName(provider->getName()) : AuthenticationTypeNone;
}

std::wstring CAuthenticationService::getNativeProviderId()
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    const auto provider = m_authenticator.findProviderByName(kNativeProviderName);
    return provider ? provider->getId() : std::wstring();
}

bool CAuthenticationService::writeSources(const std::wstring& path)
{
    const bool written = m_serializer && m_serializer->serializeXMLToFile(m_sources, path);
    if (!written)
        XLOG_ERROR(loggers::server(), L"Unable to save authenticators to file");
    return written;
}

bool CAuthenticationService::saveAuthenticators(const std::wstring& path)
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    return writeSources(path);
}

bool CAuthenticationService::loadAuthenticators(const std::wstring& path)
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_sources.getAuthenticationOrder().clear();
    m_sources.getAuthenticators().clear();
    const bool read = m_serializer && m_serializer->serializeXMLFromFile(path, m_sources);
    if (!read) {
        XLOG_DEBUG(loggers::server(), L"Unable to load authenticators from file");
        m_sources.addAuthenticator(std::make_shared<CQuillmarAuthConfig>(1));
        m_sources.addAuthenticator(std::make_shared<CActiveDirectoryConfig>());
        m_sources.addAuthenticator(std::make_shared<CLdapDirectoryConfig>());
    }
    rebuildProviders();
    return read;
}

void CAuthenticationService::rebuildProviders()
{
    const bool stop = m_configuration && m_configuration->getBool(kStopProcessingIfUserExists);
    // The new list is made first and put in force in one step: a login that
    // runs during the rebuild asks either the old providers or the new ones,
    // never an empty or half-filled list.
    CQuillmarAuthenticator::ProviderList providers;
    for (const auto& record : m_sources.getAuthenticators()) {
        if (!record)
            continue;
        const auto factory = m_factories.find(record->getName());
        if (factory == m_factories.end() || !factory->second)
            continue;
        if (auto provider = factory->second->create(m_configuration, record))
            providers.push_back(std::move(provider));
    }
    m_authenticator.setStopProcessingIfUserExists(stop);
    m_authenticator.replaceProviders(std::move(providers));
}

CAuthenticationConfig CAuthenticationService::getAuthenticationList()
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    CAuthenticationConfig copy = m_sources;
    copy.listVersion = kHandedOutListVersion;
    return copy;
}

bool CAuthenticationService::setAuthenticationList(const CAuthenticationConfig& sources)
{
    CAuthenticationConfig kept;
    for (const auto& record : sources.getAuthenticators()) {
        if (dynamic_cast<const IAuthnPassword*>(record.get()))
            kept.addAuthenticator(record);
    }
    for (const auto& id : sources.getAuthenticationOrder()) {
        if (kept.findAuthenticator(id))
            kept.getAuthenticationOrder().push_back(id);
    }
    kept.listVersion = sources.listVersion;

    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_sources = std::move(kept);
    rebuildProviders();
    return writeSources(m_authenticationFile);
}

void CAuthenticationService::onGroupRenamed(const std::wstring& oldName, const std::wstring& newName)
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    for (const auto& record : m_sources.getAuthenticators()) {
        if (record)
            record->onGroupRenamed(oldName, newName);
    }
}

std::pair<bool, std::vector<std::wstring>> CAuthenticationService::describeGroupUse(const std::wstring& groupName)
{
    bool free = true;
    std::vector<std::wstring> texts;
    const Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    for (const auto& record : m_sources.getAuthenticators()) {
        if (!record)
            continue;
        GroupUseDescription use = record->describeGroupUse(groupName);
        std::move(use.uses.begin(), use.uses.end(), std::back_inserter(texts));
        if (use.used)
            free = false;
    }
    return {free, std::move(texts)};
}
