// The program's entry. The one executable is the service that hosts the
// server ("Service" on its command line), the administration console (no
// role token), and a tool that installs, removes, starts and stops the
// service (a verb token). The entry prepares what every role needs (the
// data folder, logging, the socket layer and the crypto library), creates
// the application object, then performs the first verb and ends, or runs
// the application; it cleans up after either.

#include "QuillmarGUI/ApplicationFactory.h"
#include "QuillmarGUI/CommandLine.h"
#include "QuillmarGUI/ServerHost.h"
#include "QuillmarGUI/ServiceVerbs.h"

#include "platform/Com.h"
#include "platform/Network.h"
#include "platform/ServiceDispatcher.h"
#include "shared/Common/CoInitializer.h"
#include "shared/Common/Log.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/Utility.h"
#include "shared/Common/xlogger.h"
#include "shared/Security/SSLUtils.h"

#include <exception>
#include <memory>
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
        if (m_logging) {
            CLog::popContext();
            // Buffered log lines reach the file before the program ends.
            CLog::flushAll();
        }
    }
    void loggingConfigured() { m_logging = true; }
    void cryptoStarted() { m_crypto = true; }

private:
    bool m_logging = false;
    bool m_crypto = false;
};

// Performs the first verb of the command line, or runs the application.
// The exit code.
int runApplication(const std::vector<std::wstring>& tokens, const std::wstring& executablePath,
                   const std::wstring& applicationFolder, const std::wstring& dataFolder,
                   const sigset_t& originalSignalMask) {
    std::unique_ptr<CServiceApplication> app = application::createApplication(
        tokens, executablePath, applicationFolder, dataFolder, serverhost::serverFactory());
    for (const auto& token : tokens) {
        if (equalsIgnoreCase(token, commandline::kService)) {
            app->setServiceMode();
            continue;
        }
        const serviceverbs::Verb verb = serviceverbs::verbOf(token);
        if (verb != serviceverbs::Verb::None) {
            // The service manager and anything it starts get the usual
            // signal mask, not the one the service role blocks.
            platform::restoreSignalMask(originalSignalMask);
            return serviceverbs::performVerb(verb, *app);
        }
    }
    app->Run();
    return static_cast<int>(app->exitCode());
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::wstring> tokens = commandline::splitArguments(argc, argv);
    const bool serviceRole = commandline::hasToken(tokens, commandline::kService);

    // The stop signals go to the service dispatcher alone: block them before
    // any thread (logging's file watch among them) starts.
    sigset_t originalSignalMask;
    sigemptyset(&originalSignalMask);
    if (serviceRole)
        platform::blockStopSignals(&originalSignalMask);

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

    int exitCode = 0;
    try {
        exitCode = runApplication(tokens, executablePath, applicationFolder, dataFolder, originalSignalMask);
    } catch (const std::exception&) {
        exitCode = 0;
    }
    return exitCode;
}
