#pragma once
// Results of the SSH key and shared-secret operations: an error text that is
// present exactly when the operation failed, and the owned object, which is
// empty (or absent) on failure. The caller logs the text.

#include "shared/Security/openssl_unique_ptr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <openssl/ec.h>
#include <openssl/evp.h>

using SshKeyResult = std::pair<std::optional<std::wstring>, std::unique_ptr<EVP_PKEY, OpenSSL_deleter>>;
using SshPointResult = std::pair<std::optional<std::wstring>, std::unique_ptr<EC_POINT, OpenSSL_deleter>>;
using SshSecretResult = std::pair<std::optional<std::wstring>, std::optional<std::vector<std::uint8_t>>>;
