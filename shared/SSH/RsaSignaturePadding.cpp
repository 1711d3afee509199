#include "shared/SSH/RsaSignaturePadding.h"

#include <atomic>

namespace {
std::atomic<bool> g_checkSignaturePaddingOnRSA{false};
}

void setCheckSignaturePaddingOnRSA(bool enable)
{
    g_checkSignaturePaddingOnRSA.exchange(enable);
}

bool getCheckSignaturePaddingOnRSA()
{
    return g_checkSignaturePaddingOnRSA.load();
}
