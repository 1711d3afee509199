#include "shared/Common/NumberFormat.h"
#include "shared/Common/ProcessorName.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The locale the number functions read (LC_ALL) for the life of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* value) {
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old;
        ::setenv("LC_ALL", value, 1);
    }
    ~ScopedLocale() {
        if (m_old)
            ::setenv("LC_ALL", m_old->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::optional<std::string> m_old;
};

constexpr wchar_t kEuro = L'\u20ac';

// ---------------------------------------------------------------------------
// Grouped numbers and byte sizes

TEST(NumberFormatTest, ThousandsSeparatorsIgnoreTheLocale) {
    struct Case {
        std::uint64_t value;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {0, "", "0 "},
        {1, "", "1 "},
        {999, "", "999 "},
        {1000, "", "1,000 "},
        {100000, "files", "100,000 files"},
        {1234567, "bytes", "1,234,567 bytes"},
        {UINT64_MAX, "KB", "18,446,744,073,709,551,615 KB"},
    };
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        ScopedLocale env(locale);
        for (const auto& c : cases)
            EXPECT_EQ(formatWithThousandsSeparators(c.value, c.unit), c.text) << c.value << " " << locale;
    }
}

TEST(NumberFormatTest, ByteSizesInEnglish) {
    ScopedLocale env("en_US.UTF-8");
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10239, "10.0 KB"},  // 9.999 KB rounds up to a fourth digit: one decimal fewer
        {23506, "23.0 KB"},  // 22.955
        {102400, "100 KB"},
        {1023999, "0.98 MB"}, // 999.999 KB would round to 1000 KB
        {1048576, "1.00 MB"},
        {2400016, "2.29 MB"},
        {2400000000, "2.24 GB"},
        {1ULL << 40, "1.00 TB"},
        {1ULL << 50, "1.00 PB"},
        {1ULL << 60, "1.00 EB"},
        {UINT64_MAX, "16.0 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(NumberFormatTest, ByteSizesUseTheLocaleDecimalSeparator) {
    ScopedLocale env("de_DE.UTF-8");
    EXPECT_EQ(formatByteSize(1536), "1,50 KB");
    EXPECT_EQ(formatByteSize(10239), "10,0 KB");
    EXPECT_EQ(formatByteSize(500), "500 bytes");
}

TEST(NumberFormatTest, ByteSizeFlagsRoundOrCut) {
    ScopedLocale env("en_US.UTF-8");
    EXPECT_EQ(platform::strFormatByteSizeEx(2400016, SFBS_FLAGS_TRUNCATE_UNDISPLAYED_DECIMAL_DIGITS), L"2.28 MB");
    EXPECT_EQ(platform::strFormatByteSizeEx(10239, SFBS_FLAGS_TRUNCATE_UNDISPLAYED_DECIMAL_DIGITS), L"9.99 KB");
    EXPECT_EQ(platform::strFormatByteSizeEx(10239, SFBS_FLAGS_ROUND_TO_NEAREST_DISPLAYED_DIGIT), L"10.0 KB");
    EXPECT_FALSE(platform::strFormatByteSizeEx(1536, 0));
    EXPECT_EQ(platform::getLastError(), ERROR_INVALID_FLAGS);
    EXPECT_FALSE(platform::strFormatByteSizeEx(
        1536, SFBS_FLAGS_ROUND_TO_NEAREST_DISPLAYED_DIGIT | SFBS_FLAGS_TRUNCATE_UNDISPLAYED_DECIMAL_DIGITS));
}

// ---------------------------------------------------------------------------
// The locale's number record

TEST(NumberFormatTest, RecordFilledFromTheSystemLocale) {
    struct Case {
        const char* locale;
        UINT grouping;
        const wchar_t* decimal;
        const wchar_t* thousand;
        const wchar_t* real; // formatReal(1234567.891)
    };
    const Case cases[] = {
        {"en_US.UTF-8", 3, L".", L",", L"1,234,567.89"},
        {"de_DE.UTF-8", 3, L",", L".", L"1.234.567,89"},
        {"hi_IN", 32, L".", L",", L"12,34,567.89"},
        {"C", 3, L".", L",", L"1,234,567.89"},
    };
    for (const auto& c : cases) {
        ScopedLocale env(c.locale);
        CNumberFormat format;
        ASSERT_TRUE(format.initFromSystemLocale()) << c.locale;
        EXPECT_EQ(format.NumDigits, 2u);
        EXPECT_EQ(format.LeadingZero, 1u);
        EXPECT_EQ(format.NegativeOrder, 1u);
        EXPECT_EQ(format.Grouping, c.grouping) << c.locale;
        EXPECT_STREQ(format.lpDecimalSep, c.decimal);
        EXPECT_STREQ(format.lpThousandSep, c.thousand);
        std::wstring text;
        EXPECT_EQ(format.formatReal(1234567.891, text), static_cast<int>(std::wcslen(c.real)) + 1);
        EXPECT_EQ(text, c.real) << c.locale;
    }
}

