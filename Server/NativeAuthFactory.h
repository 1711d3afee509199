#pragma once
// Makes the provider of the server's own accounts for any source record,
// with the failed-attempt limit and the password storage form of the
// current settings.

#include "Server/IAuthenticationFactory.h"

class IEventNotificationListener;
class IGroupsService;
class IUsersService;

class CNativeAuthFactory : public IAuthenticationFactory {
public:
    // None of the pointers is owned; notifier may be null.
    CNativeAuthFactory(IEventNotificationListener* notifier, IUsersService* users, IGroupsService* groups);

    // Always a provider, made enabled whatever the record says.
    std::shared_ptr<IQuillmarAuthentication> create(IConfigurationService* configuration,
                                                    const std::shared_ptr<CAuthConfig>& record) override;

private:
    IEventNotificationListener* const m_notifier;
    IUsersService* const m_users;
    IGroupsService* const m_groups;
};
