#pragma once
// Moving an account's SSH public key file into the account's own key folder
// (dataFolder/publickeys/users|groups/<name>), as the user and group stores
// do when the server starts.

#include <string>

// Creates the folder when missing and copies the key file into it under
// fileName, replacing an older copy there (never the key itself under
// another spelling of its path). keyPath becomes the new path only when the
// key now lies there; the source file stays. Returns the new path, whether or
// not a copy was needed or worked. Real paths compare exactly.
std::wstring copyKeyFileIntoFolder(std::wstring& keyPath, const std::wstring& folder, const std::wstring& fileName);
