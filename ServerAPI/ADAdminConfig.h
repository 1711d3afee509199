#pragma once
// An Active Directory domain against which administrators log in.

#include "ServerAPI/ADConnectionConfig.h"

class CADAdminConfig : public CADConnectionConfig, public IAdminUsers, public IAuthnPassword {
public:
    CADAdminConfig() : CADConnectionConfig(L"Admin Active Directory Config") {}
};
