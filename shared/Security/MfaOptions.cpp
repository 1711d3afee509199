#include "shared/Security/MfaOptions.h"

#include <tuple>

namespace {

bool anythingRequired(bool requiredHttp, std::uint8_t policySsh, bool requiredFtp) {
    return requiredHttp || requiredFtp || policySsh == kMfaPolicyRequired;
}

} // namespace

bool MfaOptions::operator<(const MfaOptions& other) const {
    const auto rank = [](const MfaOptions& o) {
        return std::make_tuple(static_cast<unsigned>(o.allowed), static_cast<unsigned>(o.requiredHttp),
                               static_cast<unsigned>(o.policySsh), static_cast<unsigned>(o.requiredFtp));
    };
    return rank(*this) < rank(other);
}

MfaOptions makeMfaOptions(bool allowed, bool requiredHttp, std::uint8_t policySsh, bool requiredFtp) {
    MfaOptions options;
    options.allowed = allowed || anythingRequired(requiredHttp, policySsh, requiredFtp);
    options.requiredHttp = requiredHttp;
    options.requiredFtp = requiredFtp;
    options.policySsh = policySsh;
    return options;
}

MfaOptions mergeMfaOptions(const MfaOptions& a, const MfaOptions& b) {
    std::uint8_t policySsh = kMfaPolicyNever;
    if (a.policySsh == kMfaPolicyRequired || b.policySsh == kMfaPolicyRequired)
        policySsh = kMfaPolicyRequired;
    else if (a.policySsh != kMfaPolicyNever && b.policySsh != kMfaPolicyNever)
        policySsh = kMfaPolicyIfEnabled;
    return makeMfaOptions(a.allowed || b.allowed, a.requiredHttp || b.requiredHttp, policySsh,
                          a.requiredFtp || b.requiredFtp);
}

std::uint8_t parseMfaPolicy(const std::wstring& text) {
    if (text == L"never")
        return kMfaPolicyNever;
    if (text == L"required")
        return kMfaPolicyRequired;
    return kMfaPolicyIfEnabled;
}
