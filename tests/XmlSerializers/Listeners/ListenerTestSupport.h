#pragma once
// What the listener tests compare of a list of listeners.

#include "shared/Net/Interface.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Each listener's address and port, in list order.
inline std::vector<std::pair<std::wstring, std::uint32_t>> addressesAndPorts(const std::vector<CInterface>& listeners)
{
	std::vector<std::pair<std::wstring, std::uint32_t>> result;
	for (const CInterface& listener : listeners)
		result.emplace_back(listener.ipAddress, listener.options.port);
	return result;
}
