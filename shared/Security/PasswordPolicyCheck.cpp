#include "shared/Security/PasswordPolicyCheck.h"

#include "shared/Common/CharConvert.h"

#include <algorithm>

bool isPasswordAllowed(const CPasswordPolicy& policy, const std::wstring& candidate,
                       const std::vector<CPassword>& history)
{
    const bool complex = policy.meetsComplexity(candidate);
    const std::string utf8 = convert::WideToUtf8(candidate);
    const std::size_t checked = std::min<std::size_t>(history.size(), policy.noReuseLastCount);
    for (std::size_t i = 0; i < checked; ++i)
        if (history[i].isEqual(std::string_view(utf8)))
            return false;
    return complex;
}
