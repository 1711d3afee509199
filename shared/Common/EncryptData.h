#pragma once
// Protection of the secrets the program stores (key passwords, bind
// passwords, database passwords, second-factor keys...). A protected value is
// the standard Base64 text of the AES-128 cipher text of the value's UTF-8
// bytes. Every reader and writer of protected values goes through this class,
// so the server, the console and backup servers share one key and one format.
//
// The protection key and IV are one project-wide pair: a built-in default,
// overridden for a whole deployment by the environment variable
// QUILLMAR_PROTECTION_KEY (see EncryptData.cpp). Every process that shares
// protected values must see the same setting.
//
// The crypto library must be started before any operation here runs.
// Instances are not shared between threads: each caller makes its own.

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CEncryptData {
public:
    // Built-in (or deployment-configured) key material. Only for ciphers
    // whose key length and IV length are both non-zero.
    explicit CEncryptData(const EVP_CIPHER* cipher);

    // Explicit key material, taken as it is.
    CEncryptData(const EVP_CIPHER* cipher, std::vector<unsigned char> key,
                 std::vector<unsigned char> iv);

    // Key derived from a password (PBKDF2-HMAC-SHA1, 3000 iterations, over
    // the password's UTF-8 bytes with the salt); the IV is the first
    // (IV length - 1) bytes of ivText followed by a zero byte.
    CEncryptData(const EVP_CIPHER* cipher, const std::wstring& password,
                 const std::string& ivText, const std::string& salt);

    ~CEncryptData();

    CEncryptData(const CEncryptData&) = delete;
    CEncryptData& operator=(const CEncryptData&) = delete;

    // One whole encryption (encrypt true) or decryption of the input bytes
    // into out. False, with the failure logged on "SSL", when any step fails;
    // out then holds only the bytes that are certain (none, or the update
    // output when the final step fails).
    bool cipher(const unsigned char* input, size_t length, std::vector<unsigned char>& out,
                bool encrypt) const;

    // Encrypt: UTF-8 of the text, ciphered, as Base64 text.
    // Decrypt: Base64 decoded, deciphered, read as UTF-8.
    // No value when the input is not Base64, the cipher step fails or the
    // deciphered bytes are not UTF-8 text.
    std::optional<std::wstring> cipherString(const std::wstring& text, bool encrypt) const;

    // mode 1 encrypts, 0 decrypts; empty text when cipherString has no value.
    std::wstring processString(const std::wstring& text, int mode) const;

    // The IV text of the deployment's key material, for the password-derived
    // form (the second-factor keys of accounts use it with an empty salt).
    static std::string protectionIvText();

private:
    struct CipherCtxFree {
        void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
    };

    void logFailure(bool encrypt, const std::wstring& reason) const;

    const EVP_CIPHER* m_cipher;                           // not owned
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> m_ctx; // null when unusable
    std::vector<unsigned char> m_key;
    std::vector<unsigned char> m_iv;
};
