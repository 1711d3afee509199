#pragma once
// One administrator audit record, as the statistics database keeps it.
// Stand-in of the record until the statistics store exists.

#include <cstdint>
#include <string>

class CAuditLog {
public:
    // Category bits.
    static constexpr std::uint32_t kConfiguration = 0x01;
    static constexpr std::uint32_t kUsers = 0x02;
    static constexpr std::uint32_t kIp = 0x04;
    static constexpr std::uint32_t kReporting = 0x08;
    static constexpr std::uint32_t kControl = 0x10;
    static constexpr std::uint32_t kEvents = 0x20;
    static constexpr std::uint32_t kSync = 0x40;
    static constexpr std::uint32_t kAdminLogin = 0x80;

    std::int64_t id = 0;
    std::wstring administrator;
    std::uint32_t category = 0;
    std::wstring message;
    std::int64_t time = 0; // seconds since 1970
};
