#include "QuillmarGUI/ApplicationFactory.h"

#include "QuillmarGUI/CommandLine.h"
#include "QuillmarGUI/QuillmarApp.h"
#include "QuillmarGUI/QuillmarAppServer.h"
#include "shared/Common/CharConvert.h"

#include <filesystem>
#include <system_error>

namespace application {

std::wstring portableDataFolder() {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return {};
    return convert::Utf8ToWide((current / ".." / ".." / "Data").lexically_normal().string());
}

std::unique_ptr<CServiceApplication> createApplication(const std::vector<std::wstring>& tokens,
                                                       const std::wstring& executablePath,
                                                       const std::wstring& applicationFolder,
                                                       const std::wstring& dataFolder,
                                                       HostedServerFactory serverFactory) {
    const bool service = commandline::hasToken(tokens, commandline::kService);
    std::unique_ptr<CServiceApplication> app;
    if (service) {
        app = std::make_unique<CQuillmarAppServer>(executablePath, applicationFolder, dataFolder,
                                                   std::move(serverFactory));
    } else {
        const std::wstring portable =
            commandline::hasToken(tokens, kPortableApp) ? portableDataFolder() : std::wstring();
        auto console = std::make_unique<CQuillmarApp>(executablePath, applicationFolder,
                                                      portable.empty() ? dataFolder : portable);
        console->setAllowMultipleInstances(commandline::hasToken(tokens, kAllowMultipleInstances));
        app = std::move(console);
    }
    app->setServiceParameters(kServiceName, false);
    return app;
}

} // namespace application
