#pragma once
// The common refusal of disabled accounts: the effective disabled setting
// (the user's own, or the group's when the user inherits it).

#include "shared/Authentication/ILoginResult.h"

#include <string>
#include <utility>

class CEffectiveUserAccount;

// ("User '<name>' is disabled", AuthLoginAccountDisabled) when the account is
// disabled; (empty, AuthLoginOk) otherwise.
std::pair<std::wstring, AuthLoginResultCode> checkUserDisabled(const CEffectiveUserAccount& account);
