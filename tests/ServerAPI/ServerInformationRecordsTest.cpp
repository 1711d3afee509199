// The records the server hands to its administration tools: the version
// text, a transfer in progress, the console's connection parameters, the
// statistics summary and server summary defaults, and the password test of
// a public share.

#include "ServerAPI/ClientInitialization.h"
#include "ServerAPI/FileTransfer.h"
#include "ServerAPI/ServerStatistics.h"
#include "ServerAPI/UserSharedFile.h"
#include "ServerAPI/VersionInfo.h"
#include "shared/Security/SSLUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// CVersionInfo

TEST(VersionInfoText, ByNumbersKindAndArchitecture)
{
	struct Case {
		std::array<std::int32_t, 4> version;
		std::int32_t kind;
		std::int32_t architecture;
		const wchar_t* expected;
	};
	const Case cases[] = {
	    {{13, 0, 1, 2}, CVersionInfo::Beta, CVersionInfo::Arch64, L"13.0.1.2 beta, 64-bit"},
	    {{13, 0, 1, 2}, CVersionInfo::Production, CVersionInfo::Arch64, L"13.0.1.2, 64-bit"},
	    {{13, 0, 1, 2}, CVersionInfo::KindNone, CVersionInfo::Arch32, L"13.0.1.2, 32-bit"},
	    {{1, 22, 333, 4444}, CVersionInfo::Beta, CVersionInfo::ArchItanium64, L"1.22.333.4444 beta, 64-bit Itanium"},
	    // An architecture outside the list has no text; the separator stays.
	    {{2, 0, 0, 0}, CVersionInfo::Production, 9, L"2.0.0.0, "},
	    {{2, 0, 0, 0}, 7, CVersionInfo::ArchUnknown, L"2.0.0.0, "},
	    // Only all four numbers at 0 make "None", whatever the rest says.
	    {{0, 0, 0, 5}, CVersionInfo::Production, CVersionInfo::Arch64, L"0.0.0.5, 64-bit"},
	    {{0, 0, 0, 0}, CVersionInfo::Beta, CVersionInfo::Arch64, L"None"},
	    {{0, 0, 0, 0}, CVersionInfo::KindNone, CVersionInfo::ArchUnknown, L"None"},
	};
	for (const Case& c : cases) {
		const CVersionInfo info(c.version, c.architecture, c.kind);
		EXPECT_EQ(info.toString(), c.expected);
	}
}

TEST(VersionInfoText, EnumerationTexts)
{
	const std::vector<std::pair<std::int32_t, std::wstring>> architectures = {
	    {0, L""}, {1, L"32-bit"}, {2, L"64-bit Itanium"}, {3, L"64-bit"}, {4, L""}, {-1, L""}};
	for (const auto& [value, text] : architectures)
		EXPECT_EQ(CVersionInfo::architectureText(value), text) << value;
	const std::vector<std::pair<std::int32_t, std::wstring>> kinds = {
	    {0, L""}, {1, L"production"}, {2, L"beta"}, {3, L""}};
	for (const auto& [value, text] : kinds)
		EXPECT_EQ(CVersionInfo::buildKindText(value), text) << value;
}

TEST(VersionInfoText, ApiFormsOfKindAndArchitecture)
{
	struct Case {
		std::int32_t kind;
		std::int32_t architecture;
		std::int32_t status;
		std::int32_t apiArchitecture;
	};
	const Case cases[] = {
	    {CVersionInfo::Beta, CVersionInfo::Arch64, 1, 3},   {CVersionInfo::Production, CVersionInfo::Arch32, 0, 1},
	    {CVersionInfo::KindNone, CVersionInfo::ArchItanium64, 0, 2}, {3, 4, 0, 0},
	    {-1, -1, 0, 0},                                      {CVersionInfo::Beta, 0, 1, 0},
	};
	for (const Case& c : cases) {
		const CVersionInfo info({1, 0, 0, 0}, c.architecture, c.kind);
		EXPECT_EQ(info.apiStatus(), c.status) << c.kind;
		EXPECT_EQ(info.apiArchitecture(), c.apiArchitecture) << c.architecture;
	}
}

