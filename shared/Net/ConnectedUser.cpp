#include "shared/Net/ConnectedUser.h"

#include "shared/Net/ListenerTypes.h"

std::int32_t connectionTypeForApi(std::uint32_t listenerType)
{
	switch (listenerType) {
	case LISTENER_FTPS: return 1;
	case LISTENER_SFTP: return 2;
	case LISTENER_HTTP: return 3;
	case LISTENER_HTTPS: return 4;
	case LISTENER_HTTP_ADMIN: return 6;
	case LISTENER_HTTPS_ADMIN: return 7;
	case LISTENER_TFTP: return 5;
	default: return 0;
	}
}
