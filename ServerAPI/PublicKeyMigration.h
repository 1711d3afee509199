#pragma once
// One account whose SSH public key file was moved (or found already) in the
// account's own key folder.

#include <string>
#include <vector>

struct PublicKeyMigration {
    std::wstring accountName; // user or group name
    std::wstring keyFileName; // file-name part of the key path
    std::wstring newKeyPath;  // the key's path in the account's key folder

    bool operator==(const PublicKeyMigration&) const = default;
};

using PublicKeyMigrationList = std::vector<PublicKeyMigration>;
