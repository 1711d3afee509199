#include "shared/Security/BigNum.h"

#include "shared/Common/CharConvert.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

namespace {

// Pairs of digits separated by blanks; a leading sign stays in front of the
// first pair, and an odd last digit stands alone.
std::string groupDigitPairs(std::string_view hex)
{
    std::string out;
    std::size_t start = 0;
    if (!hex.empty() && hex.front() == '-') {
        out.push_back('-');
        start = 1;
    }
    for (std::size_t i = start; i < hex.size(); ++i) {
        if (i > start && (i - start) % 2 == 0)
            out.push_back(' ');
        out.push_back(hex[i]);
    }
    return out;
}

openssl_unique_ptr<BIGNUM> duplicate(const BIGNUM* number)
{
    return openssl_unique_ptr<BIGNUM>(number ? BN_dup(number) : nullptr);
}

} // namespace

CBigNum::CBigNum() : m_number(BN_new()) {}

CBigNum::CBigNum(openssl_unique_ptr<BIGNUM> adopted) : m_number(std::move(adopted)) {}

CBigNum::CBigNum(const CBigNum& other) : m_number(duplicate(other.get())) {}

CBigNum& CBigNum::operator=(const CBigNum& other)
{
    if (this != &other)
        *this = other.get();
    return *this;
}

CBigNum& CBigNum::operator=(const BIGNUM* source)
{
    if (source != m_number.get())
        m_number = duplicate(source);
    return *this;
}

BIGNUM* CBigNum::release()
{
    return m_number.release();
}

bool CBigNum::setWord(std::uint32_t value)
{
    if (!m_number)
        m_number.reset(BN_new());
    return m_number && BN_set_word(m_number.get(), value) == 1;
}

CBigNum CBigNum::operator++()
{
    if (m_number)
        BN_add_word(m_number.get(), 1);
    return *this;
}

CBigNum CBigNum::operator++(int)
{
    CBigNum before(*this);
    ++*this;
    return before;
}

CBigNum CBigNum::operator--()
{
    if (m_number)
        BN_sub_word(m_number.get(), 1);
    return *this;
}

CBigNum CBigNum::operator--(int)
{
    CBigNum before(*this);
    --*this;
    return before;
}

CBigNum CBigNum::operator+(const CBigNum& other) const
{
    if (!m_number || !other.m_number)
        return CBigNum(nullptr);
    CBigNum result;
    if (!result.m_number || BN_add(result.m_number.get(), get(), other.get()) != 1)
        result.m_number.reset();
    return result;
}

CBigNum CBigNum::operator-(const CBigNum& other) const
{
    if (!m_number || !other.m_number)
        return CBigNum(nullptr);
    CBigNum result;
    if (!result.m_number || BN_sub(result.m_number.get(), get(), other.get()) != 1)
        result.m_number.reset();
    return result;
}

CBigNum CBigNum::operator*(const CBigNum& other) const
{
    if (!m_number || !other.m_number)
        return CBigNum(nullptr);
    const openssl_unique_ptr<BN_CTX> context(BN_CTX_new());
    CBigNum result;
    if (!context || !result.m_number || BN_mul(result.m_number.get(), get(), other.get(), context.get()) != 1)
        result.m_number.reset();
    return result;
}

bool CBigNum::operator==(const CBigNum& other) const
{
    return compare(other) == 0;
}

int CBigNum::compare(const CBigNum& other) const
{
    if (m_number == other.m_number)
        return 0;
    if (!m_number)
        return -1;
    if (!other.m_number)
        return 1;
    return BN_cmp(get(), other.get());
}

std::string CBigNum::toString(bool grouped) const
{
    if (!m_number)
        return {};
    const openssl_unique_ptr<char> hex(BN_bn2hex(get()));
    if (!hex)
        return {};
    const std::string text(hex.get());
    return grouped ? groupDigitPairs(text) : text;
}

std::wstring CBigNum::toHexString() const
{
    return convert::MbToWide(toString(false), CP_UTF8);
}

bool CBigNum::fromHexString(std::string_view text)
{
    if (text.empty()) {
        setWord(0);
        return false;
    }
    const std::string terminated(text);
    BIGNUM* number = m_number.release();
    const int digits = BN_hex2bn(&number, terminated.c_str());
    m_number.reset(number);
    return digits > 0;
}

bool CBigNum::fromHexString(std::wstring_view text)
{
    return fromHexString(convert::WideToMb(text, CP_ACP));
}

bool CBigNum::toBytes(std::vector<unsigned char>& bytes) const
{
    const int length = m_number ? BN_num_bytes(get()) : 0;
    bytes.resize(static_cast<std::size_t>(length));
    if (length < 1)
        return false;
    return BN_bn2bin(get(), bytes.data()) == length;
}
