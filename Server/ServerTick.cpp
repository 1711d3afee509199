// The server's 2-second tick: the idle check, the two transfer-rate meters
// and the slower steps, each on its own last-run time. Every step compares
// with "more than": a difference equal to the period does not run it.

#include "Server/Server.h"

#include "Server/ServerSettingsRules.h"

namespace {

constexpr std::int64_t kMeterCheckTicks = serverrules::kTicksPerSecond;         // 1 s
constexpr std::int64_t kPassiveResolutionTicks = 540 * serverrules::kTicksPerSecond;
constexpr std::int64_t kListenerReloadTicks = 90 * serverrules::kTicksPerSecond;
// A meter is restarted when its byte count was unchanged at more than this
// many checks.
constexpr std::uint32_t kIdleChecksBeforeReset = 2;

// One meter's step: an unchanged count adds to the idle count (a change
// does not clear it); past the limit the meter restarts at zero.
void checkMeter(CTransferRateMeter& meter, std::atomic<double>& rate, std::uint64_t& seen, std::uint32_t& idle)
{
    const std::uint64_t done = meter.getBytesDone();
    if (done != seen) {
        seen = done;
        return;
    }
    if (++idle > kIdleChecksBeforeReset) {
        meter.start(0, 0);
        meter.update(0);
        rate.store(0.0);
        idle = 0;
    }
}

} // namespace

void CServer::checkRateMeters()
{
    Concurrency::critical_section::scoped_lock guard(m_metersLock);
    checkMeter(m_downloadMeter, m_downloadRate, m_tick.downloadSeen, m_tick.downloadIdle);
    checkMeter(m_uploadMeter, m_uploadRate, m_tick.uploadSeen, m_tick.uploadIdle);
}

void CServer::timerTick()
{
    const std::int64_t now = tickNow();
    if (!m_started.load())
        return;
    if (!m_tick.primed) {
        // The slower steps count their periods from the first started tick.
        m_tick.primed = true;
        m_tick.lastMeterCheck = now;
        m_tick.lastPassiveResolution = now;
        m_tick.lastListenerReload = now;
    }

    if (m_useTimeout.load())
        m_connectionManager.checkForIdle(static_cast<std::uint32_t>(m_idleTimeoutMs.load()));

    if (now - m_tick.lastMeterCheck > kMeterCheckTicks) {
        m_tick.lastMeterCheck = tickNow();
        checkRateMeters();
    }

    checkForNewWAN(now);
    checkForTimeOutReset(now);

    if (now - m_tick.lastPassiveResolution > kPassiveResolutionTicks) {
        m_tick.lastPassiveResolution = tickNow();
        resolvePASVFromDNS();
    }
    if (now - m_tick.lastListenerReload > kListenerReloadTicks) {
        m_tick.lastListenerReload = tickNow();
        loadInterfaces(m_listenersFile);
    }

    checkForDisabledTimeout(now / serverrules::kTicksPerSecond);
    checkGeolocationBuffer(now);
}
