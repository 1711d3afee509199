#include "shared/Net/AddrInfo.h"

#include <cerrno>

int lookupAddresses(const std::string& node, const std::string& service, const addrinfo& hints, AddrInfoPtr& list,
	int* savedErrno) {
	addrinfo* raw = nullptr;
	const int result = ::getaddrinfo(node.empty() ? nullptr : node.c_str(), service.empty() ? nullptr : service.c_str(),
		&hints, &raw);
	if (savedErrno != nullptr)
		*savedErrno = errno;
	list.reset(result == 0 ? raw : nullptr);
	return result;
}
