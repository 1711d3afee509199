#pragma once
// The source of the server's own user accounts. It has no settings of its
// own and no legacy keys.

#include "ServerAPI/AuthConfig.h"

class CQuillmarAuthConfig : public CAuthConfig, public IStandardUsers, public IAuthnPassword {
public:
    explicit CQuillmarAuthConfig(int enabled);

    // "Quillmar".
    std::wstring getSummary() const override;
    // Reads nothing; true.
    bool loadFromConfig(const CConfig& config) override;
};
