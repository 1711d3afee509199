#pragma once
// Owner of a getaddrinfo result list, and the lookup that fills it.

#include <netdb.h>

#include <memory>
#include <string>

struct AddrInfoFree
{
	void operator()(addrinfo* list) const noexcept { ::freeaddrinfo(list); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// getaddrinfo of node (none when empty) and service with the given hints;
// returns its result code (0 on success) and fills `list`. errno after the
// call is kept in *savedErrno for an EAI_SYSTEM result.
int lookupAddresses(const std::string& node, const std::string& service, const addrinfo& hints, AddrInfoPtr& list,
	int* savedErrno);
