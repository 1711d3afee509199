#pragma once
// What the server tells about itself to the console and the administration
// API: the program version, the host name and two state flags. A minimal
// record: the administration API adds its own fields when it is built.

#include <cstdint>
#include <string>

struct CServerInformation {
    std::uint32_t versionMajor = 0;
    std::uint32_t versionMinor = 0;
    std::uint32_t versionPatch = 0;
    std::uint32_t versionBuild = 0;
    std::wstring hostName;
    bool started = false;
    bool runningAsService = false;
};
