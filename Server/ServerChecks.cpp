// The server's periodic checks: the daily public-address and version check,
// the passive addresses of listeners that name a DNS host, the scheduled
// checks of their own timers, the tick's account and address checks, and
// the web pages' cache-bust values.

#include "Server/Server.h"

#include "Server/CacheBustValues.h"
#include "Server/ServerSettingsRules.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/Loggers.h"
#include "shared/Common/OsInfo.h"
#include "shared/Common/xlogger.h"
#include "shared/Events/EventRuleTypes.h"
#include "shared/Events/EventSource.h"
#include "shared/Net/BaseSocket.h"
#include "shared/Net/ComMsg.h"
#include "shared/Security/CacheBust.h"

#include <chrono>

namespace {

using serverrules::kTicksPerSecond;

constexpr std::int64_t kDailyCheckTicks = serverrules::kTicksPerDay;
constexpr std::int64_t kBlockExpiryTicks = 60 * kTicksPerSecond;
constexpr std::int64_t kAccountCheckSeconds = 900;
// The first account check runs at the first tick more than 70 s after the
// first call.
constexpr std::int64_t kFirstAccountCheckDelaySeconds = 70;
constexpr std::int64_t kGeolocationIntakeTicks = 5 * kTicksPerSecond;

std::int64_t nowTicks()
{
    using namespace std::chrono;
    return duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch())
        .count();
}

std::int64_t currentSeconds() { return nowTicks() / kTicksPerSecond; }

} // namespace

// ---------------------------------------------------------------------------
// Public address, versions and passive addresses

void CServer::checkForNewWAN(std::int64_t now)
{
    if (now - m_checkTimes.lastDailyCheck <= kDailyCheckTicks)
        return;
    XLOG_TRACE(loggers::server(), L"Checking for new public IP and version");
    m_checkTimes.lastDailyCheck = nowTicks();

    CQuillmarConfig configuration;
    m_configuration.getAllValues(configuration);
    const bool detectWan = serverrules::isTrueIgnoringCase(configuration.getString(L"interface.autoDetectWAN"));
    const bool checkUpdates = serverrules::isUpdateCheckDue(
        serverrules::isTrueIgnoringCase(configuration.getString(L"general.autoupdate.enable")),
        configuration.getString(L"general.autoupdate.frequency"), configuration.getInt64(L"general.autoupdate.lastCheck"),
        now);
    if (checkUpdates)
        m_configuration.setValue(L"general.autoupdate.lastCheck", now / kTicksPerSecond);
    if (!detectWan && !checkUpdates)
        return;

    // The thread's fields are written only while it does not run.
    if (m_asyncInitThread.StillActive()) {
        XLOG_DEBUG(loggers::server(), L"The previous public IP and version check is still running");
        return;
    }
    // The running build: its version, this process's word size, and the
    // system's own version in place of the lowest one the build runs on.
    CVersionInfo running({m_version.getMajor(), m_version.getMinor(), m_version.getBuild(), m_version.getRevision()},
                         sizeof(void*) == 8 ? CVersionInfo::Arch64 : CVersionInfo::Arch32, CVersionInfo::Production);
    const COsInfo& os = COsInfo::shared();
    running.minOSMajor = static_cast<std::int32_t>(os.majorVersion);
    running.minOSMinor = static_cast<std::int32_t>(os.minorVersion);
    m_asyncInitThread.setDetectWan(detectWan);
    m_asyncInitThread.setProxy(configuration.getString(L"advanced.proxy.address"),
                               configuration.getInt(L"advanced.proxy.port"));
    m_asyncInitThread.setRunningVersion(running);
    m_asyncInitThread.setCheckUpdates(checkUpdates);
    if (m_asyncInitThread.InitInstance(THREAD_PRIORITY_NORMAL))
        m_asyncInitThread.Resume();
    XLOG_TRACE(loggers::server(), L"Public IP and new version check initiated");
}

