#pragma once
// The authenticator: the ordered provider list that the authentication
// service builds from the configured sources, and the walks over it. Logins
// copy the list under the read lock and walk the copy, so a rebuild never
// waits on a login nor changes the providers a login asks.

#include "Server/IQuillmarAuthenticator.h"
#include "platform/Concurrency.h"

#include <atomic>
#include <list>

class IGroupsService;

class CQuillmarAuthenticator : public IQuillmarAuthenticator {
public:
    using ProviderList = std::list<std::shared_ptr<IQuillmarAuthentication>>;

    CQuillmarAuthenticator() = default;

    std::shared_ptr<IQuillmarAuthentication> findProviderById(const std::wstring& id) override;
    std::shared_ptr<IQuillmarAuthentication> findProviderByName(const std::wstring& name) override;
    // Single sign-on is not part of this server yet: always a failed result
    // (code 11) saying so, without an account.
    std::shared_ptr<CQuillmarLoginResult> loginQuillmarUser(const std::wstring& token) override;
    std::shared_ptr<CQuillmarLoginResult> loginUserPassword(const std::wstring& userName,
                                                            const std::wstring& password) override;
    std::unique_ptr<CProviderAccount> findUserAccount(const std::wstring& userName) override;

    // List changes, each under the lock taken for writing.
    void clearProviders();
    void addProvider(std::shared_ptr<IQuillmarAuthentication> provider);
    // Puts a whole new list in force in one step, so that no login sees the
    // list half rebuilt (empty, or with only the first providers).
    void replaceProviders(ProviderList providers);
    void setStopProcessingIfUserExists(bool stop) { m_stopProcessingIfUserExists.store(stop); }
    bool getStopProcessingIfUserExists() const { return m_stopProcessingIfUserExists.load(); }

    // The group store put into token-login results; set once at start-up.
    void setGroups(IGroupsService* groups) { m_groups = groups; }

    // A copy of the list, for the owner's inspection.
    ProviderList getProviders();

private:
    std::shared_ptr<IQuillmarAuthentication> findProvider(const std::wstring& value, bool byId);

    // Guards m_providers. Not re-entrant: no provider operation runs under it
    // except getId and getName during the two searches.
    Concurrency::reader_writer_lock m_lock;
    ProviderList m_providers;
    IGroupsService* m_groups = nullptr;
    std::atomic<bool> m_stopProcessingIfUserExists{false};
};
