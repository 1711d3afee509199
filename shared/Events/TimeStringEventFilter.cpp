#include "shared/Events/TimeStringEventFilter.h"

#include "shared/Common/StringUtil.h"


namespace {

bool isExpressionSpace(wchar_t c)
{
	return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool isSign(wchar_t c)
{
	return c == L'+' || c == L'-';
}

// The digits as a number; empty when it leaves 64 bits. No digits is 0.
std::optional<std::int64_t> readTerm(std::wstring_view digits)
{
	std::int64_t value = 0;
	for (const wchar_t c : digits) {
		if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - L'0', &value))
			return std::nullopt;
	}
	return value;
}

bool comparisonHolds(std::int32_t comparison, std::int64_t actual, std::int64_t reference)
{
	switch (comparison) {
	case kGreaterThan:
		return actual > reference;
	case kGreaterThanEq:
		return actual >= reference;
	case kLessThan:
		return actual < reference;
	case kLessThanEq:
		return actual <= reference;
	case kEqualTo:
		return actual == reference;
	case kNotEqualTo:
		return actual != reference;
	default:
		return false;
	}
}

} // namespace

std::optional<std::int64_t> evaluateOffsetExpression(const std::wstring& text)
{
	std::wstring compact;
	for (const wchar_t c : text) {
		if (isExpressionSpace(c))
			continue;
		if (!isSign(c) && (c < L'0' || c > L'9'))
			return std::nullopt;
		compact.push_back(c);
	}
	if (compact.empty())
		return 0;
	if (compact.front() == L'+')
		return std::nullopt;

	std::size_t at = compact.find_first_of(L"+-");
	std::optional<std::int64_t> total = readTerm(std::wstring_view(compact).substr(0, at));
	while (total && at != std::wstring::npos) {
		const wchar_t sign = compact[at];
		const std::size_t next = compact.find_first_of(L"+-", at + 1);
		if (next == at + 1)
			return std::nullopt;
		const std::size_t termEnd = next == std::wstring::npos ? compact.size() : next;
		const std::optional<std::int64_t> term = readTerm(std::wstring_view(compact).substr(at + 1, termEnd - at - 1));
		if (!term)
			return std::nullopt;
		std::int64_t sum = 0;
		const bool overflow = sign == L'+' ? __builtin_add_overflow(*total, *term, &sum)
		                                   : __builtin_sub_overflow(*total, *term, &sum);
		if (overflow)
			return std::nullopt;
		total = sum;
		at = next;
	}
	return total;
}

std::vector<std::int32_t> CTimeStringEventFilter::getSupportedComparisons() const
{
	return {kGreaterThan, kGreaterThanEq, kLessThan, kLessThanEq};
}

bool CTimeStringEventFilter::matches(const EventVariablePairs& variables)
{
	const EventVariablePair* tested = nullptr;
	for (const EventVariablePair& candidate : variables) {
		if (candidate.first == variable) {
			tested = &candidate;
			break;
		}
	}
	if (!tested)
		return false;
	const std::int64_t actual = parseInt64(toLowerCase(tested->second));
	for (const std::wstring& value : values) {
		const std::wstring expression =
			hasVariableMarker(value) ? expandEventVariables(value, resolvedVariables, 0) : value;
		const std::optional<std::int64_t> reference = evaluateOffsetExpression(expression);
		if (reference && comparisonHolds(comparisonType, actual, *reference))
			return true;
	}
	return false;
}
