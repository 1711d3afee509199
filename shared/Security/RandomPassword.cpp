#include "shared/Security/RandomPassword.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/PasswordPolicy.h"
#include "shared/Security/SSLUtils.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr std::string_view kSpecial = "!@#$%^&*-+=";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kAny = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*-+=";

// Random 32-bit values from the crypto library's generator, fetched in
// batches.
class RandomSource {
public:
    ~RandomSource() { OPENSSL_cleanse(m_batch.data(), sizeof m_batch); }

    std::uint32_t next()
    {
        if (m_used == m_batch.size()) {
            CSSLUtils::RAND_bytes(reinterpret_cast<unsigned char*>(m_batch.data()), static_cast<int>(sizeof m_batch));
            m_used = 0;
        }
        return m_batch[m_used++];
    }

    // Uniform in [0, bound): values in the incomplete last run of bound are
    // rejected so that no result is more likely than another.
    std::uint32_t below(std::uint32_t bound)
    {
        const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() -
                                    (std::numeric_limits<std::uint32_t>::max() % bound + 1) % bound;
        for (;;) {
            const std::uint32_t value = next();
            if (value <= limit)
                return value % bound;
        }
    }

private:
    std::array<std::uint32_t, 64> m_batch{};
    std::size_t m_used = m_batch.size();
};

std::string draw(RandomSource& random, std::uint64_t count, std::string_view alphabet)
{
    std::string out;
    if (alphabet.empty())
        return out;
    out.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
        out.push_back(alphabet[random.below(static_cast<std::uint32_t>(alphabet.size()))]);
    return out;
}

} // namespace

std::string drawRandomCharacters(std::uint64_t count, std::string_view alphabet)
{
    RandomSource random;
    return draw(random, count, alphabet);
}

std::wstring generateRandomPassword(std::uint64_t length, std::uint64_t letters, std::uint64_t uppercase,
                                    std::uint64_t lowercase, std::uint64_t digits, std::uint64_t special)
{
    const std::uint64_t cased = uppercase + lowercase;
    const std::uint64_t furtherLetters = letters > cased ? letters - cased : 0;
    const std::uint64_t required = special + digits + std::max(letters, cased);
    const std::uint64_t anyCount = length > required ? length - required : 0;

    RandomSource random;
    std::string joined = draw(random, anyCount, kAny);
    joined += draw(random, furtherLetters, kLetters);
    joined += draw(random, uppercase, kUpper);
    joined += draw(random, lowercase, kLower);
    joined += draw(random, digits, kDigits);
    joined += draw(random, special, kSpecial);

    // Fisher-Yates shuffle.
    for (std::size_t i = joined.size(); i > 1; --i) {
        const std::size_t j = i <= std::numeric_limits<std::uint32_t>::max()
                                  ? random.below(static_cast<std::uint32_t>(i))
                                  : static_cast<std::size_t>(random.next()) % i;
        std::swap(joined[i - 1], joined[j]);
    }
    std::wstring result = convert::Utf8ToWide(joined);
    OPENSSL_cleanse(joined.data(), joined.size());
    return result;
}

std::wstring generateRandomPasswordForPolicy(const CPasswordPolicy& policy, std::uint32_t minimumLength)
{
    return generateRandomPassword(std::max(policy.minimumLength, minimumLength), policy.minimumLengthLetters,
                                  policy.minimumLengthUppercase, policy.minimumLengthLowercase,
                                  policy.minimumLengthNumbers, policy.minimumLengthSpecial);
}
