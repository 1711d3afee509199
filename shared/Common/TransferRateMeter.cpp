#include "shared/Common/TransferRateMeter.h"

#include "shared/Common/TimeValue.h"

#include <chrono>
#include <cwchar>
#include <ctime>

namespace {

constexpr std::uint64_t kMillisecondsPerSecond = 1000;
constexpr std::uint64_t kMillisecondsPerMinute = 60 * kMillisecondsPerSecond;
constexpr std::uint64_t kMillisecondsPerHour = 60 * kMillisecondsPerMinute;
constexpr std::uint64_t kSecondsPerHour = 3600;
constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kHoursPerDay = 24;

class SystemTransferRateClock final : public TransferRateClock {
public:
    std::uint64_t tickMilliseconds() const override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    std::int64_t calendarSeconds() const override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

} // namespace

const TransferRateClock& TransferRateClock::system() {
    static const SystemTransferRateClock clock;
    return clock;
}

CTransferRateMeter::CTransferRateMeter() : CTransferRateMeter(TransferRateClock::system()) {}

CTransferRateMeter::CTransferRateMeter(std::uint64_t bytesDone_, std::uint64_t totalBytes_)
    : CTransferRateMeter(TransferRateClock::system(), bytesDone_, totalBytes_) {}

CTransferRateMeter::CTransferRateMeter(const TransferRateClock& clock_, std::uint64_t bytesDone_,
                                       std::uint64_t totalBytes_)
    : clock(&clock_), startBytes(bytesDone_), totalBytes(totalBytes_), bytesDone(bytesDone_) {
    startTick = clock->tickMilliseconds();
    startTime = clock->calendarSeconds();
    rateTime = startTime;
    rateBytes = bytesDone;
}

void CTransferRateMeter::start(std::uint64_t bytesDone_, std::uint64_t totalBytes_) {
    startTick = clock->tickMilliseconds();
    startTime = clock->calendarSeconds();
    startBytes = bytesDone_;
    bytesDone = bytesDone_;
    rateBytes = bytesDone_;
    totalBytes = totalBytes_;
    lastRate = 0.0;
    rateTime = startTime;
    text[0] = L'\0';
}

double CTransferRateMeter::update(std::uint64_t bytesDone_) {
    bytesDone = bytesDone_;
    const std::int64_t previous = rateTime;
    const std::int64_t now = clock->calendarSeconds();
    moveRatePoint(now);
    return static_cast<double>(now - previous);
}

void CTransferRateMeter::addBytes(std::uint64_t count) {
    bytesDone += count;
    moveRatePoint(clock->calendarSeconds());
}

// The rate covers at least one whole calendar second; bytes of a shorter
// interval are counted in the next one.
void CTransferRateMeter::moveRatePoint(std::int64_t now) {
    const std::int64_t seconds = now - rateTime;
    if (seconds < 1)
        return;
    lastRate = static_cast<double>(bytesDone - rateBytes) / static_cast<double>(seconds);
    rateTime = now;
    rateBytes = bytesDone;
}

std::uint64_t CTransferRateMeter::getBytesDone() const { return bytesDone; }

std::uint64_t CTransferRateMeter::getBytesRemaining() const { return totalBytes - bytesDone; }

std::uint64_t CTransferRateMeter::getPercentDone() const {
    if (totalBytes == 0)
        return 0;
    return bytesDone * 100 / totalBytes;
}

std::uint64_t CTransferRateMeter::getPercentRemaining() const {
    if (totalBytes == 0)
        return 100;
    return 100 - bytesDone * 100 / totalBytes;
}

double CTransferRateMeter::getLastRate() const { return lastRate; }

double CTransferRateMeter::getAverageRate(std::uint64_t unitMilliseconds) const {
    const std::uint64_t elapsed = clock->tickMilliseconds() - startTick;
    if (unitMilliseconds == 0 || elapsed < unitMilliseconds)
        return 0.0;
    const double units = static_cast<double>(elapsed) / static_cast<double>(unitMilliseconds);
    return static_cast<double>(bytesDone - startBytes) / units;
}

double CTransferRateMeter::getBytesPerSecond() const { return getAverageRate(kMillisecondsPerSecond); }

double CTransferRateMeter::getBytesPerMinute() const { return getAverageRate(kMillisecondsPerMinute); }

double CTransferRateMeter::getBytesPerHour() const { return getAverageRate(kMillisecondsPerHour); }

std::uint64_t CTransferRateMeter::getSecondsRemaining() const {
    const double rate = getBytesPerSecond();
    if (rate <= 0.0)
        return 0;
    return static_cast<std::uint64_t>(static_cast<double>(totalBytes - bytesDone) / rate);
}

std::uint64_t CTransferRateMeter::getMinutesRemaining() const { return getSecondsRemaining() / kSecondsPerMinute; }

std::uint64_t CTransferRateMeter::getHoursRemaining() const { return getSecondsRemaining() / kSecondsPerHour; }

std::uint64_t CTransferRateMeter::getDaysRemaining() const { return getSecondsRemaining() / kSecondsPerDay; }

std::uint64_t CTransferRateMeter::getElapsedSeconds() {
    lastTick = clock->tickMilliseconds();
    if (lastTick == startTick)
        return 0;
    return (lastTick - startTick) / kMillisecondsPerSecond;
}

std::uint64_t CTransferRateMeter::getElapsedMinutes() { return getElapsedSeconds() / kSecondsPerMinute; }

std::uint64_t CTransferRateMeter::getElapsedHours() { return getElapsedSeconds() / kSecondsPerHour; }

std::uint64_t CTransferRateMeter::getElapsedDays() { return getElapsedHours() / kHoursPerDay; }

std::uint64_t CTransferRateMeter::getElapsedMilliseconds() const { return clock->tickMilliseconds() - startTick; }

bool CTransferRateMeter::hasSecondPassed() {
    lastTick = clock->tickMilliseconds();
    return lastTick - startTick > kMillisecondsPerSecond - 1;
}

bool CTransferRateMeter::hasTimePassed() const { return clock->tickMilliseconds() != startTick; }

bool CTransferRateMeter::addToTotal(std::uint64_t count) {
    totalBytes += count;
    return true;
}

bool CTransferRateMeter::setTotal(std::uint64_t count) {
    totalBytes = count;
    return true;
}

bool CTransferRateMeter::reduceTotal(std::uint64_t count) {
    // A total below 0 would wrap to a huge one.
    if (count > totalBytes || startBytes >= totalBytes - count)
        return false;
    totalBytes -= count;
    return true;
}

bool CTransferRateMeter::advanceStart(std::uint64_t count) {
    // Compared without forming count + startBytes, which could wrap.
    if (startBytes >= totalBytes || count >= totalBytes - startBytes)
        return false;
    startBytes += count;
    return true;
}

bool CTransferRateMeter::reduceStart(std::uint64_t count) {
    // A start below 0 would wrap to a huge one.
    if (count > startBytes)
        return false;
    startBytes -= count;
    return true;
}

const wchar_t* CTransferRateMeter::getTimeRemainingText() {
    const std::uint64_t seconds = getSecondsRemaining();
    return formatTime(seconds / kSecondsPerHour, seconds);
}

const wchar_t* CTransferRateMeter::getElapsedTimeText() {
    const std::uint64_t seconds = getElapsedSeconds();
    return formatTime(seconds / kSecondsPerHour, seconds);
}

// hours, then minutes and seconds of the second count, into the buffer
// (cut to its capacity).
const wchar_t* CTransferRateMeter::formatTime(std::uint64_t hours, std::uint64_t seconds) {
    std::swprintf(text, kTextCapacity, L"%02llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>((seconds / kSecondsPerMinute) % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}
