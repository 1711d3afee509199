#pragma once
// The server's outgoing mail settings. A minimal record until mail delivery
// exists: the server keeps one and hands it to the e-mail service.

#include <cstdint>
#include <string>

struct CSmtpConfig {
    std::wstring host;
    std::int32_t port = 25;
    std::wstring fromAddress;
    std::wstring userName;
    bool useTls = false;
};
