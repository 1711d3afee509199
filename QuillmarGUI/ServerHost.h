#pragma once
// The real server behind the service application: CServer.

#include "QuillmarGUI/HostedServer.h"

namespace serverhost {

// Makes a new CServer wrapped for the service application.
HostedServerFactory serverFactory();

} // namespace serverhost
