#pragma once
// Progress of a transfer or a stream of transfers: bytes done against a
// total, the average rate since the start, the rate over the last interval
// of at least one second, and the elapsed and remaining times, also as
// "hh:mm:ss" texts. A plain value without locking: a meter shared between
// threads is serialised by its owner.

#include <cstddef>
#include <cstdint>

// Where a meter reads the time: a millisecond tick that never goes back and
// the calendar time in seconds since 1970. Meters use the system's clocks
// unless they are given another (tests drive the time by hand).
class TransferRateClock {
public:
    virtual ~TransferRateClock() = default;
    virtual std::uint64_t tickMilliseconds() const = 0;
    virtual std::int64_t calendarSeconds() const = 0;

    // The steady clock and the system calendar; lives for the process.
    static const TransferRateClock& system();
};

class CTransferRateMeter {
public:
    // Capacity of the time text buffer, terminator included.
    static constexpr std::size_t kTextCapacity = 256;

    // Started now with nothing done and a total of 0.
    CTransferRateMeter();
    // Started now with bytesDone already done of totalBytes.
    CTransferRateMeter(std::uint64_t bytesDone, std::uint64_t totalBytes);
    // The same on another clock, which must outlive the meter.
    explicit CTransferRateMeter(const TransferRateClock& clock, std::uint64_t bytesDone = 0,
                                std::uint64_t totalBytes = 0);

    // Restarts: now is the start, bytesDone counts as done before it, the
    // rate and the text are cleared.
    void start(std::uint64_t bytesDone, std::uint64_t totalBytes);

    // Sets the bytes done and moves the rate point when a calendar second
    // has passed since the last one. Returns the whole seconds since the
    // previous rate point (0 or less when less than a second has passed).
    double update(std::uint64_t bytesDone);

    // Adds to the bytes done and moves the rate point as update does.
    void addBytes(std::uint64_t count);

    std::uint64_t getBytesDone() const;
    // totalBytes - bytesDone (unsigned: wraps when more than the total is done).
    std::uint64_t getBytesRemaining() const;
    // 0 and 100 when the total is 0.
    std::uint64_t getPercentDone() const;
    std::uint64_t getPercentRemaining() const;

    // Bytes per second between the last two rate points.
    double getLastRate() const;

    // Bytes done since the start per `unitMilliseconds`; 0 until one unit
    // has passed.
    double getAverageRate(std::uint64_t unitMilliseconds) const;
    double getBytesPerSecond() const;
    double getBytesPerMinute() const;
    double getBytesPerHour() const;

    // The remaining bytes at the average rate per second; 0 while there is
    // no rate yet.
    std::uint64_t getSecondsRemaining() const;
    std::uint64_t getMinutesRemaining() const;
    std::uint64_t getHoursRemaining() const;
    std::uint64_t getDaysRemaining() const;

    // Whole units since the start; the queries of seconds note the tick.
    std::uint64_t getElapsedSeconds();
    std::uint64_t getElapsedMinutes();
    std::uint64_t getElapsedHours();
    std::uint64_t getElapsedDays();
    std::uint64_t getElapsedMilliseconds() const;

    // True when more than 999 ms have passed since the start (notes the tick).
    bool hasSecondPassed();
    // True when the tick has moved since the start.
    bool hasTimePassed() const;

    // Adjustments of the total; both return true.
    bool addToTotal(std::uint64_t count);
    bool setTotal(std::uint64_t count);

    // Adjustments of the total and of the bytes counted before the start:
    // false, changing nothing, when the start would reach the total or a
    // count would go below 0.
    bool reduceTotal(std::uint64_t count);
    bool advanceStart(std::uint64_t count);
    bool reduceStart(std::uint64_t count);

    // "hh:mm:ss" (hours not limited to two digits) in the meter's own
    // buffer, valid until the next text of this meter or its end.
    const wchar_t* getTimeRemainingText();
    const wchar_t* getElapsedTimeText();

private:
    void moveRatePoint(std::int64_t now);
    const wchar_t* formatTime(std::uint64_t hours, std::uint64_t seconds);

    const TransferRateClock* clock;
    std::uint64_t startTick = 0;
    std::uint64_t lastTick = 0;
    std::int64_t startTime = 0;
    std::uint64_t startBytes = 0;
    std::uint64_t totalBytes = 0;
    wchar_t text[kTextCapacity] = {};
    std::int64_t rateTime = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t rateBytes = 0;
    double lastRate = 0.0;
};
