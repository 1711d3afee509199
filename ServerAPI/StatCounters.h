#pragma once
// The server's six statistics counters, indexed 0 to 5: connections since
// start, connections now, downloads, uploads, failed downloads, failed
// uploads. Each counter is one atomic value; no operation covers two
// counters at once, so a copy gives each counter's value at the moment that
// counter was copied (never a torn value), not one snapshot of all six.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class CStatCounters {
public:
	static constexpr std::size_t kCount = 6;
	// The counter lowered and raised only through its own pair.
	static constexpr std::size_t kCurrentConnections = 1;
	// The counters as plain values (the server's status record holds them
	// in this form and order).
	using Values = std::array<std::uint64_t, kCount>;

	CStatCounters();
	CStatCounters(const CStatCounters& other);
	CStatCounters& operator=(const CStatCounters& other);

	// Adds 1 for the indexes 0 and 2 to 5; any other index, 1 included,
	// changes nothing.
	void increment(std::size_t index);
	void incrementCurrent();
	// Stays at 0 rather than wrapping round.
	void decrementCurrent();

	// One atomic read, write or subtraction of one counter; an index
	// outside 0 to 5 reads 0 and changes nothing.
	std::uint64_t load(std::size_t index) const;
	void store(std::size_t index, std::uint64_t value);
	void decrement(std::size_t index);

	// Each copy moves the counters in index order, one atomic read of the
	// source and one atomic write of the target each, without a lock.
	void copyFrom(const CStatCounters& other);
	void copyFrom(const Values& values);
	void copyTo(Values& values) const;

	static constexpr std::size_t size() { return kCount; }

private:
	std::array<std::atomic<std::uint64_t>, kCount> m_counters;
};
