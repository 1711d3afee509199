#pragma once
// An owned big integer of the crypto library: serial numbers, Diffie-Hellman
// values, address ranges. A value type: copies duplicate the number.
//
// The object may be empty (no number at all), which is distinct from the
// value 0: a default-constructed CBigNum holds 0, while release() or a copy
// of an empty one leaves it empty. Arithmetic on an empty operand gives an
// empty result; in comparisons an empty number equals another empty one and
// is less than any value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/Security/openssl_unique_ptr.h"

class CBigNum {
public:
    CBigNum();
    CBigNum(const CBigNum& other);
    CBigNum(CBigNum&& other) noexcept = default;
    ~CBigNum() = default;

    CBigNum& operator=(const CBigNum& other);
    CBigNum& operator=(CBigNum&& other) noexcept = default;
    // Frees the held number, then holds a duplicate of the source (none
    // when the source is null).
    CBigNum& operator=(const BIGNUM* source);

    // The held number, still owned by this object; null when empty.
    const BIGNUM* get() const { return m_number.get(); }
    bool isEmpty() const { return m_number == nullptr; }
    // Gives up ownership; the object is empty afterwards.
    [[nodiscard]] BIGNUM* release();

    // Creates the number when empty; false when the library call fails.
    bool setWord(std::uint32_t value);

    CBigNum operator++();    // the new value
    CBigNum operator++(int); // the value before the change
    CBigNum operator--();
    CBigNum operator--(int);

    CBigNum operator+(const CBigNum& other) const;
    CBigNum operator-(const CBigNum& other) const;
    CBigNum operator*(const CBigNum& other) const;

    bool operator==(const CBigNum& other) const;
    bool operator!=(const CBigNum& other) const { return !(*this == other); }
    bool operator<(const CBigNum& other) const { return compare(other) < 0; }
    bool operator<=(const CBigNum& other) const { return compare(other) <= 0; }
    bool operator>(const CBigNum& other) const { return compare(other) > 0; }
    bool operator>=(const CBigNum& other) const { return compare(other) >= 0; }

    // Upper-case hexadecimal, two digits per byte, "-" for negative values,
    // "0" for zero; empty when the object is empty. Grouped: the digits in
    // pairs separated by single blanks ("01 00 FF").
    std::string toString(bool grouped = false) const;
    std::wstring toHexString() const;

    // Reads hexadecimal digits up to the first non-digit. An empty text sets
    // 0 and gives false; otherwise true when at least one digit was read
    // (the value is left alone when none was). The wide form goes through
    // the system code page.
    bool fromHexString(std::string_view text);
    bool fromHexString(std::wstring_view text);

    // Big-endian magnitude without leading zero bytes; false (vector
    // emptied) for the value 0 or an empty object.
    bool toBytes(std::vector<unsigned char>& bytes) const;

private:
    explicit CBigNum(openssl_unique_ptr<BIGNUM> adopted);
    int compare(const CBigNum& other) const;

    openssl_unique_ptr<BIGNUM> m_number; // wiped when released
};