void CServer::resolvePASVFromDNS()
{
    XLOG_TRACE(loggers::server(), L"Checking FTP listeners for PASV DNS entries");
    std::vector<CInterface> listeners;
    getInterfaceList(listeners, true);
    const bool withIPv6 = m_configuration.getValue<bool>(L"interface.autoDetectIPv6", false);
    const std::set<CIPAddress> manual = getManualInterfaceSet();

    for (CInterface& listener : listeners) {
        if (listener.options.passiveMode != CInterfaceOpts::kPassiveDns)
            continue;
        std::set<CIPAddress> addresses;
        const wchar_t* host = listener.options.passiveDns.c_str();
        bool found = CBaseSocket::DiscoverInterfaces(addresses, host, AF_INET) != 0;
        if (withIPv6)
            found = (CBaseSocket::DiscoverInterfaces(addresses, host, AF_INET6) != 0) || found;
        if (!found)
            continue;
        for (const CIPAddress& own : manual)
            addresses.erase(own);
        // Every differing address is applied in turn, so the listener ends
        // with the greatest one.
        for (const CIPAddress& address : addresses) {
            const std::wstring text = address.toString();
            if (text == listener.options.passiveAddress)
                continue;
            listener.options.passiveAddress = text;
            XLOG_SYSTEM(loggers::server(), L"DNS lookup of \"" << listener.options.passiveDns << L"\" reporting new address ("
                                                     << text << L") for listener " << listener.ipAddress << L':'
                                                     << listener.options.port);
            std::int32_t id = listener.id;
            std::wstring error;
            if (!addInterface(listener, false, id, error))
                XLOG_ERROR(loggers::server(), L"Unable to update listener " << listener.id << L" : " << error);
        }
    }
    XLOG_TRACE(loggers::server(), L"PASV DNS entry check complete");
}

void CServer::initializeUpdates()
{
    CQuillmarConfig configuration;
    m_configuration.getAllValues(configuration);

    CUpdateInfo info = m_configuration.getUpdateInfo();
    CVersion latest;
    const bool remembered = latest.fromString(configuration.getString(L"general.autoupdate.latest.version"));
    if (remembered)
        info.latest.version = latest;
    info.checkedAt = configuration.getInt64(L"general.autoupdate.lastCheck");
    if (!remembered) {
        // Nothing remembered: the next daily check with updates on checks
        // at once.
        m_configuration.setValue(L"general.autoupdate.lastCheck", std::int64_t{0});
        info.checkedAt = 0;
    }
    m_configuration.setUpdateInfo(info);
}

void CServer::newWANAddress(const CNewWANAddressMsg& message)
{
    const CIPAddress address(message.getAddress());
    updateInterfacesWithNewWANIP(address, message.getFlag());
    Concurrency::critical_section::scoped_lock guard(m_wanLock);
    m_wanAddress = address.toString();
}

void CServer::asyncResult(bool success, const CVersionUpdateInfo& info)
{
    const std::int64_t now = currentSeconds();
    m_configuration.setValue(L"general.autoupdate.lastCheck", now);
    if (!success)
        return;
    const std::wstring previousLatest = m_configuration.getString(L"general.autoupdate.latest.version");
    m_configuration.setValue(L"general.autoupdate.latest.version", info.version.toString());
    CUpdateInfo update = m_configuration.getUpdateInfo();
    update.latest = info;
    update.checkedAt = now;
    m_configuration.setUpdateInfo(update);
    // A version already announced is not announced again.
    if (m_version < info.version && info.version.toString() != previousLatest)
        raiseNewVersionEvent(info.version.toString(), now);
}

// ---------------------------------------------------------------------------
// Scheduled checks

void CServer::checkForEventTimer()
{
    if (!m_eventsRunning.load())
        return;
    XLOG_DEBUG(loggers::server(), L"Checking scheduled tasks");
    const std::int64_t now = eventTime();
    // Disabled rules are asked too, so that their schedules move on; the
    // event raised for one finds it disabled and runs nothing.
    for (const EventRulePtr& rule : selectTimerRules(m_eventsAgent.getEventRules())) {
        if (!isEventRuleDue(*rule, now))
            continue;
        const SystemEventPtr event =
            std::make_shared<CSystemEvent>(L"Event Timer", std::make_unique<CStringSource>(std::wstring()),
                                           eventtype::kTimer, now);
        event->addVariable({L"ID", rule->guid});
        raiseEvent(event, rule);
    }
    m_folderMonitors.handleFolderMonitorEventTimer(nowTicks());
    XLOG_DEBUG(loggers::server(), L"Scheduled task check complete");
}

