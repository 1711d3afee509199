#pragma once
// The rules every user and group name must meet when it is added or renamed,
// and the folder in which an account's SSH public keys are kept.
//
// A name must not hold control characters, must not hold any of
// \ / : * ? " < > |, must not start or end with a space or no-break space,
// and must not be "." or "..": names become folder names and path
// components ("%USER%"), where such characters would change what a path
// addresses. The empty name passes; callers refuse it themselves.

#include <optional>
#include <string>
#include <string_view>

// The message of the first rule the name breaks, or nothing. noun names the
// kind of account in the message ("username", "group name").
std::optional<std::wstring> validateAccountName(std::wstring_view name, std::wstring_view noun);

// The name as one safe folder name: dot-only names and the characters a
// file name cannot hold are percent-encoded (control characters too), and a
// final space becomes "%20".
std::wstring makeSafeAccountFolderName(const std::wstring& name);

// dataFolder/publickeys/<kind>/<safe name>, kind being "users" or "groups".
std::wstring getAccountPublicKeyDirectory(const std::wstring& dataFolder, std::wstring_view kind,
                                          const std::wstring& name);
