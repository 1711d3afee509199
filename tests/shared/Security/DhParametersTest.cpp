#include "shared/Security/DhParameters.h"

#include "platform/ProcessSpawn.h"
#include "shared/Security/BigNum.h"
#include "shared/Security/SSLUtils.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Computes the MODP primes from their definition in RFC 2409 and RFC 3526,
// p = 2^n - 2^(n-64) - 1 + 2^64 * (floor(2^(n-130) * pi) + c), with pi from
// Machin's formula in integer arithmetic; prints one hexadecimal prime per
// line for 1024, 2048, 3072, 4096, 6144 and 8192 bits.
constexpr const char* kRfcPrimes = R"(
def arctan_inv(x, one):
    total = term = one // x
    x2, n, sign = x * x, 3, -1
    while term:
        term //= x2
        total += sign * (term // n)
        n, sign = n + 2, -sign
    return total
guard = 128
one = 1 << (8062 + guard)
pi = 4 * (4 * arctan_inv(5, one) - arctan_inv(239, one))
for n, c in ((1024, 129093), (2048, 124476), (3072, 1690314), (4096, 240904), (6144, 929484), (8192, 4743158)):
    fraction = pi >> (8062 + guard - (n - 130))
    print('%X' % (2**n - 2**(n - 64) - 1 + 2**64 * (fraction + c)))
)";

// Checks a finished exchange from the client's side: with e = 2^x mod p the
// client's secret is f^x mod p. Prints "ok" when e and K agree.
constexpr const char* kClientCheck = R"(
import sys
p, x, e, f, k = (int(v, 16) for v in sys.argv[1:6])
print('ok' if pow(2, x, p) == e and pow(f, x, p) == k else 'mismatch')
)";

std::string runPython(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{kPython, "-c"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int exitCode = -1;
    std::string output;
    if (platform::runProgram(argv, exitCode, &output) != 0 || exitCode != 0)
        return std::string();
    return output;
}

std::string hexOf(const CBigNum& value)
{
    return value.toString(false);
}

class DhParametersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

    static CBigNum primeOf(const std::shared_ptr<CDhParameters>& group)
    {
        CBigNum p, g;
        EXPECT_TRUE(group && group->getParameters(p, g));
        return p;
    }
};

TEST_F(DhParametersTest, StandardGroupsHoldTheRfcPrimesAndGeneratorTwo)
{
    const std::string output = runPython({kRfcPrimes});
    std::istringstream lines(output);
    const std::shared_ptr<CDhParameters> groups[] = {CDhParameters::group1(),  CDhParameters::group14(),
                                                     CDhParameters::group15(), CDhParameters::group16(),
                                                     CDhParameters::group17(), CDhParameters::group18()};
    const int bits[] = {1024, 2048, 3072, 4096, 6144, 8192};
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        SCOPED_TRACE(bits[i]);
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected)) << "python printed: " << output;
        ASSERT_TRUE(groups[i]);
        CBigNum p, g;
        ASSERT_TRUE(groups[i]->getParameters(p, g));
        EXPECT_EQ(hexOf(p), expected);
        EXPECT_EQ(BN_num_bits(p.get()), bits[i]);
        EXPECT_EQ(hexOf(g), "02");
    }
}

TEST_F(DhParametersTest, GroupExchangePicksTheSmallestLargeEnoughGroupAboveTheBoundary)
{
    struct Case {
        int minimum;
        int preferred;
        int bits;
    };
    const Case cases[] = {
        {1024, 1024, 2048}, {2048, 1024, 2048}, {2048, 2048, 2048}, {2048, 3072, 4096}, {2048, 4096, 4096},
        {2048, 4097, 6144}, {2048, 6144, 6144}, {2048, 6145, 8192}, {2048, 100000, 8192}, {8192, 2048, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ", " + std::to_string(c.preferred));
        EXPECT_EQ(BN_num_bits(primeOf(CDhParameters::selectGroupExchangeGroup(c.minimum, c.preferred)).get()), c.bits);
    }
}

