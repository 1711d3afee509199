#include "shared/Common/DbConfig.h"

void CDbConfig::assign(const CDriverDescription& driver, const std::wstring& server, int32_t port,
                       const std::wstring& databaseName, const std::wstring& databasePath,
                       const std::wstring& username, const std::wstring& password, bool integratedSecurity,
                       bool encryptedConnection, int32_t version) {
    this->driver = driver;
    this->server = server;
    this->port = port;
    this->databaseName = databaseName;
    this->databasePath = databasePath;
    this->username = username;
    this->password = password;
    this->integratedSecurity = integratedSecurity;
    this->encryptedConnection = encryptedConnection;
    this->version = version;
}
