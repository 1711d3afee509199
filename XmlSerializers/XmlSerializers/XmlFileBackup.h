#pragma once
// Copies a configuration or data file that exists but cannot be read to a
// numbered backup beside it ("<path>.<n>.backup", n from 1), before its
// reader goes on with defaults. The first free number is taken, so earlier
// backups are never overwritten; after the last number no copy is made.
// Logs what it does on the logger "server".
//
// Immutable after construction: any thread may call backup. Two threads
// backing up the same file at once may pick the same name; the copy refuses
// an existing target, so only one of them succeeds.

#include <cstdint>
#include <string>
#include <utility>

class CXmlFileBackup {
public:
    static constexpr std::uint32_t kMaxAttempts = 100;

    // description names the kind of file in the log lines ("settings",
    // "users", "UI settings"...).
    explicit CXmlFileBackup(std::wstring description);

    // (true, backup path) when the copy was made; otherwise false with the
    // last name tried.
    std::pair<bool, std::wstring> backup(const std::wstring& path) const;

private:
    std::wstring m_description;
    std::uint32_t m_maxAttempts = kMaxAttempts;
};
