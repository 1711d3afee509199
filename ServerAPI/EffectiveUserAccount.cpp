#include "ServerAPI/EffectiveUserAccount.h"

#include "ServerAPI/AccountNameRules.h"
#include "ServerAPI/VirtualDirectoryMerge.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"
#include "shared/File/Directories.h"
#include "shared/File/FileAttributes.h"
#include "shared/File/PathParts.h"

#include <atomic>
#include <string_view>
#include <utility>

namespace {

constexpr std::wstring_view kUserVariable = L"%USER%";

// The server's "create %USER% folders that do not exist" policy; the
// configuration's default is on.
std::atomic<bool> g_createVariablePaths{true};


// True when the relative text, read component by component, ends strictly
// below where it starts and never climbs above it on the way.
bool staysBelowStart(std::wstring_view rest) {
    long depth = 0;
    std::size_t position = 0;
    while (position <= rest.size()) {
        std::size_t end = rest.find(kPathSeparator, position);
        if (end == std::wstring_view::npos)
            end = rest.size();
        const std::wstring_view component = rest.substr(position, end - position);
        if (component == L"..") {
            if (--depth < 0)
                return false;
        } else if (!component.empty() && component != L".") {
            ++depth;
        }
        position = end + 1;
    }
    return depth > 0;
}

} // namespace

CEffectiveUserAccount::CEffectiveUserAccount(const CEffectiveUserAccount& other)
    : CUserAccount(other), m_group(other.m_group), m_groupsService(nullptr), m_authenticationType(other.m_authenticationType) {}

CEffectiveUserAccount& CEffectiveUserAccount::operator=(const CEffectiveUserAccount& other) {
    if (this != &other) {
        CUserAccount::operator=(other);
        m_group = other.m_group;
        m_authenticationType = other.m_authenticationType;
    }
    return *this;
}

CEffectiveUserAccount::CEffectiveUserAccount(CEffectiveUserAccount&& other) noexcept
    : CUserAccount(std::move(other)), m_group(std::move(other.m_group)), m_groupsService(nullptr),
      m_authenticationType(other.m_authenticationType) {
    other.m_group.reset();
}

CEffectiveUserAccount& CEffectiveUserAccount::operator=(CEffectiveUserAccount&& other) noexcept {
    if (this != &other) {
        CUserAccount::operator=(std::move(other));
        m_group = std::move(other.m_group);
        other.m_group.reset();
        m_authenticationType = other.m_authenticationType;
    }
    return *this;
}

bool CEffectiveUserAccount::setAccount(const CUserAccount& user, IGroupsService* groupsService,
                                       int authenticationType) {
    m_group.reset();
    if (&user != static_cast<const CUserAccount*>(this))
        CUserAccount::operator=(user);
    m_groupsService = groupsService;
    m_authenticationType = authenticationType;

    if (getGroupName().empty())
        return true;
    CGroupAccount group;
    if (m_groupsService == nullptr || !m_groupsService->getGroup(getGroupName(), group))
        return false;
    m_group = std::move(group);
    return true;
}

bool CEffectiveUserAccount::useGroup(UserPropertyPriority priority) const {
    return priority == UserPropertyPriority::group && m_group.has_value();
}

bool CEffectiveUserAccount::isAnonymous(int& source) const {
    return choose(CUserAccount::isAnonymous, &CGroupAccount::isAnonymous, source);
}

bool CEffectiveUserAccount::isAnonymous() const {
    int source = 0;
    return isAnonymous(source);
}

bool CEffectiveUserAccount::isSimpleDirectoryMode(int& source) const {
    return choose(CUserAccount::isSimpleDirectoryMode, &CGroupAccount::isSimpleDirectoryMode, source);
}

bool CEffectiveUserAccount::isSimpleDirectoryMode() const {
    int source = 0;
    return isSimpleDirectoryMode(source);
}

bool CEffectiveUserAccount::isDisabled(int& source) const {
    return choose(CUserAccount::isDisabled, &CGroupAccount::isDisabled, source);
}

bool CEffectiveUserAccount::isDisabled() const {
    int source = 0;
    return isDisabled(source);
}

std::int32_t CEffectiveUserAccount::maxLoginsAllowed(int& source) const {
    return choose(CUserAccount::maxLoginsAllowed, &CGroupAccount::maxLoginsAllowed, source);
}

