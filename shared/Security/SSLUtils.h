#pragma once
// Process-wide state of the crypto library: start-up and shut-down, seeding
// of the random generator, the FIPS provider configuration (built in memory,
// never read from disk), switching FIPS mode, the one entry point for random
// bytes, and texts for library error codes and TLS I/O results.
//
// Start-up and shut-down run on the main thread before and after the worker
// threads exist. FIPS switching runs only on the server start and TLS
// reconfiguration paths, never two at a time. The flags may be read from any
// thread; RAND_bytes and the error texts may be called from any thread.

#include <openssl/ssl.h>

#include <string>
#include <string_view>

class CSSLUtils {
public:
    CSSLUtils() = delete;

    // Starts the library without reading any configuration file, seeds the
    // random generator (first call only) and looks for the FIPS provider
    // module in "ossl-modules" under the executable's folder. Returns whether
    // the library is started.
    static bool initializeCrypto(const std::wstring& executableFolder);
    static void cleanupCrypto();
    static bool isCryptoInitialized();

    static bool initPrng();
    static bool isPrngSeeded();

    // Fills the buffer with cryptographically random bytes. Ends the process
    // (after logging why) when the library is not started or its generator
    // fails: no caller ever continues with an unfilled buffer.
    static void RAND_bytes(unsigned char* buffer, int count);

    // Applies the FIPS provider configuration; with installed set it also
    // carries the install status and MAC. Activates no provider.
    static bool loadOSSLConf(bool installed);
    // The configuration text loadOSSLConf applies: the fixed first block and
    // the "fips_sect" block.
    static std::string_view osslConfFirstBlock();
    static std::string osslConfFipsBlock(bool installed);
    // Parses and applies the two blocks under the application name
    // "quillmar"; loadOSSLConf is this with the blocks above.
    static bool applyOSSLConf(std::string_view firstBlock, std::string_view fipsBlock);

    // The integrity value of the shipped FIPS provider module, as written in
    // the configuration (32 upper-case hex pairs separated by colons).
    static std::string fipsModuleMac();
    // The provider search path recorded when the FIPS module was found;
    // empty otherwise.
    static std::string fipsModuleSearchPath();

    static bool loadFIPSprovider();
    static bool enableFIPS_140_2_Mode(bool enable);
    static bool isFIPSModeEnabled();

    static std::wstring getOpenSSLVersion();
    static unsigned logLoadedEngines();

    // Handshake trace for SSL_CTX_set_info_callback; DEBUG on "ssl" only.
    static void apps_ssl_info_callback(const SSL* ssl, int where, int ret);

    // Reason text of a library error code; "Unknown" when it has none.
    static std::wstring getErrorString(unsigned long code);
    // Text of an SSL_get_error value; for protocol and I/O errors the next
    // queued library error is appended.
    static std::wstring getSSLErrorString(int error);
};
