// The small records and tables the server configuration draws its defaults from.
#include "shared/Common/DbConfig.h"
#include "shared/Common/ListenerDefaultPort.h"
#include "shared/Common/SshDefaultAlgorithms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> splitAtCommas(const std::wstring& list) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(L',', start), list.size());
        names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

TEST(ListenerDefaultPort, EachTypeBitHasItsWellKnownPort) {
    const std::pair<uint32_t, uint16_t> cases[] = {
        {1, 21}, {2, 990}, {4, 22}, {8, 80}, {16, 443}, {32, 8080}, {64, 8443}, {128, 69},
        {0, 0}, {3, 0}, {256, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& [type, port] : cases)
        EXPECT_EQ(getListenerDefaultPort(type), port) << type;
}

TEST(DbConfig, DefaultsAndAssignment) {
    CDbConfig settings;
    EXPECT_EQ(settings.driver.name, L"");
    EXPECT_TRUE(settings.driver.attributes.empty());
    EXPECT_EQ(settings.server, L"");
    EXPECT_EQ(settings.port, 0);
    EXPECT_EQ(settings.databaseName, L"");
    EXPECT_EQ(settings.databasePath, L"");
    EXPECT_EQ(settings.username, L"");
    EXPECT_EQ(settings.password, L"");
    EXPECT_EQ(settings.sslCaFile, L"");
    EXPECT_FALSE(settings.integratedSecurity);
    EXPECT_FALSE(settings.encryptedConnection);
    EXPECT_EQ(settings.version, 11);

    settings.sslCaFile = L"ca.pem";
    settings.assign(CDriverDescription{L"SQLite3 ODBC Driver", {L"Setup=libsqlite3odbc.so"}}, L"host", 7, L"name",
                    L"/data/stats.db", L"user", L"pw", true, true, 15);
    EXPECT_EQ(settings.driver.name, L"SQLite3 ODBC Driver");
    EXPECT_EQ(settings.driver.attributes, std::vector<std::wstring>{L"Setup=libsqlite3odbc.so"});
    EXPECT_EQ(settings.server, L"host");
    EXPECT_EQ(settings.port, 7);
    EXPECT_EQ(settings.databaseName, L"name");
    EXPECT_EQ(settings.databasePath, L"/data/stats.db");
    EXPECT_EQ(settings.username, L"user");
    EXPECT_EQ(settings.password, L"pw");
    EXPECT_TRUE(settings.integratedSecurity);
    EXPECT_TRUE(settings.encryptedConnection);
    EXPECT_EQ(settings.version, 15);
    EXPECT_EQ(settings.sslCaFile, L"ca.pem");  // assign leaves it alone
}

TEST(SshDefaultAlgorithms, ListsOfferNoWeakAlgorithm) {
    const SshDefaultAlgorithms& lists = getSshDefaultAlgorithms();
    const std::wstring weak[] = {
        L"diffie-hellman-group1-sha1", L"diffie-hellman-group14-sha1", L"diffie-hellman-group-exchange-sha1",
        L"3des-cbc", L"none", L"hmac-md5", L"des",
    };
    for (const std::wstring* list : {&lists.keyExchangeList, &lists.cipherList, &lists.macList}) {
        const auto names = splitAtCommas(*list);
        for (const auto& name : names) {
            EXPECT_FALSE(name.empty()) << "empty item in the list";
            EXPECT_EQ(name.find(L' '), std::wstring::npos);
            for (const auto& bad : weak)
                EXPECT_NE(name, bad);
        }
    }
    EXPECT_EQ(splitAtCommas(lists.keyExchangeList).size(), 11u);
    EXPECT_EQ(splitAtCommas(lists.cipherList).size(), 11u);
    EXPECT_EQ(splitAtCommas(lists.macList).size(), 8u);
    // Most preferred first.
    EXPECT_EQ(splitAtCommas(lists.keyExchangeList).front(), L"ecdh-sha2-nistp256");
    EXPECT_EQ(splitAtCommas(lists.cipherList).front(), L"AEAD_AES_128_GCM");
    EXPECT_EQ(splitAtCommas(lists.macList).front(), L"hmac-sha1");
    // Built once.
    EXPECT_EQ(&getSshDefaultAlgorithms(), &lists);
}

} // namespace
