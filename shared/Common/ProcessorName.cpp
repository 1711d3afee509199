#include "shared/Common/ProcessorName.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/StringUtil.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

constexpr unsigned kExtendedBase = 0x80000000u;
constexpr unsigned kFirstBrandLeaf = 0x80000002u;
constexpr unsigned kLastBrandLeaf = 0x80000004u;
constexpr std::size_t kBrandBytesPerLeaf = 16;
constexpr std::size_t kBrandBufferSize = 64; // three leaves and a terminator

} // namespace

std::wstring getProcessorName() {
    char brand[kBrandBufferSize] = {};
#if defined(__x86_64__) || defined(__i386__)
    unsigned registers[4] = {};
    __cpuid(kExtendedBase, registers[0], registers[1], registers[2], registers[3]);
    const unsigned highest = registers[0];
    for (unsigned leaf = kFirstBrandLeaf; leaf <= kLastBrandLeaf && leaf <= highest; ++leaf) {
        __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]); // EAX, EBX, ECX, EDX
        std::memcpy(brand + (leaf - kFirstBrandLeaf) * kBrandBytesPerLeaf, registers, kBrandBytesPerLeaf);
    }
#endif
    brand[kBrandBufferSize - 1] = '\0';
    return trimCopy(convert::MbToWide(brand, CP_UTF8), kWhitespaceChars);
}
