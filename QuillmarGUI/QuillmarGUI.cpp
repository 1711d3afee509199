// The program's entry. The one executable is the service that hosts the
// server ("Service" on its command line) and the administration console
// (no role token). The entry prepares what every role needs: the data
// folder, logging, the socket layer and the crypto library; then it hands
// over to the role and cleans up after it.

#include "QuillmarGUI/CommandLine.h"

#include "platform/Com.h"
#include "platform/Network.h"
#include "shared/Common/CoInitializer.h"
#include "shared/Common/Log.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"

#include <string>

namespace {

constexpr const wchar_t* kCompanyFolder = L"Quillmar LLC";
constexpr const wchar_t* kProductFolder = L"Quillmar FTP Server";

// Undoes the process-wide start-up in reverse order when the entry returns.
class StartupGuard {
public:
    StartupGuard() = default;
    StartupGuard(const StartupGuard&) = delete;
    StartupGuard& operator=(const StartupGuard&) = delete;
    ~StartupGuard() {
        if (m_crypto)
            CSSLUtils::cleanupCrypto();
        if (m_logging)
            CLog::popContext();
    }
    void loggingConfigured() { m_logging = true; }
    void cryptoStarted() { m_crypto = true; }

private:
    bool m_logging = false;
    bool m_crypto = false;
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::wstring> tokens = commandline::splitArguments(argc, argv);
    const bool serviceRole = commandline::hasToken(tokens, commandline::kService);

    CCoInitializer com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    // The data folder below the common application-data folder is created
    // here; it stays empty when that folder cannot be had.
    std::wstring executablePath, applicationFolder, dataFolder;
    CUtility::getProgramPaths(kCompanyFolder, kProductFolder, executablePath, applicationFolder, dataFolder);

    StartupGuard startup;
    CLog::configure(applicationFolder, dataFolder,
                    serviceRole ? CLog::kServiceConfigFile : CLog::kConsoleConfigFile);
    startup.loggingConfigured();
    log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");

    if (!platform::startNetworking()) {
        XLOG_FATAL(logger, L"Unable to initialize Winsock");
        return 0;
    }
    if (!CSSLUtils::initializeCrypto(applicationFolder)) {
        XLOG_FATAL(logger, L"Unable to initialize crypto library");
        return 0;
    }
    startup.cryptoStarted();

    // The service and console application objects take over here once they
    // exist; until then the program ends after its start-up.
    XLOG_DEBUG(logger, (serviceRole ? L"Service" : L"Console") << L" start-up complete; data folder '"
                                                                 << dataFolder << L"'");
    return 0;
}
