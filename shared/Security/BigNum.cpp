#include "shared/Security/BigNum.h"

#include "shared/Common/CharConvert.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>

namespace {

struct BnCtxFree {
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};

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

} // namespace

CBigNum::CBigNum() : m_number(BN_new()) {}

CBigNum::CBigNum(BIGNUM* adopted) : m_number(adopted) {}

CBigNum::CBigNum(const CBigNum& other) : m_number(other.m_number ? BN_dup(other.m_number) : nullptr) {}

CBigNum::CBigNum(CBigNum&& other) noexcept : m_number(other.m_number)
{
    other.m_number = nullptr;
}

CBigNum::~CBigNum()
{
    BN_clear_free(m_number);
}

void CBigNum::reset(BIGNUM* number)
{
    BN_clear_free(m_number);
    m_number = number;
}

CBigNum& CBigNum::operator=(const CBigNum& other)
{
    if (this != &other)
        *this = other.m_number;
    return *this;
}

CBigNum& CBigNum::operator=(CBigNum&& other) noexcept
{
    if (this != &other) {
        reset(other.m_number);
        other.m_number = nullptr;
    }
    return *this;
}

CBigNum& CBigNum::operator=(const BIGNUM* source)
{
    if (source == m_number)
        return *this;
    reset(source ? BN_dup(source) : nullptr);
    return *this;
}

BIGNUM* CBigNum::release()
{
    BIGNUM* number = m_number;
    m_number = nullptr;
    return number;
}

bool CBigNum::setWord(std::uint32_t value)
{
    if (!m_number)
        m_number = BN_new();
    return m_number && BN_set_word(m_number, value) == 1;
}

CBigNum CBigNum::operator++()
{
    if (m_number)
        BN_add_word(m_number, 1);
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
        BN_sub_word(m_number, 1);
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
    if (!result.m_number || BN_add(result.m_number, m_number, other.m_number) != 1)
        result.reset(nullptr);
    return result;
}

CBigNum CBigNum::operator-(const CBigNum& other) const
{
    if (!m_number || !other.m_number)
        return CBigNum(nullptr);
    CBigNum result;
    if (!result.m_number || BN_sub(result.m_number, m_number, other.m_number) != 1)
        result.reset(nullptr);
    return result;
}

CBigNum CBigNum::operator*(const CBigNum& other) const
{
    if (!m_number || !other.m_number)
        return CBigNum(nullptr);
    const std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_new());
    CBigNum result;
    if (!context || !result.m_number || BN_mul(result.m_number, m_number, other.m_number, context.get()) != 1)
        result.reset(nullptr);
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
    return BN_cmp(m_number, other.m_number);
}

std::string CBigNum::toString(bool grouped) const
{
    if (!m_number)
        return {};
    char* hex = BN_bn2hex(m_number);
    if (!hex)
        return {};
    std::string text(hex);
    OPENSSL_free(hex);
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
    return BN_hex2bn(&m_number, terminated.c_str()) > 0;
}

bool CBigNum::fromHexString(std::wstring_view text)
{
    return fromHexString(convert::WideToMb(text, CP_ACP));
}

bool CBigNum::toBytes(std::vector<unsigned char>& bytes) const
{
    const int length = m_number ? BN_num_bytes(m_number) : 0;
    bytes.resize(static_cast<std::size_t>(length));
    if (length < 1)
        return false;
    return BN_bn2bin(m_number, bytes.data()) == length;
}