void CServer::checkForServerSynchronization(std::int64_t nowSeconds)
{
    CSyncServerSettings settings;
    {
        Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
        if (m_checkTimes.lastSyncPass == 0)
            m_checkTimes.lastSyncPass = nowSeconds;
        if (!m_backupServers.enable ||
            nowSeconds - m_checkTimes.lastSyncPass <= std::int64_t{m_backupServers.syncIntervalMinutes} * 60)
            return;
        settings = m_backupServers;
    }
    XLOG_DEBUG(loggers::server(), L"Checking for servers to synchronize");
    m_checkTimes.lastSyncPass = currentSeconds();

    // No administration client exists yet to reach a backup server: each
    // one is recorded as failed with the reason.
    const std::wstring message = L"Synchronization to backup servers is not available";
    for (CSyncServer& server : settings.servers) {
        XLOG_INFO(loggers::server(), L"Synchronizing changes to server " << server.host);
        XLOG_ERROR(loggers::server(), L"Error initializing connection to " << server.host << L" : " << message);
        server.lastSyncTime = nowSeconds;
        server.lastSyncStatus = CSyncServer::kSyncStatusFail;
        server.lastSyncStatusMessage = message;
        raiseSynchronizationEvent(server.host, message, false, nowSeconds);
    }

    {
        // Only each server's results go back; the list may have been edited.
        Concurrency::critical_section::scoped_lock guard(m_backupServersLock);
        for (const CSyncServer& done : settings.servers) {
            for (CSyncServer& stored : m_backupServers.servers) {
                if (stored.host == done.host && stored.port == done.port) {
                    stored.lastSyncTime = done.lastSyncTime;
                    stored.lastSyncStatus = done.lastSyncStatus;
                    stored.lastSyncStatusMessage = done.lastSyncStatusMessage;
                }
            }
        }
    }
    XLOG_DEBUG(loggers::server(), L"Server synchronization check complete");
}

void CServer::checkForPublicShareExpiration()
{
    XLOG_DEBUG(loggers::server(), L"Checking on public shares for expiration.");
    m_sharedFiles.checkForExpiration();
    XLOG_DEBUG(loggers::server(), L"Performing OTP entry maintenance.");
}

void CServer::scimSaveCaches(bool atShutdown)
{
    if (!m_scimCaches)
        return;
    if (!m_scimCaches->saveCaches(m_scimCacheFolder, atShutdown))
        XLOG_ERROR(loggers::server(), L"Problem saving SCIM caches" << (atShutdown ? L" at shutdown" : L""));
}

bool CServer::scimLoadCaches(const std::wstring& folder, bool atStartup)
{
    if (!m_scimCaches)
        return false;
    const bool loaded = m_scimCaches->loadCaches(folder, atStartup);
    if (!loaded)
        XLOG_ERROR(loggers::server(), L"Problem loading SCIM caches" << (atStartup ? L" at startup" : L"") << L": unknown");
    return loaded;
}

// ---------------------------------------------------------------------------
// The tick's account and address checks

void CServer::checkForTimeOutReset(std::int64_t now)
{
    if (m_checkTimes.lastBlockExpiry == 0)
        m_checkTimes.lastBlockExpiry = now;
    if (now - m_checkTimes.lastBlockExpiry <= kBlockExpiryTicks)
        return;
    XLOG_TRACE(loggers::server(), L"Check the IP auto-blocked list for block expiration");
    m_checkTimes.lastBlockExpiry = nowTicks();

    const std::int64_t seconds = now / kTicksPerSecond;
    if (m_abuseMonitor.isEnabled())
        m_abuseMonitor.resetExpiredWatchItems(seconds);
    m_accessManager.expireEntries(seconds);
    XLOG_TRACE(loggers::server(), L"IP auto-block list expiration check complete");
}

