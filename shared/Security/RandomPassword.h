#pragma once
// Random passwords with at least given numbers of characters of each class,
// drawn from the crypto library's generator.

#include <cstdint>
#include <string>
#include <string_view>

class CPasswordPolicy;

// A random password of max(length, special + digits + max(letters,
// upper + lower)) characters holding at least the given class counts, in a
// uniformly random order.
std::wstring generateRandomPassword(std::uint64_t length, std::uint64_t letters, std::uint64_t uppercase,
                                    std::uint64_t lowercase, std::uint64_t digits, std::uint64_t special);

// The same with the policy's minimums and the larger of its minimum length
// and minimumLength.
std::wstring generateRandomPasswordForPolicy(const CPasswordPolicy& policy, std::uint32_t minimumLength);

// count characters, each drawn independently and uniformly from the alphabet.
std::string drawRandomCharacters(std::uint64_t count, std::string_view alphabet);