std::int32_t CEffectiveUserAccount::maxLoginsAllowed() const {
    int source = 0;
    return maxLoginsAllowed(source);
}

bool CEffectiveUserAccount::requireSecureControl(int& source) const {
    return choose(CUserAccount::requireSecureControl, &CGroupAccount::requireSecureControl, source);
}

bool CEffectiveUserAccount::requireSecureControl() const {
    int source = 0;
    return requireSecureControl(source);
}

bool CEffectiveUserAccount::requireSecureData(int& source) const {
    return choose(CUserAccount::requireSecureData, &CGroupAccount::requireSecureData, source);
}

bool CEffectiveUserAccount::requireSecureData() const {
    int source = 0;
    return requireSecureData(source);
}

std::int64_t CEffectiveUserAccount::disableAfterTime(int& source) const {
    return choose(CUserAccount::disableAfterTime, &CGroupAccount::disableAfterTime, source);
}

std::int64_t CEffectiveUserAccount::disableAfterTime() const {
    int source = 0;
    return disableAfterTime(source);
}

std::uint64_t CEffectiveUserAccount::maxUploadFilesize(int& source) const {
    return choose(CUserAccount::maxUploadFilesize, &CGroupAccount::maxUploadFilesize, source);
}

std::uint64_t CEffectiveUserAccount::maxUploadFilesize() const {
    int source = 0;
    return maxUploadFilesize(source);
}

std::int32_t CEffectiveUserAccount::protocols(int& source) const {
    return choose(CUserAccount::protocols, &CGroupAccount::protocols, source);
}

std::int32_t CEffectiveUserAccount::protocols() const {
    int source = 0;
    return protocols(source);
}


bool CEffectiveUserAccount::isAllowPasswordChange(int& source) const {
    const bool allowed = choose(CUserAccount::isAllowPasswordChange, &CGroupAccount::isAllowPasswordChange, source);
    // A single-sign-on account's password belongs to its identity provider.
    return allowed && m_authenticationType != AuthenticationTypeSamlSso;
}

bool CEffectiveUserAccount::isAllowPasswordChange() const {
    int source = 0;
    return isAllowPasswordChange(source);
}

IpAccessList CEffectiveUserAccount::getIpAccessList(int& source) const {
    return choose(ipAllowedList, &CGroupAccount::ipAllowedList, source);
}

IpAccessList CEffectiveUserAccount::getIpAccessList() const {
    int source = 0;
    return getIpAccessList(source);
}

AccountAuthenticationSettings CEffectiveUserAccount::effectiveAuthentication(int& source) const {
    source = useGroup(authenticationSettings.priority) ? 1 : 0;
    if (source == 1)
        return AccountAuthenticationSettings{m_group->sshAuthentication, m_group->mfa};
    return authenticationSettings.value;
}

AccountAuthenticationSettings CEffectiveUserAccount::getAuthenticationSettings(int& source) const {
    AccountAuthenticationSettings settings = effectiveAuthentication(source);
    if (settings.ssh.keySource == SshKeySource::FilePath)
        settings.ssh.keyPath = replaceUserVariable(settings.ssh.keyPath).value_or(std::wstring());
    // The identity provider of a single-sign-on account asks its own factors.
    if (m_authenticationType == AuthenticationTypeSamlSso)
        settings.mfa = CMultiFactorAuthenticationSettings::allOff();
    return settings;
}

AccountAuthenticationSettings CEffectiveUserAccount::getAuthenticationSettings() const {
    int source = 0;
    return getAuthenticationSettings(source);
}

CSshAuthenticationSettings CEffectiveUserAccount::getSshAuthentication(int& source) const {
    CSshAuthenticationSettings ssh = effectiveAuthentication(source).ssh;
    if (ssh.keySource == SshKeySource::FilePath)
        ssh.keyPath = replaceUserVariable(ssh.keyPath).value_or(std::wstring());
    return ssh;
}

CSshAuthenticationSettings CEffectiveUserAccount::getSshAuthentication() const {
    int source = 0;
    return getSshAuthentication(source);
}

std::wstring CEffectiveUserAccount::getSshKeyPath() const {
    int source = 0;
    return replaceUserVariable(effectiveAuthentication(source).ssh.keyPath).value_or(std::wstring());
}

