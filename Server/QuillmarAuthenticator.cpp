#include "Server/QuillmarAuthenticator.h"

#include "Server/NativeLoginResult.h"
#include "shared/Authentication/ILoginResult.h"
#include "shared/Authentication/IQuillmarAuthentication.h"
#include "shared/Authentication/ProviderAccount.h"
#include "shared/Authentication/QuillmarLoginResult.h"
#include "shared/Common/StringUtil.h"

namespace {

// Blanks and line ends a client may send around a user name.
constexpr wchar_t kUserNameTrimSet[] = L" \t\r\n";

bool stopsWalk(const ILoginResult& result, bool stopIfUserExists)
{
    const AuthLoginResultCode code = result.getCode();
    if (result.succeeded() || code == AuthLoginPasswordChangeRequired || code == AuthLoginPasswordChangeNotPermitted)
        return true;
    return stopIfUserExists && (code == AuthLoginAccountDisabled || code == AuthLoginBadPassword);
}

} // namespace

std::shared_ptr<IQuillmarAuthentication> CQuillmarAuthenticator::findProvider(const std::wstring& value, bool byId)
{
    const Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    for (const auto& provider : m_providers) {
        if ((byId ? provider->getId() : provider->getName()) == value)
            return provider;
    }
    return {};
}

std::shared_ptr<IQuillmarAuthentication> CQuillmarAuthenticator::findProviderById(const std::wstring& id)
{
    return findProvider(id, true);
}

std::shared_ptr<IQuillmarAuthentication> CQuillmarAuthenticator::findProviderByName(const std::wstring& name)
{
    return findProvider(name, false);
}

std::shared_ptr<CQuillmarLoginResult> CQuillmarAuthenticator::loginQuillmarUser(const std::wstring&)
{
    auto refusal = std::make_shared<CNativeLoginResult>(
        AuthLoginFailed, L"SSO authentication is not currently enabled", nullptr, std::wstring());
    return std::make_shared<CQuillmarLoginResult>(std::move(refusal), m_groups);
}

std::shared_ptr<CQuillmarLoginResult> CQuillmarAuthenticator::loginUserPassword(const std::wstring& userName,
                                                                               const std::wstring& password)
{
    const std::wstring name = trimCopy(userName, kUserNameTrimSet);
    const bool stopIfUserExists = m_stopProcessingIfUserExists.load();
    std::shared_ptr<CQuillmarLoginResult> result;
    for (const auto& provider : getProviders()) {
        if (!provider->isEnabled())
            continue;
        result = provider->quillmarLoginUser(name, password);
        if (result && result->loginResult && stopsWalk(*result->loginResult, stopIfUserExists))
            break;
    }
    return result;
}

std::unique_ptr<CProviderAccount> CQuillmarAuthenticator::findUserAccount(const std::wstring& userName)
{
    const std::wstring name = trimCopy(userName, kUserNameTrimSet);
    std::unique_ptr<CProviderAccount> result;
    for (const auto& provider : getProviders()) {
        if (!provider->isEnabled())
            continue;
        result = provider->getUserAccount(name);
        if (result && result->account)
            break;
    }
    return result;
}

void CQuillmarAuthenticator::clearProviders()
{
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_providers.clear();
}

void CQuillmarAuthenticator::addProvider(std::shared_ptr<IQuillmarAuthentication> provider)
{
    if (!provider)
        return;
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_providers.push_back(std::move(provider));
}

void CQuillmarAuthenticator::replaceProviders(ProviderList providers)
{
    providers.remove(nullptr);
    const Concurrency::reader_writer_lock::scoped_lock guard(m_lock);
    m_providers.swap(providers);
    // The old list is released after the lock, when guard is gone.
}

CQuillmarAuthenticator::ProviderList CQuillmarAuthenticator::getProviders()
{
    const Concurrency::reader_writer_lock::scoped_lock_read guard(m_lock);
    return m_providers;
}
