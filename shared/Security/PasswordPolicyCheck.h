#pragma once
// The password policy check that also compares a candidate with an
// account's password history (which needs the stored password values).

#include "shared/Common/PasswordPolicy.h"
#include "shared/Security/Password.h"

#include <string>
#include <vector>

// True when the candidate meets the policy's complexity and equals none of
// the first noReuseLastCount entries of the history (most recent first).
bool isPasswordAllowed(const CPasswordPolicy& policy, const std::wstring& candidate,
                       const std::vector<CPassword>& history);
