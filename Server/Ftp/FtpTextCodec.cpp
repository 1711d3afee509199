#include "Server/Ftp/FtpTextCodec.h"

#include "shared/Common/CharConvert.h"

#include <unicode/ucnv.h>

#include <memory>

namespace {

constexpr char kLegacyCharset[] = "windows-1252";
constexpr char kSubstitute[] = "?";

struct ConverterCloser
{
	void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A windows-1252 converter; empty when ICU has none.
ConverterPtr openLegacyConverter()
{
	UErrorCode status = U_ZERO_ERROR;
	ConverterPtr converter(ucnv_open(kLegacyCharset, &status));
	if (U_FAILURE(status))
		return {};
	status = U_ZERO_ERROR;
	ucnv_setSubstChars(converter.get(), kSubstitute, 1, &status);
	return converter;
}

} // namespace

namespace ftptext {

std::wstring decode(std::string_view bytes, bool utf8)
{
	if (utf8 || bytes.empty())
		return convert::Utf8ToWide(bytes);
	const ConverterPtr converter = openLegacyConverter();
	if (!converter)
		return {};
	// A single-byte set: one UTF-16 unit per byte.
	std::u16string units(bytes.size(), u'\0');
	UErrorCode status = U_ZERO_ERROR;
	const int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
		bytes.data(), static_cast<int32_t>(bytes.size()), &status);
	if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
		return {};
	units.resize(static_cast<std::size_t>(length));
	return convert::Utf16ToWide(units);
}

std::string encode(std::wstring_view text, bool utf8)
{
	if (utf8 || text.empty())
		return convert::WideToUtf8(text);
	const ConverterPtr converter = openLegacyConverter();
	if (!converter)
		return {};
	const std::u16string units = convert::WideToUtf16(text);
	// At most one byte per UTF-16 unit in a single-byte set.
	std::string bytes(units.size(), '\0');
	UErrorCode status = U_ZERO_ERROR;
	const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
		units.data(), static_cast<int32_t>(units.size()), &status);
	if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
		return {};
	bytes.resize(static_cast<std::size_t>(length));
	return bytes;
}

} // namespace ftptext