void CServer::checkForDisabledTimeout(std::int64_t nowSeconds)
{
    if (m_checkTimes.lastAccountCheck == 0)
        m_checkTimes.lastAccountCheck = nowSeconds - (kAccountCheckSeconds - kFirstAccountCheckDelaySeconds);
    if (nowSeconds - m_checkTimes.lastAccountCheck <= kAccountCheckSeconds)
        return;
    XLOG_TRACE(loggers::server(), L"Check user accounts to see if they have a disabled timeout");
    m_checkTimes.lastAccountCheck = currentSeconds();

    m_runtimeData.cleanupHandlers();

    CQuillmarConfig configuration;
    m_configuration.getAllValues(configuration);
    const bool inactivityOn = serverrules::isTrueIgnoringCase(
        configuration.getString(L"policy.login.inactivity.disableAfterDays.enable"));
    const std::int32_t inactivityDays =
        inactivityOn ? configuration.getInt(L"policy.login.inactivity.disableAfterDays.value") : 0;
    const bool noticeOn = configuration.getBool(L"policy.passwords.expiring.emailNotify.enable");
    const std::int32_t noticeDays = configuration.getInt(L"policy.passwords.expiring.emailNotify.daysBefore");
    const bool lifetimeOn = configuration.getBool(L"policy.passwords.requireChangeDays.enable");
    const std::int32_t lifetimeDays = lifetimeOn ? configuration.getInt(L"policy.passwords.requireChangeDays.value") : 0;
    const std::wstring site = lifetimeOn ? serverrules::siteAddressFor(configuration.getString(L"general.dns.name"),
                                                                       configuration.getString(L"account.request.siteurl.url"))
                                         : std::wstring();
    const bool sendMail = noticeOn && m_emailService.isStarted() && lifetimeDays >= 1;

    if (!m_users || !m_groups)
        return;
    const std::vector<DisabledCheckResult> changed =
        m_users->checkForDisabledTimeout(nowSeconds, inactivityDays, lifetimeDays, noticeDays, m_groups.get());
    const std::wstring nativeSource = m_authenticationService.getNativeProviderId();

    for (const auto& [status, account] : changed) {
        const serverrules::AccountCheckAction action = serverrules::decideAccountCheckAction(
            static_cast<std::int32_t>(status), account.getPassword().lastChange, lifetimeDays, nowSeconds, sendMail,
            !account.email.empty());
        if (action.logoff)
            logoffUser(nativeSource, account.name);
        if (action.mail) {
            XLOG_SYSTEM(loggers::server(), L"Sending password expiration email to user '"
                                      << account.name << L"' because their password is expiring in less than "
                                      << noticeDays << L" days");
            // The mail service cannot build templated mail yet.
            XLOG_WARN(loggers::server(), L"Unable to queue the password expiration email ("
                                    << (action.daysLeft < 1 ? L"Your password has expired"
                                                            : L"Your password is expiring soon")
                                    << L", " << site << L") for user '" << account.name << L"'");
        }
        raiseAccountCheckEvent(action, account, nowSeconds);
    }

    for (const std::wstring& group : m_groups->checkForDisabledTimeout(nowSeconds))
        logoffGroupMembers(group);
    XLOG_TRACE(loggers::server(), L"Disabled timeout check complete");
}

void CServer::checkGeolocationBuffer(std::int64_t now)
{
    if (m_checkTimes.lastGeolocationIntake == 0)
        m_checkTimes.lastGeolocationIntake = now;
    if (now - m_checkTimes.lastGeolocationIntake <= kGeolocationIntakeTicks)
        return;
    GeoAgentResult result;
    while (Concurrency::try_receive(m_geoResults, result)) {
        const auto& [kind, success, address, location] = result;
        if (success) {
            m_geolocationService.addGeoLocation(address, location);
            if (kind == GeoAgentServerResult)
                m_geolocationService.setOwnLocation(location);
        }
        m_checkTimes.lastGeolocationIntake = now;
    }
    XLOG_TRACE(loggers::server(), L"Geolocation check complete");
}

// ---------------------------------------------------------------------------
// Cache-bust values

void CServer::updateCacheBustValues()
{
    cachebust::setAdminValue(convert::WideToUtf8(computeCacheBustValue(makeCacheBustInput(m_hostName, m_version))));
    recordCacheBustIdentity(m_hostName, m_version);
    cachebust::setClientCounter(m_configuration.getValue<std::uint32_t>(L"advanced.user.cacheBustUInt", 0));
    cachebust::updateClientCacheBustValue();
}
