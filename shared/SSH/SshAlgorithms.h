#pragma once
// The catalogue of SSH algorithm names the server can offer, by category
// (key exchange, cipher, MAC, server host key), in the server's order of
// preference, with the smaller sets of FIPS 140-2 mode, the warning shown
// for each weak algorithm, and the host key types the server accepts. From
// the configured algorithm lists it computes the lists a listener offers.
//
// Names compare exactly (letter case counts, nothing is trimmed); configured
// lists are comma-separated and their empty items are ignored.
//
// The tables are constant after static initialisation; every function may
// run on any thread without locking and returns fresh copies.
//
// The host key type ids are the crypto library's key type numbers, named in
// shared/Security/SshKeyTypes.h, where the security settings (below this
// library) also match the configured host key list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ssh {

// The four algorithm lists a listener offers, each in offer order.
struct SshEnabledAlgorithms {
    std::vector<std::wstring> keyExchange;
    std::vector<std::wstring> cipher;
    std::vector<std::wstring> mac;
    std::vector<std::wstring> hostKey;

    bool operator==(const SshEnabledAlgorithms&) const = default;
};

class CSshAlgorithms {
public:
    CSshAlgorithms() = delete;

    // The FIPS list (13 names) or the full list (14 names).
    static std::vector<std::wstring> getKexNames(bool fips);
    // FIPS: the 11-name table. Otherwise the 12-name table, then "des" when
    // enableDES, then "none" when encryption is not required.
    static std::vector<std::wstring> getCipherNames(bool fips, bool enableDES, bool requireEncryption);
    // FIPS: the 6-name table. Otherwise the 8-name table and "hmac-md5".
    static std::vector<std::wstring> getMacNames(bool fips);
    // Host key algorithms in preference order; FIPS mode leaves out the
    // Edwards names and "ssh-dss".
    static std::vector<std::wstring> getHostKeyAlgorithmNames(bool fips);

    // Key type ids (EVP_PKEY_*), ascending.
    static std::vector<int> getSupportedKeyTypes(bool fips);
    static bool isSupportedKeyType(bool fips, int keyType);
    // Each supported key type, ascending, with whether the comma-separated
    // list names its decimal id.
    static std::vector<std::pair<bool, int>> matchKeyTypeList(bool fips, std::wstring_view list);

    // The warning text of a weak algorithm (or of the host key label "DSA").
    static std::optional<std::wstring> getAlgorithmWarning(std::wstring_view name);
    // The names that carry a warning, in code-unit order.
    static std::vector<std::wstring> getWarnedAlgorithmNames();

    // The lists a listener offers: each category's names for the mode,
    // narrowed to the configured list when that is not empty (configured
    // order kept, unknown items dropped, repeats kept). Host key algorithms
    // are not configurable. Replaces the four lists of `settings`.
    static void getEnabledAlgorithms(SshEnabledAlgorithms& settings, std::wstring_view kexList,
                                     std::wstring_view cipherList, std::wstring_view macList, bool fips,
                                     bool enableDES, bool requireEncryption);
};

} // namespace ssh
