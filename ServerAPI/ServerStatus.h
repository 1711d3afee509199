#pragma once
// What the console polls about a running server: since when it runs, the
// sessions connected now, the current upload and download rates, whether it
// is started, the six statistics counters (connections since start,
// connected now, downloads, uploads, failed downloads, failed uploads), the
// sessions of the listener asked about, and whether the summary changed.

#include <array>
#include <cstdint>

struct CServerStatus {
	static constexpr std::size_t kCounterCount = 6;

	std::int64_t startedOn = 0;         // seconds since 1970
	std::uint64_t totalConnections = 0; // sessions connected now
	double upBandwidth = 0.0;           // bytes per second
	double downBandwidth = 0.0;         // bytes per second
	bool isStarted = false;
	std::array<std::uint64_t, kCounterCount> stats{};
	std::uint32_t activeListenerConnections = 0;
	bool isSummaryChanged = false;
};