TEST(VersionInfoText, ConstructorsLeaveTheRestAtZero)
{
	const CVersionInfo numbers(4, 3, 2, 1);
	EXPECT_EQ(numbers.ver, (std::array<std::int32_t, 4>{4, 3, 2, 1}));
	EXPECT_EQ(numbers.buildKind, 0);
	EXPECT_EQ(numbers.architecture, 0);
	EXPECT_EQ(numbers.minOSMajor, 0);
	EXPECT_EQ(numbers.minOSMinor, 0);
	EXPECT_EQ(numbers.buildDate, 0);
	const CVersionInfo full({4, 3, 2, 1}, CVersionInfo::Arch64, CVersionInfo::Beta);
	EXPECT_EQ(full.architecture, 3);
	EXPECT_EQ(full.buildKind, 2);
	EXPECT_EQ(full.minOSMajor, 0);
	EXPECT_EQ(full.buildDate, 0);
}

// ---------------------------------------------------------------------------
// CFileTransfer

TEST(FileTransferRecord, DefaultAndValueConstruction)
{
	const CFileTransfer empty;
	EXPECT_EQ(empty.ID, 0);
	EXPECT_EQ(empty.type, 0);
	EXPECT_EQ(empty.isSecure, 0);
	EXPECT_TRUE(empty.localFilename.empty());
	EXPECT_TRUE(empty.remoteFilename.empty());
	EXPECT_TRUE(empty.user.empty());
	EXPECT_EQ(empty.percentElapsed, 0U);
	EXPECT_EQ(empty.currentPosition, 0U);
	EXPECT_EQ(empty.totalSize, 0U);
	EXPECT_EQ(empty.transferRate, 0.0);
	EXPECT_EQ(empty.timeLeft, L"Unknown");

	const CFileTransfer made(17, CFileTransfer::Upload, L"alice", L"/srv/a.bin", L"/a.bin", 100, 500, true);
	EXPECT_EQ(made.ID, 17);
	EXPECT_EQ(made.type, 1);
	EXPECT_EQ(made.isSecure, 1);
	EXPECT_EQ(made.user, L"alice");
	EXPECT_EQ(made.localFilename, L"/srv/a.bin");
	EXPECT_EQ(made.remoteFilename, L"/a.bin");
	EXPECT_EQ(made.currentPosition, 100U);
	EXPECT_EQ(made.totalSize, 500U);
	EXPECT_EQ(made.percentElapsed, 0U);
	EXPECT_EQ(made.transferRate, 0.0);
	EXPECT_EQ(made.timeLeft, L"Unknown");

	const CFileTransfer copy(made);
	EXPECT_EQ(copy.user, made.user);
	EXPECT_EQ(copy.totalSize, made.totalSize);
	EXPECT_EQ(copy.isSecure, 1);
}

TEST(FileTransferRecord, EqualAndOrderedByTheSessionIdAloneUnsigned)
{
	struct Case {
		std::int32_t left;
		std::int32_t right;
		bool equal;
		bool less;
	};
	const Case cases[] = {
	    {3, 3, true, false},
	    {2, 3, false, true},
	    {3, 2, false, false},
	    // Compared unsigned: -1 is the largest id.
	    {-1, 5, false, false},
	    {5, -1, false, true},
	    {-2, -1, false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.left) + " vs " + std::to_string(c.right));
		// The other fields differ and take no part.
		const CFileTransfer left(c.left, 0, L"a", L"/x", L"/x", 1, 2, false);
		const CFileTransfer right(c.right, 1, L"b", L"/y", L"/y", 3, 4, true);
		EXPECT_EQ(left == right, c.equal);
		EXPECT_EQ(left < right, c.less);
	}
	std::vector<CFileTransfer> list = {CFileTransfer(-1, 0, L"", L"", L"", 0, 0, false),
	                                   CFileTransfer(7, 0, L"", L"", L"", 0, 0, false),
	                                   CFileTransfer(0, 0, L"", L"", L"", 0, 0, false)};
	std::sort(list.begin(), list.end());
	EXPECT_EQ(list[0].ID, 0);
	EXPECT_EQ(list[1].ID, 7);
	EXPECT_EQ(list[2].ID, -1);
}

// ---------------------------------------------------------------------------
// CClientInitialization

TEST(ClientInitialization, SetSecureChangesOnlyBitZeroOfTheTlsOptions)
{
	struct Case {
		std::int32_t before;
		bool secure;
		std::int32_t after;
	};
	const Case cases[] = {
	    {0x0000, true, 0x0001},   {0x0000, false, 0x0000}, {0x0001, false, 0x0000},
	    {0x0001, true, 0x0001},   {0x00F6, true, 0x00F7},  {0x00F7, false, 0x00F6},
	    {0x7FFE, false, 0x7FFE},  {0x7FFF, false, 0x7FFE}, {-1, false, -2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.before) + (c.secure ? " on" : " off"));
		CClientInitialization connection;
		CSslSettings tls;
		tls.setOptions(~0, false);
		tls.setOptions(c.before, true);
		connection.setSslSettings(tls);
		connection.setSecure(c.secure);
		EXPECT_EQ(connection.getSslSettings().getOptions(), c.after);
		EXPECT_EQ(connection.isSecure(), c.secure);
	}
}

