#include "Server/NativeAuthFactory.h"

#include "Server/IConfigurationService.h"
#include "Server/QuillmarAuthentication.h"
#include "ServerAPI/AuthConfig.h"
#include "shared/Common/QuillmarConfig.h"
#include "shared/Common/PasswordPolicy.h"

namespace {

constexpr wchar_t kFailedAttemptLimitEnable[] = L"policy.passwords.failedAttemptLimit.enable";
constexpr wchar_t kFailedAttemptLimitValue[] = L"policy.passwords.failedAttemptLimit.value";

} // namespace

CNativeAuthFactory::CNativeAuthFactory(IEventNotificationListener* notifier, IUsersService* users,
                                       IGroupsService* groups)
    : m_notifier(notifier), m_users(users), m_groups(groups)
{
}

std::shared_ptr<IQuillmarAuthentication> CNativeAuthFactory::create(IConfigurationService* configuration,
                                                                    const std::shared_ptr<CAuthConfig>& record)
{
    auto provider = std::make_shared<CQuillmarAuthentication>(record ? record->getId() : std::wstring(), m_notifier,
                                                              m_users, m_groups);
    CQuillmarConfig settings;
    if (configuration)
        configuration->getAllValues(settings);
    const CPasswordPolicy policy = CPasswordPolicy::readFromConfig(settings);
    provider->setStorageFormat(policy.storageFormat, policy.storageIterations);
    const int limit = settings.getBool(kFailedAttemptLimitEnable) ? settings.getInt(kFailedAttemptLimitValue) : 0;
    provider->setFailedAttemptLimit(limit);
    return provider;
}
