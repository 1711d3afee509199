#pragma once
// One-shot message digests with the crypto library's EVP digests (SHA-1,
// SHA-256...). The output is a caller buffer that must hold the whole
// digest; a smaller one is refused and left untouched.

#include <cstddef>
#include <string_view>

#include <openssl/types.h>

// The digest of the bytes into output; false (logged on "server") when the
// buffer is smaller than the digest or the digest cannot be computed. With
// more than one round, each round after the first hashes the previous
// round's digest; rounds of 0 or less fail and leave the output untouched.
bool hashEVP(std::string_view data, const EVP_MD* digest, unsigned char* output, std::size_t outputSize,
             int rounds = 1);
// The digest of the text's UTF-8 bytes.
bool hashEVP(std::wstring_view text, const EVP_MD* digest, unsigned char* output, std::size_t outputSize,
             int rounds = 1);
