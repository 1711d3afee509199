#include "QuillmarGUI/ServiceVerbs.h"

#include "shared/Common/ServiceHelper.h"
#include "shared/Common/StringUtil.h"

#include <array>
#include <thread>
#include <utility>

namespace serviceverbs {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = -1;

constexpr std::array<std::pair<const wchar_t*, Verb>, 8> kVerbs = {{
    {L"RegServer", Verb::RegServer},
    {L"UnregServer", Verb::UnregServer},
    {L"Configure1", Verb::Configure1},
    {L"Configure", Verb::Configure},
    {L"UninstallServer", Verb::UninstallServer},
    {L"Start", Verb::Start},
    {L"Stop", Verb::Stop},
    {L"Restart", Verb::Restart},
}};

int code(bool success) { return success ? kSuccess : kFailure; }

} // namespace

Verb verbOf(const std::wstring& token) {
    for (const auto& [name, verb] : kVerbs)
        if (equalsIgnoreCase(token, name))
            return verb;
    return Verb::None;
}

int performVerb(Verb verb, CServiceApp& app, std::chrono::milliseconds restartWait) {
    const std::wstring& name = app.serviceHelper().serviceName();
    switch (verb) {
    case Verb::RegServer:
        return code(app.reinstallService());
    case Verb::UnregServer:
        return code(app.uninstallService());
    case Verb::Configure1:
        app.reinstallService();
        CServiceHelper::startService(name);
        return kSuccess;
    case Verb::Configure:
        return kSuccess;
    case Verb::UninstallServer:
        app.uninstallService();
        return kSuccess;
    case Verb::Start:
        return code(CServiceHelper::startService(name));
    case Verb::Stop:
        return code(CServiceHelper::stopService(name));
    case Verb::Restart:
        if (!CServiceHelper::stopService(name))
            return kFailure;
        std::this_thread::sleep_for(restartWait);
        return code(CServiceHelper::startService(name));
    case Verb::None:
        break;
    }
    return kSuccess;
}

} // namespace serviceverbs
