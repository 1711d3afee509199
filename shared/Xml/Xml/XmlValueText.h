#pragma once
// The text forms of numbers in XML documents, independent of the process
// locale: "%f" and "%e" forms with a '.' decimal point, and readers that
// behave like the C runtime's _wtoi/_wtol/_wtoi64, wcstoul and _wtof (leading
// white space skipped, an optional sign, text after the number ignored, 0 when
// there is no number). Used only inside shared/Xml.

#include <string>

namespace RkXml::detail {

// "%f": fixed-point with six decimals (1.5 -> "1.500000").
std::wstring formatFixed(double value);
// "%e": six decimals and a two-digit exponent at least (1.5 -> "1.500000e+00").
std::wstring formatExponent(double value);

// Signed decimal; a value beyond the type's range gives its minimum or maximum.
int parseInt(const std::wstring& text);
long parseLong(const std::wstring& text);
long long parseLongLong(const std::wstring& text);

// Unsigned decimal like wcstoul: a leading minus sign negates the value
// modulo 2^bits ("-1" reads as the type's maximum); a magnitude beyond the
// type's range gives its maximum.
unsigned int parseUnsignedInt(const std::wstring& text);
unsigned long parseUnsignedLong(const std::wstring& text);

// Decimal or exponent floating-point form.
double parseDouble(const std::wstring& text);
// parseDouble narrowed to float (values beyond float's range become infinite).
float parseFloat(const std::wstring& text);

// What a wide string stream's extraction of an unsigned int reads (0 when
// nothing can be read).
unsigned int streamUnsignedInt(const std::wstring& text);

} // namespace RkXml::detail
