// The process-wide TLS contexts are replaced in one step: a reader on
// another thread always finds a context while new ones are built and
// swapped in.

#include "shared/Common/CharConvert.h"
#include "shared/Net/GlobalSslContexts.h"
#include "shared/Security/SSLUtils.h"
#include "shared/Security/SslSettings.h"
#include "tests/shared/Net/TlsPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class TlsContextSwapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
        tlspeer::makeCertificate(m_dir.path(), "server", "localhost", "127.0.0.1");
        m_settings = CSslSettings(convert::Utf8ToWide((m_dir.path() / "server.crt").string()),
                                  convert::Utf8ToWide((m_dir.path() / "server.key").string()), L"", L"", L"", 5,
                                  CSslSettings::EnableSSL | CSslSettings::AllowTLS1_2 | CSslSettings::AllowTLS1_3);
        std::wstring error;
        m_keys = CSSLUtils::loadKeys(m_settings.getCertificateFile(), m_settings.getPrivateKeyFile(), L"", error);
        ASSERT_TRUE(m_keys) << convert::WideToUtf8(error);
    }
    void TearDown() override { clearGlobalSslContexts(); }

    tlspeer::TempDir m_dir;
    CSslSettings m_settings;
    std::unique_ptr<CSSLKeyPair> m_keys;
};

TEST_F(TlsContextSwapTest, ReplacementInstallsNewContextsAndNoReaderSeesNone)
{
    const SslContextsReady first = replaceGlobalSslContexts(m_settings, m_keys.get(), m_settings);
    ASSERT_TRUE(first.server);
    ASSERT_TRUE(first.client);
    const std::shared_ptr<SSL_CTX> before = getServerSslContext();
    ASSERT_TRUE(before);

    std::atomic<bool> stop{false};
    std::atomic<int> emptyServer{0};
    std::atomic<int> emptyClient{0};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (!getServerSslContext())
                ++emptyServer;
            if (!getSharedClientSslContext())
                ++emptyClient;
            if (!isServerSslContextReady())
                ++emptyServer;
            ++reads;
        }
    });
    for (int round = 0; round < 20; ++round) {
        const SslContextsReady ready = replaceGlobalSslContexts(m_settings, m_keys.get(), m_settings);
        EXPECT_TRUE(ready.server);
        EXPECT_TRUE(ready.client);
    }
    stop.store(true);
    reader.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(emptyServer.load(), 0);
    EXPECT_EQ(emptyClient.load(), 0);
    // A connection that took the old context keeps it; new ones get the new.
    EXPECT_NE(getServerSslContext().get(), before.get());
}

TEST_F(TlsContextSwapTest, WithoutKeysOnlyTheClientContextIsInstalled)
{
    ASSERT_TRUE(replaceGlobalSslContexts(m_settings, m_keys.get(), m_settings).server);
    const SslContextsReady ready = replaceGlobalSslContexts(m_settings, nullptr, m_settings);
    EXPECT_FALSE(ready.server);
    EXPECT_TRUE(ready.client);
    EXPECT_FALSE(isServerSslContextReady());
    EXPECT_FALSE(getServerSslContext());
    EXPECT_TRUE(isClientSslContextReady());
    EXPECT_TRUE(getSharedClientSslContext());
}

} // namespace
