#pragma once
// Numbers as people read them: digits grouped by commas (statistics mails,
// reports, status pages), byte sizes in the style of the desktop shell
// ("1.50 KB"), and the number and currency formats of the machine's locale
// (CNumberFormat). Free functions and a plain value object, no shared state.

#include "platform/Nls.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The decimal digits with "," between groups of three counted from the
// right ("0" for zero), one blank, then the unit: 1234567 and "bytes" give
// "1,234,567 bytes"; an empty unit leaves the trailing blank. The grouping
// does not depend on the locale.
std::string formatWithThousandsSeparators(std::uint64_t value, std::string unit);

// The byte count as the shell shows it ("0 bytes", "1.50 KB", "2.28 MB"),
// rounded to the nearest shown digit, in UTF-8; empty on failure.
std::string formatByteSize(std::uint64_t bytes);

// A number format record filled from the system locale, owning the texts of
// its separators. It is not copied: the record points into its own buffers.
// A caller may change NumDigits after filling it.
class CNumberFormat : public NUMBERFMTW {
public:
    // Zero record with empty separators; initFromSystemLocale fills it.
    CNumberFormat();
    CNumberFormat(const CNumberFormat&) = delete;
    CNumberFormat& operator=(const CNumberFormat&) = delete;

    // Reads digits, leading zero, grouping, separators and negative order
    // of LOCALE_SYSTEM_DEFAULT. False when a value cannot be read; the
    // others are still read and the unread ones stay 0 (empty separators).
    bool initFromSystemLocale();

    // Formats a number text ("-1234.5") with this record. Returns the length
    // of the text plus one (the terminator), or 0 on failure; out is set
    // only on success.
    int formatNumber(std::wstring_view number, std::wstring& out, LCID locale) const;
    int formatNumberSystem(std::wstring_view number, std::wstring& out) const;
    // The value with two decimals ("%.2f") formatted with this record;
    // values whose two-decimal text is longer than 15 characters fail.
    int formatReal(double value, std::wstring& out) const;
    int formatUInt64(std::uint64_t value, std::wstring& out, LCID locale) const;
    // The same text in the ANSI code page; empty on failure.
    std::string formatUInt64A(std::uint64_t value, LCID locale) const;

    // The value with two decimals in the locale's own currency format (this
    // record is not used). Counts as formatNumber.
    int formatCurrency(double value, std::wstring& out, LCID locale) const;
    // The same currency text; empty on failure.
    std::wstring formatCurrencyText(double value, LCID locale) const;

private:
    // Reads one separator into its buffer; false when it cannot be read.
    static bool readSeparator(LCTYPE type, std::vector<wchar_t>& buffer);
    void pointAtBuffers();

    std::vector<wchar_t> m_thousandSeparator; // lpThousandSep points here
    std::vector<wchar_t> m_decimalSeparator;  // lpDecimalSep points here
};
