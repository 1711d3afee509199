#include "shared/Common/Config.h"

#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Common/xlogger.h"

#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A configuration with one default, to exercise the base class.
class SampleConfig : public CConfig {
public:
    void initDefaults() override { setString(L"sample.default", L"on"); }
};

// The messages logged on "SSL"; every one of them must be an error.
std::vector<std::wstring> sslErrorMessages(const logtest::LogCapture& log) {
    std::vector<std::wstring> texts;
    for (const logtest::LoggedLine& line : log.lines()) {
        EXPECT_EQ(line.level, log4cxx::Level::ERROR_INT);
        texts.push_back(line.text);
    }
    return texts;
}

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding only at the end) of whole
// AES blocks.
bool isBase64OfCipherBlocks(const std::wstring& text) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    const size_t padding = text.size() - std::min(text.find(L'='), text.size());
    if (padding > 2)
        return false;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const wchar_t c = text[i];
        const bool alphabet = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                              c == L'+' || c == L'/';
        if (!alphabet)
            return false;
    }
    if (text.find_first_not_of(L'=', text.size() - padding) != std::wstring::npos)
        return false;
    const auto bytes = base64Decode(std::string(text.begin(), text.end()));
    return bytes && !bytes->empty() && bytes->size() % 16 == 0;
}

std::vector<std::wstring> keysInOrder(const CConfig& config) {
    std::vector<std::wstring> keys;
    for (const auto& [key, value] : config.getValues())
        keys.push_back(key);
    return keys;
}

