#include "shared/Common/LogTextEscape.h"

#include <algorithm>

namespace {

constexpr wchar_t kHexDigits[] = L"0123456789abcdef";

bool needsEscape(wchar_t c)
{
	const auto code = static_cast<std::uint32_t>(c);
	return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029
		|| (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void appendHex(std::wstring& out, std::uint32_t code, int digits)
{
	for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
		out += kHexDigits[(code >> shift) & 0xF];
}

void appendEscaped(std::wstring& out, wchar_t c)
{
	switch (c) {
	case L'\r':
		out += L"\\r";
		return;
	case L'\n':
		out += L"\\n";
		return;
	case L'\t':
		out += L"\\t";
		return;
	default:
		break;
	}
	const auto code = static_cast<std::uint32_t>(c);
	if (code <= 0xFF) {
		out += L"\\x";
		appendHex(out, code, 2);
	} else {
		out += L"\\u";
		appendHex(out, code, 4);
	}
}

} // namespace

std::wstring escapeLogText(std::wstring_view text)
{
	std::wstring out;
	out.reserve(text.size() + 8);
	for (const wchar_t c : text) {
		if (needsEscape(c))
			appendEscaped(out, c);
		else
			out += c;
	}
	return out;
}

const std::wstring& logSafeText(const std::wstring& text, std::wstring& storage)
{
	if (std::none_of(text.begin(), text.end(), needsEscape))
		return text;
	storage = escapeLogText(text);
	return storage;
}
