#pragma once
// Settings of the statistics and report database: which ODBC driver to use
// and how to reach the database. The configuration fills the record from its
// "report.db." keys and writes it back.

#include <cstdint>
#include <string>
#include <vector>

// One ODBC driver as the driver manager lists it.
struct CDriverDescription {
    // The driver's name; it is also the database type the settings carry.
    std::wstring name;
    // "keyword=value" attributes; empty when the record comes from the
    // configuration.
    std::vector<std::wstring> attributes;
};

class CDbConfig {
public:
    static constexpr int32_t kDefaultLocalDbVersion = 11;

    // Every text empty, no driver attributes, port 0, both flags false,
    // version 11.
    CDbConfig() = default;

    // Sets every field but sslCaFile, which keeps its value.
    void assign(const CDriverDescription& driver, const std::wstring& server, int32_t port,
                const std::wstring& databaseName, const std::wstring& databasePath, const std::wstring& username,
                const std::wstring& password, bool integratedSecurity, bool encryptedConnection, int32_t version);

    CDriverDescription driver;
    std::wstring server;
    // 0 means the dialect's default port.
    int32_t port = 0;
    std::wstring databaseName;
    std::wstring databasePath;
    std::wstring username;
    std::wstring password;
    std::wstring sslCaFile;
    bool integratedSecurity = false;
    int32_t version = kDefaultLocalDbVersion;
    bool encryptedConnection = false;
};
