#pragma once
// The last log lines of the server, for the console's and the web
// administration's log views: a ring of fixed capacity whose storage is
// allocated once. When it is full the oldest line is overwritten.

#include "shared/Common/LogMessage.h"

#include "platform/Concurrency.h"

#include <cstddef>
#include <vector>

class CLogRing {
public:
    static constexpr std::size_t kCapacity = 1000;

    explicit CLogRing(std::size_t capacity = kCapacity);

    CLogRing(const CLogRing&) = delete;
    CLogRing& operator=(const CLogRing&) = delete;

    void add(const CLogMessage& message);
    // The lines from the oldest to the newest; the ring is emptied when asked.
    void read(std::vector<CLogMessage>& messages, bool clear);
    std::size_t size() const;

private:
    mutable Concurrency::critical_section m_lock; // guards every member below
    std::vector<CLogMessage> m_slots;             // sized once, never grows
    std::size_t m_oldest = 0;                     // slot of the oldest line
    std::size_t m_count = 0;
};