TEST(NumberFormatTest, RealNumbersInEnglish) {
    ScopedLocale env("en_US.UTF-8");
    CNumberFormat format;
    ASSERT_TRUE(format.initFromSystemLocale());
    struct Case {
        double value;
        const wchar_t* text; // nullptr: fails
    };
    const Case cases[] = {
        {1234.5, L"1,234.50"},
        {0.5, L"0.50"},
        {-1234.5, L"-1,234.50"},
        {-0.001, L"0.00"},
        {999.999, L"1,000.00"},
        {999999999999.99, L"999,999,999,999.99"}, // 15 characters as "%.2f"
        {1e15, nullptr},
        {-999999999999.99, nullptr}, // 16 characters with the sign
        {std::nan(""), nullptr},
        {INFINITY, nullptr},
    };
    for (const auto& c : cases) {
        std::wstring text = L"unchanged";
        const int count = format.formatReal(c.value, text);
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.value;
            EXPECT_EQ(count, static_cast<int>(text.size()) + 1);
        } else {
            EXPECT_LE(count, 0) << c.value;
            EXPECT_EQ(text, L"unchanged") << c.value;
        }
    }
}

TEST(NumberFormatTest, CallerMayChangeTheDigits) {
    ScopedLocale env("en_US.UTF-8");
    CNumberFormat format;
    ASSERT_TRUE(format.initFromSystemLocale());
    format.NumDigits = 0;
    std::wstring text;
    EXPECT_EQ(format.formatUInt64(1234567, text, LOCALE_SYSTEM_DEFAULT), 10);
    EXPECT_EQ(text, L"1,234,567");
    EXPECT_EQ(format.formatUInt64A(UINT64_MAX, LOCALE_USER_DEFAULT), "18,446,744,073,709,551,615");
    format.NumDigits = 3;
    EXPECT_EQ(format.formatNumberSystem(L"-0.5", text), 7);
    EXPECT_EQ(text, L"-0.500");
}

TEST(NumberFormatTest, NumberTextsAndFailures) {
    ScopedLocale env("de_DE.UTF-8");
    CNumberFormat format;
    ASSERT_TRUE(format.initFromSystemLocale());
    std::wstring text = L"unchanged";
    EXPECT_EQ(format.formatNumber(L"12x", text, LOCALE_SYSTEM_DEFAULT), 0);
    EXPECT_EQ(format.formatNumber(L"", text, LOCALE_SYSTEM_DEFAULT), 0);
    EXPECT_EQ(text, L"unchanged");
    EXPECT_EQ(format.formatNumber(L"1234567.125", text, LOCALE_SYSTEM_DEFAULT), 13);
    EXPECT_EQ(text, L"1.234.567,13");
    EXPECT_EQ(format.formatUInt64A(1000, LOCALE_SYSTEM_DEFAULT), "1.000,00");
}

TEST(NumberFormatTest, UnfilledRecordWritesPlainDigits) {
    // No separators and no digits after the point until it is filled.
    CNumberFormat format;
    std::wstring text;
    EXPECT_EQ(format.formatUInt64(1234567, text, LOCALE_SYSTEM_DEFAULT), 8);
    EXPECT_EQ(text, L"1234567");
}

TEST(NumberFormatTest, CurrencyInEnglishAndGerman) {
    CNumberFormat format; // the record is not used for currency
    {
        ScopedLocale env("en_US.UTF-8");
        std::wstring text;
        EXPECT_EQ(format.formatCurrency(1234.5, text, LOCALE_SYSTEM_DEFAULT), 10);
        EXPECT_EQ(text, L"$1,234.50");
        EXPECT_EQ(format.formatCurrencyText(0.126, LOCALE_USER_DEFAULT), L"$0.13");
        // The value is first written with two decimals ("%.2f" rounds the
        // exact binary 0.125 to even), then formatted.
        EXPECT_EQ(format.formatCurrencyText(0.125, LOCALE_USER_DEFAULT), L"$0.12");
        EXPECT_EQ(format.formatCurrencyText(-5, LOCALE_USER_DEFAULT), L"-$5.00");
        EXPECT_EQ(format.formatCurrencyText(1e15, LOCALE_USER_DEFAULT), L"");
        // A locale by its id, whatever the environment says.
        const std::wstring german = format.formatCurrencyText(1234.5, 0x0407);
        EXPECT_EQ(german.substr(0, 8), L"1.234,50");
        EXPECT_EQ(german.back(), kEuro);
    }
    {
        ScopedLocale env("de_DE.UTF-8");
        const std::wstring text = format.formatCurrencyText(1234567.5, LOCALE_SYSTEM_DEFAULT);
        EXPECT_EQ(text.substr(0, 12), L"1.234.567,50");
        EXPECT_EQ(text.back(), kEuro);
        std::wstring out = L"unchanged";
        EXPECT_EQ(format.formatCurrency(std::nan(""), out, LOCALE_SYSTEM_DEFAULT), 0);
        EXPECT_EQ(out, L"unchanged");
    }
}

// ---------------------------------------------------------------------------
// Processor name

TEST(NumberFormatTest, ProcessorNameIsTheTrimmedBrand) {
    const std::wstring name = getProcessorName();
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name.front(), L' ');
    EXPECT_NE(name.back(), L' ');
    for (wchar_t c : name)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
#else
    EXPECT_TRUE(name.empty());
#endif
}

} // namespace