TEST_F(DhParametersTest, SharedSecretAgreesWithTheClientsComputation)
{
    std::shared_ptr<CDhParameters> server = CDhParameters::group14();
    ASSERT_TRUE(server);
    const CBigNum p = primeOf(server);

    // The client's private exponent and public value e = 2^x mod p.
    openssl_unique_ptr<BIGNUM> x(BN_new());
    ASSERT_TRUE(BN_rand(x.get(), 256, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY));
    openssl_unique_ptr<BIGNUM> two(BN_new());
    ASSERT_TRUE(BN_set_word(two.get(), 2));
    openssl_unique_ptr<BN_CTX> bnContext(BN_CTX_new());
    openssl_unique_ptr<BIGNUM> eValue(BN_new());
    ASSERT_TRUE(BN_mod_exp(eValue.get(), two.get(), x.get(), p.get(), bnContext.get()));
    CBigNum e;
    e = eValue.get();
    CBigNum xValue;
    xValue = x.get();

    logtest::LogCapture log(L"SSL", log4cxx::Level::getInfo());
    CBigNum k, f;
    ASSERT_TRUE(server->computeKey(k, f, e));
    EXPECT_EQ(log.count(L"INFO DH Key sizes: Server Public '2048', Client Public '2048'"), 1U);
    EXPECT_EQ(runPython({kClientCheck, hexOf(p), hexOf(xValue), hexOf(e), hexOf(f), hexOf(k)}), "ok\n");

    // A second exchange on the same object uses a fresh key over the same group.
    CBigNum k2, f2;
    ASSERT_TRUE(server->computeKey(k2, f2, e));
    EXPECT_NE(f2, f);
    EXPECT_EQ(primeOf(server), p);
    EXPECT_EQ(runPython({kClientCheck, hexOf(p), hexOf(xValue), hexOf(e), hexOf(f2), hexOf(k2)}), "ok\n");
}

TEST_F(DhParametersTest, DegeneratePeerValuesAreRefused)
{
    std::shared_ptr<CDhParameters> server = CDhParameters::group14();
    ASSERT_TRUE(server);
    const CBigNum p = primeOf(server);
    CBigNum one;
    ASSERT_TRUE(one.setWord(1));
    CBigNum zero;
    ASSERT_TRUE(zero.setWord(0));

    struct Case {
        const char* label;
        CBigNum peer;
        const wchar_t* message;
    };
    // The library validates a DH public value already when it is set on the
    // peer key, so out-of-range values stop there.
    const Case cases[] = {
        {"1", one, L"ERROR Unable to compute DH Key : set peer public key"},
        {"p - 1", p - one, L"ERROR Unable to compute DH Key : set peer public key"},
        {"p", p, L"ERROR Unable to compute DH Key : set peer public key"},
        {"0", zero, L"ERROR Unable to compute DH Key : prepare peer public key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        logtest::LogCapture log(L"SSL");
        CBigNum k, f;
        ASSERT_TRUE(k.setWord(7));
        EXPECT_FALSE(server->computeKey(k, f, c.peer));
        EXPECT_EQ(log.count(c.message), 1U) << (log.size() ? log.formatted().front() : std::wstring());
        EXPECT_EQ(hexOf(k), "07"); // outputs untouched on failure
    }
}

TEST_F(DhParametersTest, ParametersWithQGiveQAsPMinusOne)
{
    std::shared_ptr<CDhParameters> group = CDhParameters::group16();
    ASSERT_TRUE(group);
    CBigNum p, g, q;
    ASSERT_TRUE(group->getParameters(p, g, q));
    CBigNum one;
    ASSERT_TRUE(one.setWord(1));
    EXPECT_EQ(q, p - one);
    EXPECT_EQ(hexOf(g), "02");
    EXPECT_EQ(p, primeOf(CDhParameters::group16()));
}

BIGNUM* noPrime(BIGNUM*)
{
    return nullptr;
}

TEST_F(DhParametersTest, GroupsThatCannotBeBuiltAreEmpty)
{
    EXPECT_FALSE(CDhParameters::fromPrime(nullptr, "2"));
    EXPECT_FALSE(CDhParameters::fromPrime(&noPrime, "2"));
    EXPECT_FALSE(CDhParameters::fromPrime(&BN_get_rfc3526_prime_2048, "not a number"));

    CDhParameters empty{openssl_unique_ptr<EVP_PKEY>()};
    logtest::LogCapture log(L"SSL");
    CBigNum k, f, e, p, g;
    ASSERT_TRUE(e.setWord(5));
    EXPECT_FALSE(empty.computeKey(k, f, e));
    EXPECT_FALSE(empty.getParameters(p, g));
    EXPECT_EQ(log.count(L"ERROR Unable to compute DH Key : DH parameter was NULL"), 1U);
    EXPECT_EQ(log.count(L"ERROR Unable to get DH Parameters PG: p"), 1U);
}

} // namespace
