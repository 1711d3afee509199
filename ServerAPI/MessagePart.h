#pragma once
// One piece of an advisory message the server summary shows: a text (which
// may set a menu path in italics) and, optionally, where it links to: a
// fixed address, or a builder that makes the address from the
// administration site's base address when the message is shown. A message
// is the list of its parts; its text is their texts in order.

#include <functional>
#include <string>
#include <variant>
#include <vector>

struct CMessagePart {
	using UrlBuilder = std::function<std::wstring(const std::wstring& baseUrl)>;
	using Link = std::variant<std::monostate, std::wstring, UrlBuilder>;

	std::wstring text;
	Link link;
};

using MessageParts = std::vector<CMessagePart>;