TEST(ClientInitialization, DefaultsValuesAndCopies)
{
	const CClientInitialization empty;
	EXPECT_TRUE(empty.getHost().empty());
	EXPECT_EQ(empty.getPort(), 0);
	EXPECT_TRUE(empty.getUserName().empty());
	EXPECT_TRUE(empty.getPassword().empty());
	EXPECT_TRUE(empty.getServicePath().empty());
	EXPECT_TRUE(empty.getSslSettings() == CSslSettings());

	CClientInitialization made(L"admin.example", 8443, L"root", L"pw", L"/service/");
	EXPECT_EQ(made.getHost(), L"admin.example");
	EXPECT_EQ(made.getPort(), 8443);
	EXPECT_EQ(made.getUserName(), L"root");
	EXPECT_EQ(made.getPassword(), L"pw");
	EXPECT_EQ(made.getServicePath(), L"/service/");
	CSslSettings tls;
	tls.setCertificateFile(L"/etc/client.pem");
	made.setSslSettings(tls);
	made.setSecure(true);

	CClientInitialization copy;
	copy = made;
	EXPECT_EQ(copy.getHost(), L"admin.example");
	EXPECT_EQ(copy.getPort(), 8443);
	EXPECT_EQ(copy.getUserName(), L"root");
	EXPECT_EQ(copy.getPassword(), L"pw");
	EXPECT_EQ(copy.getServicePath(), L"/service/");
	EXPECT_EQ(copy.getSslSettings().getCertificateFile(), L"/etc/client.pem");
	EXPECT_TRUE(copy.isSecure());

	// Through the interface, getters hand out copies.
	IInitialization& reached = copy;
	CSslSettings out = reached.getSslSettings();
	out.setCertificateFile(L"/changed");
	EXPECT_EQ(reached.getSslSettings().getCertificateFile(), L"/etc/client.pem");
}

// ---------------------------------------------------------------------------
// CServerStatistics

TEST(ServerStatisticsRecord, StartsEmptyAndZero)
{
	const CServerStatistics statistics;
	EXPECT_TRUE(statistics.creationDate.empty());
	EXPECT_EQ(statistics.bandwidthUsed, 0U);
	EXPECT_EQ(statistics.downloads + statistics.uploads + statistics.failedDownloads + statistics.failedUploads, 0U);
	EXPECT_EQ(statistics.transferBytesByWeekday.size(), 7U);
	EXPECT_EQ(statistics.connectionsByMonth.size(), 12U);
	for (const auto* list : {&statistics.transferBytesByWeekday, &statistics.connectionsByWeekday})
		EXPECT_TRUE(std::all_of(list->begin(), list->end(), [](std::uint64_t v) { return v == 0; }));
	for (const auto* list : {&statistics.transferBytesByMonth, &statistics.connectionsByMonth})
		EXPECT_TRUE(std::all_of(list->begin(), list->end(), [](std::uint64_t v) { return v == 0; }));
}

// ---------------------------------------------------------------------------
// CUserSharedFile

TEST(UserSharedFile, PasswordProtectedOnlyByAStoredNonEmptyPassword)
{
	// Hashing draws its salt from the crypto library's generator.
	ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder"));
	struct Case {
		const char* what;
		const wchar_t* password; // null: nothing stored
		std::int32_t type;
		bool expected;
	};
	const Case cases[] = {
	    {"nothing stored", nullptr, CPassword::plain, false},
	    {"plain empty", L"", CPassword::plain, false},
	    {"plain text", L"open sesame", CPassword::plain, true},
	    {"hashed empty password", L"", CPassword::PBKDF2_HMAC_SHA256, false},
	    {"hashed password", L"open sesame", CPassword::PBKDF2_HMAC_SHA256, true},
	    {"salted SHA-1 empty", L"", CPassword::SHA1, false},
	    {"salted SHA-1", L"x", CPassword::SHA1, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		CUserSharedFile share;
		if (c.password)
			share.password.setPassword(c.password, c.type, 1000);
		EXPECT_EQ(share.isPasswordProtected(), c.expected);
	}
}

} // namespace
