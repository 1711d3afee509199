#include "shared/Common/HashEvp.h"

#include "tests/shared/Common/LogTestAppender.h"
#include "shared/Common/xlogger.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string hex(const unsigned char* bytes, std::size_t size)
{
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

} // namespace

TEST(HashEvp, KnownDigests)
{
    const struct {
        const EVP_MD* (*digest)();
        std::string data;
        const char* expected;
    } cases[] = {
        {EVP_sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {EVP_sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {EVP_sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {EVP_sha1, std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
    };
    for (const auto& c : cases) {
        std::array<unsigned char, 64> out{};
        ASSERT_TRUE(hashEVP(std::string_view(c.data), c.digest(), out.data(), out.size()));
        EXPECT_EQ(hex(out.data(), EVP_MD_get_size(c.digest())), c.expected) << c.data;
    }
}

TEST(HashEvp, WideTextIsHashedAsUtf8)
{
    std::array<unsigned char, 20> wide{};
    std::array<unsigned char, 20> narrow{};
    ASSERT_TRUE(hashEVP(std::wstring_view(L"p\u00e4ss\U0001F511"), EVP_sha1(), wide.data(), wide.size()));
    ASSERT_TRUE(hashEVP(std::string_view("p\xc3\xa4ss\xf0\x9f\x94\x91"), EVP_sha1(), narrow.data(), narrow.size()));
    EXPECT_EQ(wide, narrow);
}

TEST(HashEvp, SmallBufferIsRefusedAndLeftAlone)
{
    const auto appender = std::make_shared<logtest::CapturingAppender>();
    const log4cxx::LoggerPtr logger = log4cxx::XLogger::getLogger(L"server");
    logger->addAppender(appender);

    std::array<unsigned char, 19> out;
    out.fill(0xAB);
    EXPECT_FALSE(hashEVP(std::string_view("abc"), EVP_sha1(), out.data(), out.size()));
    logger->removeAppender(appender);

    for (const unsigned char byte : out)
        EXPECT_EQ(byte, 0xAB);
    const auto events = appender->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->getLevel()->toInt(), log4cxx::Level::ERROR_INT);
    LOG4CXX_ENCODE_CHAR(message, events[0]->getMessage());
    EXPECT_EQ(message,
              "hashDigestFile error: The passed in hash container was too small for the selected hashing algorithm");

    EXPECT_FALSE(hashEVP(std::string_view("abc"), nullptr, out.data(), out.size()));
}
