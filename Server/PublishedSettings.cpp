#include "Server/PublishedSettings.h"

#include <atomic>

namespace published {

namespace {

std::atomic<bool> g_xContentTypeOptions{false};
std::atomic<bool> g_xFrameOptions{false};
std::atomic<bool> g_xssProtection{false};
std::atomic<bool> g_contentSecurityPolicy{false};
std::atomic<bool> g_referrerPolicy{false};
std::atomic<bool> g_nameServer{true};
std::atomic<bool> g_headerFlagsInitialized{false};
std::atomic<std::int32_t> g_minimumDhParamBits{2048};
std::atomic<bool> g_verifyClientCommonName{false};

} // namespace

void setHttpHeaderFlags(const HttpHeaderFlags& flags)
{
    g_xContentTypeOptions.store(flags.xContentTypeOptions);
    g_xFrameOptions.store(flags.xFrameOptions);
    g_xssProtection.store(flags.xssProtection);
    g_contentSecurityPolicy.store(flags.contentSecurityPolicy);
    g_referrerPolicy.store(flags.referrerPolicy);
    g_nameServer.store(flags.nameServer);
    g_headerFlagsInitialized.store(true);
}

HttpHeaderFlags getHttpHeaderFlags()
{
    HttpHeaderFlags flags;
    flags.xContentTypeOptions = g_xContentTypeOptions.load();
    flags.xFrameOptions = g_xFrameOptions.load();
    flags.xssProtection = g_xssProtection.load();
    flags.contentSecurityPolicy = g_contentSecurityPolicy.load();
    flags.referrerPolicy = g_referrerPolicy.load();
    flags.nameServer = g_nameServer.load();
    return flags;
}

bool areHttpHeaderFlagsInitialized() { return g_headerFlagsInitialized.load(); }

void setMinimumDhParamBits(std::int32_t bits) { g_minimumDhParamBits.store(bits); }
std::int32_t getMinimumDhParamBits() { return g_minimumDhParamBits.load(); }

void setVerifyClientCommonName(bool verify) { g_verifyClientCommonName.store(verify); }
bool getVerifyClientCommonName() { return g_verifyClientCommonName.load(); }

} // namespace published
