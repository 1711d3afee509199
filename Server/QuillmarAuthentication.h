#pragma once
// The provider of the server's own user accounts: checks a name and password
// against the account store, counts failed attempts and disables an account
// beyond the configured limit, upgrades stored digests to the configured
// storage form, refuses disabled accounts and hands out a native session.
// It holds no lock; the stores guard their own state.

#include "shared/Authentication/ILoginResult.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Authentication/IServerAuthentication.h"

#include <atomic>
#include <cstdint>
#include <sstream>

class IEventNotificationListener;
class IGroupsService;
class IUsersService;

class CQuillmarAuthentication : public IServerAuthentication, public IQuillmarAuthentication {
public:
    // Longest password (in UTF-16 units) that is still checked; longer ones
    // are refused unread.
    static constexpr std::size_t kMaxPasswordLength = 255;

    // notifier may be null; none of the pointers is owned.
    CQuillmarAuthentication(std::wstring id, IEventNotificationListener* notifier, IUsersService* users,
                            IGroupsService* groups);

    // Both interfaces
    bool isEnabled() const override { return m_enabled.load(); }
    std::wstring getId() const override { return m_id; }
    std::wstring getName() const override;

    // IServerAuthentication
    void setEnabled(bool enabled) override { m_enabled.store(enabled); }
    bool userExists(const std::wstring& userName) override;
    // The password check alone: no disabled check, no session.
    bool validatePassword(const std::wstring& userName, const std::wstring& password,
                          std::wstring& message) override;
    std::shared_ptr<ILoginResult> loginUser(const std::wstring& userName, const std::wstring& password);

    // IQuillmarAuthentication
    bool isGroupInUse(const std::wstring& groupName) override;
    std::shared_ptr<CQuillmarLoginResult> quillmarLoginUser(const std::wstring& userName,
                                                            const std::wstring& password) override;
    std::unique_ptr<CProviderAccount> getUserAccount(const std::wstring& userName) override;
    UserNames getUserNames() override;
    UserAccounts getUserAccounts() override;
    UserAccounts getUserAccountsWithEmail(const std::wstring& email) override;

    // Set by the factory; 0 or less means no limit.
    void setFailedAttemptLimit(int limit) { m_failedAttemptLimit.exchange(limit); }
    int getFailedAttemptLimit() const { return m_failedAttemptLimit.load(); }
    void setStorageFormat(std::int32_t format, std::int32_t iterations);

private:
    AuthLoginResultCode checkPassword(const std::wstring& userName, const std::wstring& password, CUserAccount& account,
                                      std::wostringstream& message);
    void countFailure(const std::wstring& userName, std::wostringstream& message);
    void upgradeStoredDigest(CUserAccount& account, const std::wstring& password);

    IEventNotificationListener* const m_notifier;
    IUsersService* const m_users;
    IGroupsService* const m_groups;
    std::atomic<bool> m_enabled{true};
    const std::wstring m_id;
    std::atomic<int> m_failedAttemptLimit{0};
    // Written by the factory before the provider is published.
    std::int32_t m_storageFormat = 5;
    std::int32_t m_storageIterations = 5000;
};
