#pragma once

// The server TLS context of a test suite: a self-signed certificate for
// localhost and 127.0.0.1 made with the openssl command in a folder of its
// own, loaded as the process's server context (TLS 1.2 and 1.3).

#include "shared/Common/CharConvert.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/shared/Net/TlsPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ServerTlsIdentity {
public:
    // Call from SetUpTestSuite.
    static void install()
    {
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        s_dir = std::make_unique<tlspeer::TempDir>();
        tlspeer::makeCertificate(s_dir->path(), "server", "localhost", "127.0.0.1");
        const CSslSettings settings(convert::Utf8ToWide((s_dir->path() / "server.crt").string()),
                                    convert::Utf8ToWide((s_dir->path() / "server.key").string()), L"", L"", L"",
                                    5, CSslSettings::EnableSSL | CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3);
        std::wstring error;
        s_keys = CSSLUtils::loadKeys(settings.getCertificateFile(), settings.getPrivateKeyFile(), L"", error);
        ASSERT_TRUE(s_keys);
        ASSERT_TRUE(initServerSslContext(settings, s_keys.get()));
    }

    // Call from TearDownTestSuite.
    static void remove()
    {
        clearGlobalSslContexts();
        s_keys.reset();
        s_dir.reset();
    }

    // The folder of the certificate, for the suite's own scratch files.
    static const std::filesystem::path& folder() { return s_dir->path(); }

private:
    static inline std::unique_ptr<tlspeer::TempDir> s_dir;
    static inline std::unique_ptr<CSSLKeyPair> s_keys;
};