std::optional<std::wstring> CEffectiveUserAccount::replaceUserVariable(const std::wstring& text) const {
    const std::size_t first = text.find(kUserVariable);
    if (text.size() < kUserVariable.size() || first == std::wstring::npos)
        return text;

    // One path component, whatever the name holds: no separators, no dot-only
    // names, nothing a file name cannot carry.
    const std::wstring component = makeSafeAccountFolderName(name);
    if (component.empty())
        return std::nullopt;

    // The folder the text names before its first "%USER%": the result must
    // stay inside it.
    const std::size_t slash = first == 0 ? std::wstring::npos : text.rfind(kPathSeparator, first - 1);
    const std::size_t prefixLength = slash == std::wstring::npos ? 0 : slash + 1;

    std::wstring result = text;
    replaceAll(result, kUserVariable, component);
    if (!staysBelowStart(std::wstring_view(result).substr(prefixLength)))
        return std::nullopt;
    return result;
}

void CEffectiveUserAccount::setCreateVariablePaths(bool create) { g_createVariablePaths.store(create); }

bool CEffectiveUserAccount::getCreateVariablePaths() { return g_createVariablePaths.load(); }

bool CEffectiveUserAccount::getVirtualDirectories(VirtualDirectoryList& out, bool createPaths) const {
    out.clear();
    bool first = true;

    // Builds the session's entry of one configured entry, or nothing when
    // its replaced path would leave its configured folder.
    auto build = [&](const CRootDir& configured, bool isGroupDirectory,
                     std::optional<CVirtualDirectory::NameSet> groupNames) -> std::optional<CVirtualDirectory> {
        const std::optional<std::wstring> entryName = replaceUserVariable(configured.name);
        const std::optional<std::wstring> entryPath = replaceUserVariable(configured.path);
        if (!entryName || !entryPath) {
            XLOG_WARN(loggers::server(), L"Directory '" << configured.name << L"' of user '" << name
                                                     << L"' left out: with the user name in place its name or "
                                                        L"path leaves the folder it was configured in");
            return std::nullopt;
        }
        const bool holdsVariable = configured.path.find(kUserVariable) != std::wstring::npos;
        if (createPaths && holdsVariable && getCreateVariablePaths() && !entryPath->empty() &&
            entryPath->front() == kPathSeparator && !fileExists(*entryPath)) {
            // A failure is not reported: the session meets the missing
            // folder when it uses it.
            std::wstring ignored;
            createDirectoryPath(*entryPath, ignored);
        }
        CVirtualDirectory entry(CRootDir(*entryName, *entryPath, configured.permissions), isGroupDirectory, first,
                                configured.name, std::move(groupNames));
        first = false;
        return entry;
    };
    auto mergeAll = [&](const RootDirList& configured, bool isGroupDirectory,
                        const std::optional<CVirtualDirectory::NameSet>& groupNames) {
        VirtualDirectoryList entries;
        for (const CRootDir& directory : configured)
            if (std::optional<CVirtualDirectory> entry = build(directory, isGroupDirectory, groupNames))
                entries.push_back(std::move(*entry));
        mergeVirtualDirectories(out, entries);
    };

    if (!mappedByDirectory && m_group) {
        CVirtualDirectory::NameSet names{m_group->name};
        if (getGroupSource())
            names.insert(*getGroupSource());
        mergeAll(m_group->rootList, true, names);
    }
    // A copy of an account has no group store: its secondary groups cannot
    // be resolved and contribute nothing.
    if (m_groupsService != nullptr) {
        for (const auto& secondary : getSecondaryGroups()) {
            CGroupAccount group;
            if (!m_groupsService->getGroup(secondary.first, group))
                continue;
            mergeAll(group.rootList, true, CVirtualDirectory::NameSet{group.name});
        }
    }
    mergeAll(getRootList(), false, std::nullopt);
    return true;
}

bool CEffectiveUserAccount::getVirtualDirectory(const std::wstring& directoryName, CVirtualDirectory& out) const {
    CRootDir found;
    bool fromGroup = false;
    if (m_group && m_group->getVirtualDirectory(directoryName, found))
        fromGroup = true;
    else if (!CUserAccount::getVirtualDirectory(directoryName, found))
        return false;

    const std::optional<std::wstring> entryName = replaceUserVariable(found.name);
    const std::optional<std::wstring> entryPath = replaceUserVariable(found.path);
    if (!entryName || !entryPath)
        return false;
    out = CVirtualDirectory(CRootDir(*entryName, *entryPath, found.permissions), fromGroup, false, found.name,
                            std::nullopt);
    return true;
}