TEST(Config, IntegerSettersWriteDecimalTextThatReadsBack) {
    struct Case {
        int64_t value;
        std::wstring text;
    };
    const Case int32Cases[] = {
        {std::numeric_limits<int32_t>::min(), L"-2147483648"},
        {-1, L"-1"},
        {0, L"0"},
        {42, L"42"},
        {std::numeric_limits<int32_t>::max(), L"2147483647"},
    };
    SampleConfig config;
    for (const auto& c : int32Cases) {
        config.setInt(L"k.int", static_cast<int32_t>(c.value));
        EXPECT_EQ(config.getString(L"k.int"), c.text);
        EXPECT_EQ(config.getInt(L"k.int"), c.value);
        config.setLong(L"k.long", static_cast<long>(c.value));
        EXPECT_EQ(config.getString(L"k.long"), c.text);
        EXPECT_EQ(config.getLong(L"k.long"), c.value);
    }

    config.setUInt(L"k.uint", std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(config.getString(L"k.uint"), L"4294967295");
    EXPECT_EQ(config.getUInt(L"k.uint"), std::numeric_limits<uint32_t>::max());

    const Case int64Cases[] = {
        {std::numeric_limits<int64_t>::min(), L"-9223372036854775808"},
        {1700000000, L"1700000000"},
        {std::numeric_limits<int64_t>::max(), L"9223372036854775807"},
    };
    for (const auto& c : int64Cases) {
        config.setInt64(L"k.int64", c.value);
        EXPECT_EQ(config.getString(L"k.int64"), c.text);
        EXPECT_EQ(int64ToString(c.value), c.text);
        EXPECT_EQ(config.getInt64(L"k.int64"), c.value);
    }
}

TEST(Config, DoublesUseSixSignificantDigitsInTheClassicLocale) {
    struct Case {
        double value;
        std::wstring text;
        double readBack;
    };
    const Case cases[] = {
        {0.1, L"0.1", 0.1},
        {1234567.0, L"1.23457e+06", 1234570.0},
        {123456.0, L"123456", 123456.0},
        {0.00001, L"1e-05", 0.00001},
        {0.0001, L"0.0001", 0.0001},
        {-2.5, L"-2.5", -2.5},
        {0.0, L"0", 0.0},
    };
    SampleConfig config;
    for (const auto& c : cases) {
        config.setDouble(L"k.double", c.value);
        EXPECT_EQ(config.getString(L"k.double"), c.text);
        EXPECT_EQ(doubleToString(c.value), c.text);
        EXPECT_DOUBLE_EQ(config.getDouble(L"k.double"), c.readBack) << c.text;
    }
}

TEST(Config, NumericGettersReadTheLeadingNumberOnly) {
    struct Case {
        std::wstring text;
        int32_t asInt;
        int64_t asInt64;
        double asDouble;
    };
    const Case cases[] = {
        {L" 42", 42, 42, 42.0},
        {L"\t-7", -7, -7, -7.0},
        {L"12abc", 12, 12, 12.0},
        {L"abc", 0, 0, 0.0},
        {L"", 0, 0, 0.0},
        {L"1.5", 1, 1, 1.5},
        {L"-1", -1, -1, -1.0},
        {L"007", 7, 7, 7.0},
        {L"+5", 5, 5, 5.0},
        {L"2.5e3x", 2, 2, 2500.0},
        {L"1234567890", 1234567890, 1234567890, 1234567890.0},
        {L"9999999999", std::numeric_limits<int32_t>::max(), 9999999999LL, 9999999999.0},
    };
    SampleConfig config;
    for (const auto& c : cases) {
        config.setString(L"k", c.text);
        EXPECT_EQ(config.getInt(L"k"), c.asInt) << c.text;
        EXPECT_EQ(config.getInt64(L"k"), c.asInt64) << c.text;
        EXPECT_DOUBLE_EQ(config.getDouble(L"k"), c.asDouble) << c.text;
    }
    // An absent key reads as zero through every numeric getter.
    EXPECT_EQ(config.getInt(L"absent"), 0);
    EXPECT_EQ(config.getUInt(L"absent"), 0u);
    EXPECT_EQ(config.getLong(L"absent"), 0);
    EXPECT_EQ(config.getInt64(L"absent"), 0);
    EXPECT_EQ(config.getDouble(L"absent"), 0.0);
    EXPECT_FALSE(config.hasValue(L"absent"));  // getters never insert
}

TEST(Config, BoolIsTrueOnlyForTheWordTrueInAnyCaseOrOne) {
    struct Case {
        std::wstring text;
        bool expected;
    };
    const Case cases[] = {
        {L"true", true}, {L"TRUE", true}, {L"True", true}, {L"tRuE", true},
        {L"1", true},    {L"false", false}, {L"False", false}, {L"0", false},
        {L"yes", false}, {L" true", false}, {L"true ", false}, {L"tru", false},
        {L"01", false},  {L"", false},
    };
    SampleConfig config;
    for (const auto& c : cases) {
        config.setString(L"k", c.text);
        EXPECT_EQ(config.getBool(L"k"), c.expected) << c.text;
    }
    EXPECT_FALSE(config.getBool(L"absent"));

    config.setBool(L"on", true);
    config.setBool(L"off", false);
    EXPECT_EQ(config.getString(L"on"), L"true");
    EXPECT_EQ(config.getString(L"off"), L"false");
    EXPECT_TRUE(config.getBool(L"on"));
    EXPECT_FALSE(config.getBool(L"off"));
}

TEST(Config, PresenceAndEmptinessDiffer) {
    SampleConfig config;
    config.setString(L"empty", L"");
    EXPECT_TRUE(config.hasValue(L"empty"));
    EXPECT_TRUE(config.isEmpty(L"empty"));
    EXPECT_FALSE(config.hasValue(L"absent"));
    EXPECT_TRUE(config.isEmpty(L"absent"));
    config.setString(L"full", L"x");
    EXPECT_TRUE(config.hasValue(L"full"));
    EXPECT_FALSE(config.isEmpty(L"full"));
    EXPECT_EQ(config.getString(L"absent"), L"");
}

TEST(Config, SettersReplaceAndRemoveErases) {
    SampleConfig config;
    config.setString(L"a", L"1");
    config.setInt(L"a", 2);
    EXPECT_EQ(config.getValues().size(), 1u);
    EXPECT_EQ(config.getString(L"a"), L"2");

    EXPECT_EQ(config.removeValue(L"a"), 1u);
    EXPECT_EQ(config.removeValue(L"a"), 0u);
    EXPECT_FALSE(config.hasValue(L"a"));

    config.setString(L"x", L"1");
    config.setString(L"y", L"2");
    config.clear();
    EXPECT_TRUE(config.getValues().empty());
}

TEST(Config, KeysAreCaseSensitiveAndOrderedByUtf16CodeUnits) {
    SampleConfig config;
    // Inserted out of order; U+1F600 is the pair D83D DE00 in UTF-16, so it
    // sorts below U+E000 although its code point is larger.
    const std::vector<std::wstring> inserted = {
        L"\uFFFF", L"b", L"\U0001F600", L"a.b", L"\uE000", L"aB", L"a", L"ab", L"a-b", L"B", L"\u00e9",
    };
    for (size_t i = 0; i < inserted.size(); ++i)
        config.setInt(inserted[i], static_cast<int32_t>(i));

    const std::vector<std::wstring> expected = {
        L"B", L"a", L"a-b", L"a.b", L"aB", L"ab", L"b", L"\u00e9", L"\U0001F600", L"\uE000", L"\uFFFF",
    };
    EXPECT_EQ(keysInOrder(config), expected);
    EXPECT_EQ(config.getInt(L"aB"), 5);
    EXPECT_EQ(config.getInt(L"ab"), 7);
    EXPECT_FALSE(config.hasValue(L"A"));
    EXPECT_EQ(config.removeValue(L"AB"), 0u);
}

TEST(Config, CharactersOutsideUnicodeStayDistinctKeys) {
    // Texts converted from damaged input may hold lone surrogates or values
    // above U+10FFFF; each must remain a key of its own.
    const std::vector<std::wstring> keys = {
        std::wstring(1, static_cast<wchar_t>(0xD800)),
        std::wstring(1, static_cast<wchar_t>(0xDC00)),
        L"\U00010000",
        std::wstring(1, static_cast<wchar_t>(0x110000)),
        std::wstring(1, static_cast<wchar_t>(0x110001)),
        std::wstring(1, static_cast<wchar_t>(-1)),
        L"\uFFFD",
    };
    SampleConfig config;
    for (size_t i = 0; i < keys.size(); ++i)
        config.setInt(keys[i], static_cast<int32_t>(i));
    ASSERT_EQ(config.getValues().size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(config.getInt(keys[i]), static_cast<int32_t>(i)) << i;
}

TEST(Config, KeyOrderMatchesUtf16Comparison) {
    // The comparator agrees with comparing the UTF-16 forms, including
    // texts that differ after a supplementary character and prefixes.
    const std::vector<std::wstring> keys = {
        L"", L"a", L"a\U0001F600", L"a\U0001F601", L"a\uFFFD", L"a\uD7FF", L"\U00010000x", L"\U00010000",
        L"\U0010FFFF", L"\uE000\U0001F600", L"\uE000", L"zz", L"z",
    };
    const Utf16KeyLess less;
    for (const auto& left : keys) {
        for (const auto& right : keys) {
            const std::u16string l16 = convert::WideToUtf16(left);
            const std::u16string r16 = convert::WideToUtf16(right);
            EXPECT_EQ(less(left, right), l16 < r16) << convert::WideToUtf8(left) << " / " << convert::WideToUtf8(right);
        }
    }
}

TEST(Config, CopiesAreDeepAndKeepTheSubclass) {
    SampleConfig original;
    original.initDefaults();
    original.setString(L"shared.key", L"before");

    SampleConfig copy(original);
    EXPECT_EQ(copy.getValues(), original.getValues());

    original.setString(L"shared.key", L"after");
    original.setString(L"only.original", L"x");
    EXPECT_EQ(copy.getString(L"shared.key"), L"before");
    EXPECT_FALSE(copy.hasValue(L"only.original"));

    copy.clear();
    EXPECT_EQ(original.getString(L"sample.default"), L"on");

    // Through the base class the copy's defaults are still the subclass's.
    CConfig& asBase = copy;
    asBase.initDefaults();
    EXPECT_EQ(copy.getString(L"sample.default"), L"on");

    SampleConfig assigned;
    assigned = original;
    EXPECT_EQ(assigned.getValues(), original.getValues());
}

TEST(Config, TimesAreStoredInAsctimeForm) {
    struct Case {
        int64_t seconds;
        std::wstring text;
    };
    const Case cases[] = {
        {0, L"Thu Jan 01 00:00:00 1970\n"},
        {951782400, L"Tue Feb 29 00:00:00 2000\n"},
        {1700000000, L"Tue Nov 14 22:13:20 2023\n"},
        {32535215999LL, L"Wed Dec 31 23:59:59 3000\n"},
    };
    SampleConfig config;
    for (const auto& c : cases) {
        config.setTime(L"t", c.seconds);
        EXPECT_EQ(config.getString(L"t"), c.text);
        EXPECT_EQ(config.getString(L"t").size(), 25u);
    }
}

TEST(Config, TimesOutsideTheRangeAreStoredEmptyAndReported) {
    for (int64_t seconds : {int64_t{-1}, int64_t{32535216000LL}}) {
        SampleConfig config;
        config.setString(L"t", L"old");
        testing::internal::CaptureStdout();
        config.setTime(L"t", seconds);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(config.hasValue(L"t"));
        EXPECT_EQ(config.getString(L"t"), L"") << seconds;
        EXPECT_NE(printed.find("Invalid Argument to _gmtime64_s."), std::string::npos);
        EXPECT_NE(printed.find("Invalid Argument to asctime_s."), std::string::npos);
    }
}

TEST(Config, ProtectedValuesAreStoredAsBase64CipherTextAndReadBackPlain) {
    const std::wstring plainTexts[] = {
        L"s3cret",
        L"exactly16bytes!!",
        L"p\u00e4ssw\u00f6rd \u2013 \u79d8\u5bc6 \U0001F511",
        std::wstring(300, L'x'),
    };
    logtest::LogCapture log(L"SSL");
    SampleConfig config;
    for (const auto& plain : plainTexts) {
        config.setEncryptedString(L"secure.valueEnc", plain);
        const std::wstring stored = config.getString(L"secure.valueEnc");
        EXPECT_NE(stored, plain);
        EXPECT_TRUE(isBase64OfCipherBlocks(stored)) << stored;
        EXPECT_EQ(stored.find(plain), std::wstring::npos);
        EXPECT_EQ(config.getEncryptedString(L"secure.valueEnc"), plain);
    }
    // The same text protected twice gives the same stored text, so a copy of
    // the settings written by another process reads back alike.
    SampleConfig other;
    other.setEncryptedString(L"k", L"s3cret");
    config.setEncryptedString(L"k", L"s3cret");
    EXPECT_EQ(other.getString(L"k"), config.getString(L"k"));
    EXPECT_TRUE(sslErrorMessages(log).empty());
}

TEST(Config, EmptyProtectedValueStaysEmptyWithoutDecrypting) {
    logtest::LogCapture log(L"SSL");
    SampleConfig config;
    config.setEncryptedString(L"k", L"");
    EXPECT_TRUE(config.hasValue(L"k"));
    EXPECT_EQ(config.getString(L"k"), L"");
    EXPECT_EQ(config.getEncryptedString(L"k"), L"");
    EXPECT_EQ(config.getEncryptedString(L"absent"), L"");
    EXPECT_FALSE(config.hasValue(L"absent"));
    EXPECT_TRUE(sslErrorMessages(log).empty());
}

TEST(Config, CorruptedProtectedValueReadsEmpty) {
    SampleConfig config;
    config.setEncryptedString(L"k", L"a secret of some length");
    const std::wstring good = config.getString(L"k");

    // A short plain text whose Base64 decodes to a partial block fails in
    // the cipher step and is logged.
    {
        logtest::LogCapture log(L"SSL");
        config.setString(L"k", L"abcd");
        EXPECT_EQ(config.getEncryptedString(L"k"), L"");
        const auto messages = sslErrorMessages(log);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind(L"Unable to decrypt setting: ", 0), 0u) << messages[0];
    }

    // Damaged cipher text, text that is not Base64 and a truncated value all
    // read as empty, never as the original or as garbage.
    std::wstring flipped = good;
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == L'A' ? L'B' : L'A';
    const std::wstring damaged[] = {
        L"not base64 at all!",
        good.substr(0, good.size() - 4),
        flipped,
    };
    for (const auto& text : damaged) {
        config.setString(L"k", text);
        EXPECT_NE(config.getEncryptedString(L"k"), L"a secret of some length") << text;
        EXPECT_EQ(config.getEncryptedString(L"k"), L"") << text;
    }
}

} // namespace
