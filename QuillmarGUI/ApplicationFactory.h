#pragma once
// Chooses the program's application object from its command-line tokens:
// the service ("Service" anywhere) or the console.

#include "QuillmarGUI/HostedServer.h"
#include "QuillmarGUI/ServiceApplication.h"
#include "shared/Common/ServiceHelper.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace application {

// The service's name; also the event-log source.
using ::kServiceName;

inline constexpr std::wstring_view kPortableApp = L"PortableApp";
inline constexpr std::wstring_view kAllowMultipleInstances = L"AllowMultipleInstances";

// The portable data folder: "../../Data" from the current directory.
std::wstring portableDataFolder();

// The application object, already named for the service (not interactive).
// The service object gets the server factory; the console object gets the
// portable data folder when "PortableApp" is given, else the data folder.
std::unique_ptr<CServiceApplication> createApplication(const std::vector<std::wstring>& tokens,
                                                       const std::wstring& executablePath,
                                                       const std::wstring& applicationFolder,
                                                       const std::wstring& dataFolder,
                                                       HostedServerFactory serverFactory);

} // namespace application
