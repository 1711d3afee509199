// The engine's step bound is fixed here, before its headers. Matching runs on
// an iterator of this file's own, so every matcher that uses the bound is
// instantiated in this file only.
#define BOOST_REGEX_MAX_STATE_COUNT 10000000
#include "platform/Regex.h"

#include <boost/regex.hpp>

#include <exception>
#include <iterator>
#include <locale>
#include <new>

static_assert(BOOST_REGEX_MAX_STATE_COUNT == platform::kRegexMaxSteps, "one bound for one attempt");

namespace platform {

namespace {

// A bidirectional view of wide characters. The engine bounds an attempt on
// such an iterator by the fixed step count above; on random-access
// iterators it would scale the bound with the text's length.
class BoundedIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = const wchar_t&;

    BoundedIterator() = default;
    explicit BoundedIterator(const wchar_t* p) : p_(p) {}

    reference operator*() const { return *p_; }
    pointer operator->() const { return p_; }
    BoundedIterator& operator++() {
        ++p_;
        return *this;
    }
    BoundedIterator operator++(int) {
        BoundedIterator old = *this;
        ++p_;
        return old;
    }
    BoundedIterator& operator--() {
        --p_;
        return *this;
    }
    BoundedIterator operator--(int) {
        BoundedIterator old = *this;
        --p_;
        return old;
    }
    friend bool operator==(const BoundedIterator& a, const BoundedIterator& b) { return a.p_ == b.p_; }
    friend bool operator!=(const BoundedIterator& a, const BoundedIterator& b) { return a.p_ != b.p_; }

private:
    const wchar_t* p_ = nullptr;
};

// Character classes and case folding follow Unicode, not only ASCII: the
// expressions use the C library's UTF-8 locale when it exists.
const std::locale& unicodeLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

RegexError errorOf(const boost::regex_error& e) {
    return RegexError{static_cast<int>(e.code()), e.what() ? e.what() : ""};
}

RegexError errorOf(const std::exception& e) {
    return RegexError{-1, e.what() ? e.what() : ""};
}

} // namespace

struct Regex::Compiled {
    boost::wregex expression;
};

std::optional<Regex> Regex::compile(std::wstring_view pattern, unsigned flags, RegexError& error) {
    boost::regex_constants::syntax_option_type options = boost::regex_constants::ECMAScript;
    if (flags & kRegexIgnoreCase)
        options |= boost::regex_constants::icase;
    try {
        auto compiled = std::make_shared<Compiled>();
        compiled->expression.imbue(unicodeLocale());
        compiled->expression.assign(pattern.data(), pattern.data() + pattern.size(), options);
        Regex regex;
        regex.compiled_ = std::move(compiled);
        return regex;
    } catch (const boost::regex_error& e) {
        error = errorOf(e);
    } catch (const std::exception& e) {
        error = errorOf(e);
    }
    return std::nullopt;
}

namespace {

template <typename Run>
RegexOutcome runBounded(Run run, RegexError& error) {
    try {
        return run() ? RegexOutcome::Match : RegexOutcome::NoMatch;
    } catch (const boost::regex_error& e) {
        error = errorOf(e);
    } catch (const std::exception& e) {
        error = errorOf(e);
    }
    return RegexOutcome::Error;
}

} // namespace

RegexOutcome Regex::matchWhole(std::wstring_view text, RegexError& error) const {
    if (!compiled_)
        return RegexOutcome::NoMatch;
    const BoundedIterator first(text.data());
    const BoundedIterator last(text.data() + text.size());
    const auto& expression = compiled_->expression;
    return runBounded(
        [&] { return boost::regex_match(first, last, expression, boost::regex_constants::match_nosubs); }, error);
}

RegexOutcome Regex::matchPart(std::wstring_view text, RegexError& error) const {
    if (!compiled_)
        return RegexOutcome::NoMatch;
    const BoundedIterator first(text.data());
    const BoundedIterator last(text.data() + text.size());
    const auto& expression = compiled_->expression;
    return runBounded(
        [&] { return boost::regex_search(first, last, expression, boost::regex_constants::match_nosubs); }, error);
}

} // namespace platform
