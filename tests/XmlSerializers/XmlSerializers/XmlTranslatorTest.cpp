// The configuration type translator: each conversion as a table of cases,
// records that go through real files, passwords that are never written in
// clear, second-factor keys that are written protected, and embedded files
// and keys that are written only inside their own folder.

#include "XmlSerializers/XmlSerializers/XmlTranslator.h"

#include "shared/Common/Base64.h"
#include "shared/Common/CharConvert.h"
#include "shared/Security/MultiFactorAuthentication.h"
#include "shared/Security/Password.h"
#include "shared/Security/SSLUtils.h"
#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace serialize;
using schematest::readDocument;
using schematest::readFile;
using schematest::writeDocument;
using schematest::writeFile;

namespace {

bool* newBool(soap* s, bool value)
{
	return CXmlTranslator::getOptionalBool(s, value);
}

template <class T>
T* newValue(soap* s, T value)
{
	T* p = static_cast<T*>(soap_malloc(s, sizeof(T)));
	*p = value;
	return p;
}

class XmlTranslatorTest : public schematest::TempDirTest {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(CSSLUtils::initializeCrypto(L"/nonexistent-quillmar-folder")); }

	std::wstring wpath(const std::string& name) const { return convert::Utf8ToWide(path(name)); }
};

// ---- Permissions and directories ----

TEST_F(XmlTranslatorTest, PermissionMaskIsWrittenAsTheFourteenSplitAttributes)
{
	CSoapContext ctx(kConfigGraphWriteMode);
	ns1__DirectoryPermissions* record = soap_new_ns1__DirectoryPermissions(ctx.get());
	const std::int32_t mask = CXmlTranslator::kPermDownload | CXmlTranslator::kPermListDirs |
		CXmlTranslator::kPermListFiles;
	CXmlTranslator::getPermissions(ctx.get(), record, mask);
	struct Attr {
		const char* name;
		bool* value;
		bool expected;
	} attrs[] = {
		{"listFiles", record->listFiles, true}, {"listDirs", record->listDirs, true},
		{"download", record->download, true}, {"upload", record->upload, false},
		{"renameFiles", record->renameFiles, false}, {"renameDirs", record->renameDirs, false},
		{"deleteFiles", record->deleteFiles, false}, {"deleteDirs", record->deleteDirs, false},
		{"createDirectory", record->createDirectory, false}, {"displayHidden", record->displayHidden, false},
		{"zip", record->zip, false}, {"unzip", record->unzip, false}, {"share", record->share, false},
		{"shareUpload", record->shareUpload, false},
	};
	for (const Attr& a : attrs) {
		SCOPED_TRACE(a.name);
		ASSERT_NE(a.value, nullptr);
		EXPECT_EQ(*a.value, a.expected);
	}
	EXPECT_EQ(record->rename, nullptr);
	EXPECT_EQ(record->delete_, nullptr);
}

TEST_F(XmlTranslatorTest, PermissionAttributesGiveTheMaskWithTheOlderCombinedFormsAsFallback)
{
	using T = CXmlTranslator;
	struct Case {
		const char* attributes;
		std::int32_t expected;
	} cases[] = {
		{"", 0},
		{"rename=\"true\"", T::kPermRenameDirs | T::kPermRenameFiles},
		{"rename=\"true\" renameFiles=\"false\"", 0},
		{"rename=\"true\" renameDirs=\"1\"", T::kPermRenameDirs},
		{"renameFiles=\"true\" rename=\"false\"", T::kPermRenameFiles},
		{"delete=\"true\"", T::kPermDeleteDirs | T::kPermDeleteFiles},
		{"deleteDirs=\"true\"", T::kPermDeleteDirs},
		{"deleteDirs=\"false\" delete=\"true\"", 0},
		{"deleteFiles=\"true\" delete=\"true\"", T::kPermDeleteFiles},
		{"download=\"1\" upload=\"true\" createDirectory=\"true\" displayHidden=\"true\" zip=\"true\" "
		 "unzip=\"true\" share=\"true\" shareUpload=\"true\" listFiles=\"true\" listDirs=\"true\"",
			T::kPermDownload | T::kPermUpload | T::kPermCreateDirectory | T::kPermDisplayHidden | T::kPermZip |
				T::kPermUnzip | T::kPermShare | T::kPermShareUpload | T::kPermListFiles | T::kPermListDirs},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.attributes);
		writeFile(path("perm.xml"), std::string("<quillmar ") + c.attributes + "/>");
		CSoapContext ctx(kConfigReadMode);
		ns1__DirectoryPermissions record;
		ASSERT_EQ(readDocument(path("perm.xml"), ctx, record), SOAP_OK);
		std::int32_t mask = -1;
		CXmlTranslator::getPermissions(mask, &record);
		EXPECT_EQ(mask, c.expected);
	}
	std::int32_t mask = -1;
	CXmlTranslator::getPermissions(mask, nullptr);
	EXPECT_EQ(mask, 0);
}

TEST_F(XmlTranslatorTest, DirectoriesRoundTripThroughAFileAndUncarriedBitsAreLost)
{
	const std::vector<CXmlDirectory> directories = {
		{L"home", L"/srv/ftp/%USER%", 0xFFFF},
		{L"Übung & <Test>", L"/data/é", CXmlTranslator::kPermUpload | CXmlTranslator::kPermShare},
		{L"", L"", 0},
	};
	{
		CSoapContext ctx(kConfigGraphWriteMode);
		ns1__directoryList doc;
		doc.soap_default(ctx.get());
		for (const CXmlDirectory& d : directories) {
			ns1__VirtualDirectory* record = soap_new_ns1__VirtualDirectory(ctx.get());
			CXmlTranslator::getVirtualDirectory(ctx.get(), record, d);
			doc.root.push_back(record);
		}
		ASSERT_EQ(writeDocument(path("dirs.xml"), ctx, doc), SOAP_OK);
	}
	CSoapContext ctx(kConfigReadMode);
	ns1__directoryList doc;
	ASSERT_EQ(readDocument(path("dirs.xml"), ctx, doc), SOAP_OK);
	ASSERT_EQ(doc.root.size(), directories.size());
	for (std::size_t i = 0; i < directories.size(); ++i) {
		SCOPED_TRACE(i);
		CXmlDirectory back;
		CXmlTranslator::getVirtualDirectory(back, doc.root[i]);
		CXmlDirectory expected = directories[i];
		expected.permissions &= ~(4 | 8 | 0xFFFF0000); // bits with no attribute
		EXPECT_EQ(back, expected);
	}
}

// ---- Protocols and group-inheritable properties ----

TEST_F(XmlTranslatorTest, ProtocolsAndPrioritiesConvertBothWays)
{
	CSoapContext ctx(kConfigGraphWriteMode);
	for (std::int32_t mask = 0; mask < 32; ++mask) {
		for (std::int32_t priority : {0, 1}) {
			ns1__ProtocolsAllowed* record = soap_new_ns1__ProtocolsAllowed(ctx.get());
			CXmlTranslator::getProtocolsAllowed(ctx.get(), record, mask, priority);
			std::int32_t backMask = -1;
			std::int32_t backPriority = -1;
			CXmlTranslator::getProtocolsAllowed(backMask, backPriority, record, 7);
			EXPECT_EQ(backMask, mask);
			EXPECT_EQ(backPriority, priority);
		}
	}
	ns1__ProtocolsAllowed* record = soap_new_ns1__ProtocolsAllowed(ctx.get());
	record->sftp = true;
	record->https = true;
	std::int32_t mask = 0;
	std::int32_t priority = 0;
	CXmlTranslator::getProtocolsAllowed(mask, priority, record, CXmlTranslator::kPriorityGroup);
	EXPECT_EQ(mask, CXmlTranslator::kProtocolSftp | CXmlTranslator::kProtocolHttps);
	EXPECT_EQ(priority, CXmlTranslator::kPriorityGroup) << "no priority attribute: the caller's default";
	std::int32_t untouched = 99;
	CXmlTranslator::getProtocolsAllowed(untouched, nullptr);
	EXPECT_EQ(untouched, 99);
}

TEST_F(XmlTranslatorTest, PropertiesTakeTheDefaultPriorityWhenTheValueIsAbsent)
{
	CSoapContext ctx(kConfigGraphWriteMode);
	struct Case {
		const char* label;
		bool hasValue;
		bool hasPriority;
		std::int32_t expectedValue;
		std::int32_t expectedPriority;
	} cases[] = {
		{"value and group", true, true, 42, 1},
		{"value only keeps the caller's priority", true, false, 42, 5},
		{"priority only", false, true, 0, 9},
		{"neither", false, false, 0, 9},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ns1__UserPropertyInt* record = soap_new_ns1__UserPropertyInt(ctx.get());
		if (c.hasValue)
			record->value = newValue(ctx.get(), 42);
		if (c.hasPriority)
			record->priority = newValue(ctx.get(), ns1__UserPropertyPriority__group);
		std::int32_t value = -1;
		std::int32_t priority = 5;
		CXmlTranslator::getUserProperty(value, priority, record, 9);
		EXPECT_EQ(value, c.expectedValue);
		EXPECT_EQ(priority, c.expectedPriority);
	}

	// Writers of each kind, read back.
	ns1__UserPropertyBool* b = soap_new_ns1__UserPropertyBool(ctx.get());
	CXmlTranslator::getUserProperty(ctx.get(), b, true, 1);
	ns1__UserPropertyULong* u = soap_new_ns1__UserPropertyULong(ctx.get());
	CXmlTranslator::getUserProperty(ctx.get(), u, std::uint64_t{1} << 40, 0);
	ns1__UserPropertyDateTime* t = soap_new_ns1__UserPropertyDateTime(ctx.get());
	CXmlTranslator::getUserProperty(ctx.get(), t, std::int64_t{1700000000}, 1);
	ns1__UserPropertyDateTime* never = soap_new_ns1__UserPropertyDateTime(ctx.get());
	CXmlTranslator::getUserProperty(ctx.get(), never, std::int64_t{0}, 0);

	bool bv = false;
	std::uint64_t uv = 0;
	std::int64_t tv = 0;
	std::int32_t p = -1;
	CXmlTranslator::getUserProperty(bv, p, b, 0);
	EXPECT_TRUE(bv);
	EXPECT_EQ(p, 1);
	CXmlTranslator::getUserProperty(uv, p, u, 1);
	EXPECT_EQ(uv, std::uint64_t{1} << 40);
	EXPECT_EQ(p, 0);
	CXmlTranslator::getUserProperty(tv, p, t, 0);
	EXPECT_EQ(tv, 1700000000);
	EXPECT_EQ(never->value, nullptr) << "a time below 1 is left out";
	ASSERT_NE(never->priority, nullptr);
	CXmlTranslator::getUserProperty(tv, p, never, 1);
	EXPECT_EQ(tv, 0);
	EXPECT_EQ(p, 1);
}

// ---- Passwords ----

TEST_F(XmlTranslatorTest, PlainPasswordsAreHashedBeforeTheyAreWritten)
{
	CPassword plain;
	plain.setPlainText(L"Sécret-1");
	plain.lastChange = 1234;
	plain.noExpire = true;
	const CPassword original = plain;

	struct Case {
		const char* label;
		void (*write)(soap*, ns1__Password*, const CPassword&);
		ns1__PasswordType type;
		int iterations;
	} cases[] = {
		{"user", &CXmlTranslator::getUserPassword, ns1__PasswordType__pbkdf2HmacSha256, 5000},
		{"administrator", &CXmlTranslator::getAdminPassword, ns1__PasswordType__pbkdf2HmacSha512, 10000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		std::wstring firstValue;
		for (int save = 0; save < 2; ++save) {
			const std::string file = path("password.xml");
			{
				CSoapContext ctx(kConfigGraphWriteMode);
				ns1__Password record;
				record.soap_default(ctx.get());
				c.write(ctx.get(), &record, plain);
				ASSERT_EQ(writeDocument(file, ctx, record), SOAP_OK);
			}
			const std::string text = readFile(file);
			EXPECT_EQ(text.find("Sécret"), std::string::npos) << text;
			EXPECT_EQ(text.find("plain"), std::string::npos) << text;

			CSoapContext ctx(kConfigReadMode);
			ns1__Password record;
			ASSERT_EQ(readDocument(file, ctx, record), SOAP_OK);
			EXPECT_EQ(record.type, c.type);
			ASSERT_NE(record.i, nullptr);
			EXPECT_EQ(*record.i, c.iterations);
			CPassword back;
			CXmlTranslator::getPassword(back, &record);
			EXPECT_TRUE(back.isEqual(std::wstring(L"Sécret-1")));
			EXPECT_FALSE(back.isEqual(std::wstring(L"Sécret-2")));
			EXPECT_EQ(back.lastChange, 1234);
			EXPECT_TRUE(back.noExpire);
			if (save == 0)
				firstValue = record.value;
			else
				EXPECT_NE(record.value, firstValue) << "every save hashes with a new salt";
		}
	}
	EXPECT_EQ(plain, original);
	EXPECT_EQ(plain.type, CPassword::plain);
}

TEST_F(XmlTranslatorTest, AnAdministratorWithoutAPasswordIsWrittenWithoutOne)
{
	// Hashing the empty text would store a password that anyone knows.
	CPassword nothing;
	CPassword emptyText;
	emptyText.setPlainText(L"");
	for (const CPassword& password : {nothing, emptyText}) {
		CSoapContext ctx(kConfigGraphWriteMode);
		ns1__Password record;
		record.soap_default(ctx.get());
		CXmlTranslator::getAdminPassword(ctx.get(), &record, password);
		EXPECT_EQ(record.type, ns1__PasswordType__plain);
		EXPECT_TRUE(record.value.empty());
		EXPECT_EQ(record.i, nullptr);
	}
}

TEST_F(XmlTranslatorTest, StoredPasswordFormsAreReadAsTheyAre)
{
	CPassword hashed;
	hashed.setPassword(L"pw", CPassword::SHA256, 1);
	std::wstring stored;
	hashed.getStoredValue(stored);

	CSoapContext ctx(kConfigReadMode);
	struct Case {
		const char* label;
		ns1__PasswordType type;
		std::wstring value;
		int* i;
		std::int32_t expectedType;
		std::int32_t expectedIterations;
	} cases[] = {
		{"plain read from an older file", ns1__PasswordType__plain, L"clear", nullptr, CPassword::plain, 1},
		{"sha256", ns1__PasswordType__sha256, stored, newValue(ctx.get(), 77), CPassword::SHA256, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ns1__Password* record = soap_new_ns1__Password(ctx.get());
		record->type = c.type;
		record->value = c.value;
		record->i = c.i;
		CPassword back;
		CXmlTranslator::getPassword(back, record);
		EXPECT_EQ(back.type, c.expectedType);
		EXPECT_EQ(back.iterations, c.expectedIterations);
		EXPECT_EQ(back.lastChange, 0);
		EXPECT_FALSE(back.noExpire);
	}

	// A PBKDF2 value without "i" reads with one iteration.
	CPassword pbkdf2;
	pbkdf2.setPassword(L"pw", CPassword::PBKDF2_HMAC_SHA256, 1);
	pbkdf2.getStoredValue(stored);
	ns1__Password* record = soap_new_ns1__Password(ctx.get());
	record->type = ns1__PasswordType__pbkdf2HmacSha256;
	record->value = stored;
	CPassword back;
	CXmlTranslator::getPassword(back, record);
	EXPECT_EQ(back.type, CPassword::PBKDF2_HMAC_SHA256);
	EXPECT_EQ(back.iterations, 1);
	EXPECT_TRUE(back.isEqual(std::wstring(L"pw")));

	CPassword untouched;
	untouched.setPlainText(L"x");
	CXmlTranslator::getPassword(untouched, nullptr);
	EXPECT_TRUE(untouched.isEqual(std::wstring(L"x")));
}

// ---- Second factor ----

TEST_F(XmlTranslatorTest, SecondFactorStatusTypeFormatAndProtectionConvert)
{
	CSoapContext ctx(kConfigGraphWriteMode);
	struct WriteCase {
		std::int32_t status;
		ns1__MultiFactorAuthenticationStatus written;
		std::int32_t readBack;
	} writes[] = {
		{CMultiFactorAuthentication::Disabled, ns1__MultiFactorAuthenticationStatus__disabled,
			CMultiFactorAuthentication::Disabled},
		{CMultiFactorAuthentication::Pending, ns1__MultiFactorAuthenticationStatus__disabled,
			CMultiFactorAuthentication::Disabled},
		{CMultiFactorAuthentication::Enabled, ns1__MultiFactorAuthenticationStatus__enabled,
			CMultiFactorAuthentication::Enabled},
		{CMultiFactorAuthentication::LockedOut, ns1__MultiFactorAuthenticationStatus__lockedOut,
			CMultiFactorAuthentication::LockedOut},
	};
	for (const WriteCase& c : writes) {
		SCOPED_TRACE(c.status);
		CMultiFactorAuthentication mfa;
		mfa.type = 3;
		mfa.format = 1;
		mfa.protection = CMultiFactorAuthentication::kProtectionPassword;
		mfa.key = L"PROTECTED-TEXT";
		mfa.status = c.status;
		mfa.failedAttempts = c.status == CMultiFactorAuthentication::LockedOut ? 11 : 0;
		ns1__MultiFactorAuthentication* record = CXmlTranslator::getMultiFactorAuthentication(ctx.get(), mfa);
		ASSERT_NE(record, nullptr);
		ASSERT_NE(record->status, nullptr);
		EXPECT_EQ(*record->status, c.written);
		EXPECT_EQ(record->failedAttempts != nullptr, mfa.failedAttempts != 0);
		EXPECT_EQ(record->allowed, nullptr);
		EXPECT_EQ(record->validated, nullptr);
		ASSERT_NE(record->value, nullptr);
		EXPECT_EQ(record->value->key, L"PROTECTED-TEXT") << "an already protected key is written as it is";
		EXPECT_TRUE(record->value->__item.empty());
		CMultiFactorAuthentication back;
		CXmlTranslator::getMultiFactorAuthentication(back, record);
		EXPECT_EQ(back.status, c.readBack);
		EXPECT_EQ(back.type, 3);
		EXPECT_EQ(back.format, 1);
		EXPECT_EQ(back.protection, CMultiFactorAuthentication::kProtectionPassword);
		EXPECT_EQ(back.failedAttempts, mfa.failedAttempts);
	}

	struct ReadCase {
		const char* label;
		bool* validated;
		ns1__MultiFactorAuthenticationStatus* status;
		ns1__MultiFactorAuthenticationValueFormat format;
		std::int32_t expectedStatus;
		std::int32_t expectedFormat;
	} reads[] = {
		{"validated wins over lockedOut", newBool(ctx.get(), true),
			newValue(ctx.get(), ns1__MultiFactorAuthenticationStatus__lockedOut),
			ns1__MultiFactorAuthenticationValueFormat__base64, CMultiFactorAuthentication::Enabled, 3},
		{"validated false", newBool(ctx.get(), false), nullptr, ns1__MultiFactorAuthenticationValueFormat__none,
			CMultiFactorAuthentication::Disabled, 0},
		{"no status", nullptr, nullptr, ns1__MultiFactorAuthenticationValueFormat__base32,
			CMultiFactorAuthentication::Disabled, 2},
		{"directory attribute", nullptr, nullptr, ns1__MultiFactorAuthenticationValueFormat__directoryAttribute,
			CMultiFactorAuthentication::Disabled, 4},
	};
	for (const ReadCase& c : reads) {
		SCOPED_TRACE(c.label);
		ns1__MultiFactorAuthentication* record = soap_new_ns1__MultiFactorAuthentication(ctx.get());
		record->validated = c.validated;
		record->status = c.status;
		record->value = soap_new_ns1__MultiFactorAuthenticationValue(ctx.get());
		record->value->format = c.format;
		record->value->key = L"K";
		CMultiFactorAuthentication back;
		back.type = 4;
		CXmlTranslator::getMultiFactorAuthentication(back, record);
		EXPECT_EQ(back.status, c.expectedStatus);
		EXPECT_EQ(back.format, c.expectedFormat);
		EXPECT_EQ(back.type, 0) << "an absent type reads as none";
		EXPECT_EQ(back.protection, 0);
		EXPECT_EQ(back.key, L"K");
	}

	// A record without a secret changes nothing.
	CMultiFactorAuthentication kept;
	kept.status = CMultiFactorAuthentication::Enabled;
	ns1__MultiFactorAuthentication* empty = soap_new_ns1__MultiFactorAuthentication(ctx.get());
	empty->status = newValue(ctx.get(), ns1__MultiFactorAuthenticationStatus__lockedOut);
	CXmlTranslator::getMultiFactorAuthentication(kept, empty);
	EXPECT_EQ(kept.status, CMultiFactorAuthentication::Enabled);
}

TEST_F(XmlTranslatorTest, ClearSecondFactorKeysAreWrittenProtected)
{
	CMultiFactorAuthentication mfa;
	mfa.type = 1;
	mfa.protection = CMultiFactorAuthentication::kProtectionNone;
	mfa.key = L"JBSWY3DPEHPK3PXP";
	mfa.status = CMultiFactorAuthentication::Enabled;
	{
		CSoapContext ctx(kConfigGraphWriteMode);
		ns1__UserPropertyAuthentication2 doc;
		doc.soap_default(ctx.get());
		doc.twoFactor = CXmlTranslator::getMultiFactorAuthentication(ctx.get(), mfa);
		ASSERT_EQ(writeDocument(path("mfa.xml"), ctx, doc), SOAP_OK);
	}
	const std::string text = readFile(path("mfa.xml"));
	EXPECT_EQ(text.find("JBSWY3DPEHPK3PXP"), std::string::npos) << text;
	EXPECT_NE(text.find("prot=\"simple\""), std::string::npos) << text;
	EXPECT_EQ(mfa.protection, CMultiFactorAuthentication::kProtectionNone) << "the caller's value is unchanged";

	CSoapContext ctx(kConfigReadMode);
	ns1__UserPropertyAuthentication2 doc;
	ASSERT_EQ(readDocument(path("mfa.xml"), ctx, doc), SOAP_OK);
	CMultiFactorAuthentication back;
	CXmlTranslator::getMultiFactorAuthentication(back, doc.twoFactor);
	EXPECT_EQ(back.protection, CMultiFactorAuthentication::kProtectionBuiltIn);
	EXPECT_EQ(back.getKey(L""), L"JBSWY3DPEHPK3PXP");
	EXPECT_EQ(back.status, CMultiFactorAuthentication::Enabled);

	// A directory attribute's name is no secret and stays readable.
	CMultiFactorAuthentication attribute;
	attribute.format = 4;
	attribute.key = L"extensionAttribute7";
	CSoapContext w(kConfigGraphWriteMode);
	ns1__MultiFactorAuthentication* record = CXmlTranslator::getMultiFactorAuthentication(w.get(), attribute);
	EXPECT_EQ(record->value->key, L"extensionAttribute7");
}

TEST_F(XmlTranslatorTest, SecondFactorSettingsFollowTheirFallbacks)
{
	CSoapContext ctx(kConfigGraphWriteMode);
	bool* yes = newBool(ctx.get(), true);
	bool* no = newBool(ctx.get(), false);
	struct Case {
		const char* label;
		bool* allowed;
		bool* required;
		bool* requiredSSH;
		ns1__MFAEnforcementPolicy* policy;
		bool* requiredFTP;
		MfaOptions expected;
	} cases[] = {
		{"nothing", nullptr, nullptr, nullptr, nullptr, nullptr, {true, false, false, kMfaPolicyIfEnabled}},
		{"required forces allowed and the SSH policy", no, yes, nullptr, nullptr, nullptr,
			{true, true, true, kMfaPolicyRequired}},
		{"older requiredSSH false", no, yes, no, nullptr, no, {true, true, false, kMfaPolicyIfEnabled}},
		{"policy wins over requiredSSH", no, no, yes, newValue(ctx.get(), ns1__MFAEnforcementPolicy__never), no,
			{false, false, false, kMfaPolicyNever}},
		{"policy required", nullptr, nullptr, nullptr,
			newValue(ctx.get(), ns1__MFAEnforcementPolicy__required), nullptr,
			{true, false, false, kMfaPolicyRequired}},
		{"ftp alone", no, nullptr, nullptr, newValue(ctx.get(), ns1__MFAEnforcementPolicy__ifEnabled), yes,
			{true, false, true, kMfaPolicyIfEnabled}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ns1__MultiFactorAuthenticationSettings* record = soap_new_ns1__MultiFactorAuthenticationSettings(ctx.get());
		record->allowed = c.allowed;
		record->required = c.required;
		record->requiredSSH = c.requiredSSH;
		record->MFAPolicySSH = c.policy;
		record->requiredFTP = c.requiredFTP;
		MfaOptions back{false, true, true, 7};
		CXmlTranslator::getMultiFactorAuthenticationSettings(back, record);
		EXPECT_EQ(back.allowed, c.expected.allowed);
		EXPECT_EQ(back.requiredHttp, c.expected.requiredHttp);
		EXPECT_EQ(back.requiredFtp, c.expected.requiredFtp);
		EXPECT_EQ(back.policySsh, c.expected.policySsh);
	}

	// The writer: three flags and the policy, never requiredSSH.
	for (std::uint8_t policy : {kMfaPolicyNever, kMfaPolicyIfEnabled, kMfaPolicyRequired, std::uint8_t{9}}) {
		SCOPED_TRACE(policy);
		const MfaOptions options{false, true, false, policy};
		ns1__MultiFactorAuthenticationSettings* record =
			CXmlTranslator::getMultiFactorAuthenticationSettings(ctx.get(), options);
		EXPECT_EQ(record->requiredSSH, nullptr);
		MfaOptions back;
		CXmlTranslator::getMultiFactorAuthenticationSettings(back, record);
		EXPECT_EQ(back.requiredHttp, true);
		EXPECT_EQ(back.policySsh, policy == 9 ? kMfaPolicyIfEnabled : policy);
	}
}

// ---- SSH keys and embedded files ----

TEST_F(XmlTranslatorTest, SshKeyWriterChoosesOneKeyElement)
{
	const std::string keyFile = path("alice.pub");
	writeFile(keyFile, "ssh-ed25519 AAAAC3Nz alice@host\n");
	const std::wstring wkey = convert::Utf8ToWide(keyFile);
	CSoapContext ctx(kConfigGraphWriteMode);
	struct Case {
		const char* label;
		CXmlSshAuthentication settings;
		bool embed;
		ns1__AuthenticationMethod method;
		int keys;
		ns1__AuthenticationMethodContentType type;
		std::wstring text;
	} cases[] = {
		{"embedded file", {1, 0, wkey}, true, ns1__AuthenticationMethod__public_USCOREkey, 1,
			ns1__AuthenticationMethodContentType__fileContentBase64,
			base64EncodeWide(L"ssh-ed25519 AAAAC3Nz alice@host\n")},
		{"path without embedding", {2, 0, wkey}, false,
			ns1__AuthenticationMethod__password_USCOREand_USCOREpublic_USCOREkey, 1,
			ns1__AuthenticationMethodContentType__filePath, wkey},
		{"missing file is kept as a path", {3, 0, L"/no/such.pub"}, true,
			ns1__AuthenticationMethod__password_USCOREor_USCOREpublic_USCOREkey, 1,
			ns1__AuthenticationMethodContentType__filePath, L"/no/such.pub"},
		{"directory attribute, even empty", {7, 1, L""}, true, ns1__AuthenticationMethod__password, 1,
			ns1__AuthenticationMethodContentType__directoryAttribute, L""},
		{"no key", {0, 0, L""}, true, ns1__AuthenticationMethod__password, 0,
			ns1__AuthenticationMethodContentType__filePath, L""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ns1__SshAuthentication* record = CXmlTranslator::getSshAuthentication(ctx.get(), c.settings, c.embed);
		ASSERT_NE(record, nullptr);
		ASSERT_NE(record->method, nullptr);
		EXPECT_EQ(*record->method, c.method);
		ASSERT_EQ(record->publicKey.size(), static_cast<std::size_t>(c.keys));
		if (c.keys == 0)
			continue;
		ASSERT_NE(record->publicKey[0]->contentType, nullptr);
		EXPECT_EQ(*record->publicKey[0]->contentType, c.type);
		EXPECT_EQ(record->publicKey[0]->__item, c.text);
	}
}

TEST_F(XmlTranslatorTest, SshKeyReaderTakesTheLastKeyAndWritesEmbeddedKeysIntoTheAccountFolder)
{
	const std::wstring folder = CXmlTranslator::getPublicKeyFolder(convert::Utf8ToWide(dir()), L"users", L"alice");
	ASSERT_FALSE(folder.empty());
	CSoapContext ctx(kConfigGraphWriteMode);
	auto key = [&](ns1__AuthenticationMethodContentType type, const std::wstring& text) {
		ns1__SshPublicKey* k = soap_new_ns1__SshPublicKey(ctx.get());
		k->contentType = newValue(ctx.get(), type);
		k->__item = text;
		return k;
	};
	ns1__SshAuthentication* record = soap_new_ns1__SshAuthentication(ctx.get());
	record->method = newValue(ctx.get(), ns1__AuthenticationMethod__public_USCOREkey);
	record->publicKey = {key(ns1__AuthenticationMethodContentType__directoryAttribute, L"sshKey"),
		key(ns1__AuthenticationMethodContentType__fileContentBase64, base64EncodeWide(L"ssh-rsa AAAAB3 k\n"))};

	CXmlSshAuthentication settings{0, 1, L"old"};
	CXmlTranslator::getSshAuthentication(settings, record, folder, L"alice");
	EXPECT_EQ(settings.method, 1);
	EXPECT_EQ(settings.keySource, CXmlSshAuthentication::kKeyFromFile);
	EXPECT_EQ(folder, convert::Utf8ToWide(dir()) + L"/publickeys/users/alice");
	EXPECT_EQ(settings.keyLocation, folder + L"/pubkeyfile.pub");
	EXPECT_EQ(readFile(dir() + "/publickeys/users/alice/pubkeyfile.pub"), "ssh-rsa AAAAB3 k\n");

	// The other order: the directory attribute decides.
	std::swap(record->publicKey[0], record->publicKey[1]);
	CXmlTranslator::getSshAuthentication(settings, record, folder, L"alice");
	EXPECT_EQ(settings.keySource, CXmlSshAuthentication::kKeyFromDirectoryAttribute);
	EXPECT_EQ(settings.keyLocation, L"sshKey");

	// An absent method leaves the method; a null record changes nothing.
	record->method = nullptr;
	settings.method = 3;
	CXmlTranslator::getSshAuthentication(settings, record, folder, L"alice");
	EXPECT_EQ(settings.method, 3);
	const CXmlSshAuthentication before = settings;
	CXmlTranslator::getSshAuthentication(settings, nullptr, folder, L"alice");
	EXPECT_EQ(settings, before);
}

TEST_F(XmlTranslatorTest, NamesFromADocumentNeverLeadOutsideTheirFolder)
{
	const std::wstring data = convert::Utf8ToWide(dir()) + L"/data";
	struct Case {
		std::wstring name;
		bool safe;
	} cases[] = {
		{L"alice", true}, {L"Mü ller.x", true}, {L"..", false}, {L".", false}, {L"", false},
		{L"../evil", false}, {L"a/b", false}, {L"a\\b", false}, {std::wstring(L"a\0b", 3), false},
		{L"..hidden", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(convert::WideToUtf8(c.name));
		EXPECT_EQ(CXmlTranslator::isSafeFileName(c.name), c.safe);
		const std::wstring folder = CXmlTranslator::getPublicKeyFolder(data, L"users", c.name);
		EXPECT_EQ(folder.empty(), !c.safe);
		// A key for an unsafe name is refused even with a folder of the caller's making.
		const std::wstring handMade = data + L"/publickeys/users/" + c.name;
		const std::wstring written = CXmlTranslator::writePublicKeyToFile(handMade, c.name, L"ssh-ed25519 AAAA");
		EXPECT_EQ(written.empty(), !c.safe);

		// Embedded content under that name.
		CSoapContext ctx(kConfigGraphWriteMode);
		ns1__FilePathOrContent* record = soap_new_ns1__FilePathOrContent(ctx.get());
		record->contentType = newValue(ctx.get(), ns1__enum_1__fileContentBase64);
		record->contentName = CXmlTranslator::getOptionalString(ctx.get(), c.name);
		record->__item = base64EncodeWide(L"content");
		const std::wstring result = CXmlTranslator::getFilePathOrContent(record, data + L"/logos");
		EXPECT_EQ(result.empty(), !c.safe);
	}
	// Nothing was written outside the data folder.
	for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
		const std::string p = entry.path().string();
		EXPECT_EQ(p.rfind(dir() + "/data", 0), 0u) << p;
	}
	EXPECT_FALSE(std::filesystem::exists(path("evil")));

	// A key folder that does not end in the account's name is refused.
	EXPECT_TRUE(CXmlTranslator::writePublicKeyToFile(data + L"/elsewhere", L"bob", L"k").empty());
	// A symbolic link in the key's place is not followed.
	const std::wstring carol = CXmlTranslator::getPublicKeyFolder(data, L"users", L"carol");
	std::filesystem::create_directories(convert::WideToUtf8(carol));
	std::filesystem::create_symlink(path("outside.txt"), convert::WideToUtf8(carol) + "/pubkeyfile.pub");
	EXPECT_TRUE(CXmlTranslator::writePublicKeyToFile(carol, L"carol", L"k").empty());
	EXPECT_FALSE(std::filesystem::exists(path("outside.txt")));
}

TEST_F(XmlTranslatorTest, FilePathOrContentEmbedsAndRestoresAFileByteForByte)
{
	// Bytes that are not UTF-8 text survive the trip.
	const std::string bytes = std::string("-----BEGIN CERT-----\r\n\xff\xfe\x01\x80 \xc3\xa9\n", 30);
	writeFile(path("server.pem"), bytes);
	const std::wstring source = wpath("server.pem");
	const std::wstring folder = wpath("restored");
	{
		CSoapContext ctx(kConfigGraphWriteMode);
		ns1__ListenerOpts opts;
		opts.soap_default(ctx.get());
		opts.headerLogo = CXmlTranslator::getFilePathOrContent(ctx.get(), source, true);
		opts.loginIcon = CXmlTranslator::getFilePathOrContent(ctx.get(), source, false);
		ASSERT_NE(opts.headerLogo, nullptr);
		ASSERT_NE(opts.headerLogo->contentName, nullptr);
		EXPECT_EQ(*opts.headerLogo->contentName, L"server.pem");
		EXPECT_EQ(*opts.headerLogo->contentType, ns1__enum_1__fileContentBase64);
		EXPECT_EQ(*opts.loginIcon->contentType, ns1__enum_1__filePath);
		EXPECT_EQ(opts.loginIcon->__item, source);
		ns1__FilePathOrContent* missing = CXmlTranslator::getFilePathOrContent(ctx.get(), wpath("nope.pem"), true);
		EXPECT_EQ(*missing->contentType, ns1__enum_1__filePath);
		ASSERT_EQ(writeDocument(path("opts.xml"), ctx, opts), SOAP_OK);
	}
	CSoapContext ctx(kConfigReadMode);
	ns1__ListenerOpts opts;
	ASSERT_EQ(readDocument(path("opts.xml"), ctx, opts), SOAP_OK);
	const std::wstring restored = CXmlTranslator::getFilePathOrContent(opts.headerLogo, folder);
	EXPECT_EQ(restored, folder + L"/server.pem");
	EXPECT_EQ(readFile(path("restored/server.pem")), bytes);
	EXPECT_EQ(CXmlTranslator::getFilePathOrContent(opts.loginIcon, folder), source);

	// Records without a name or with plain text.
	ns1__FilePathOrContent* unnamed = soap_new_ns1__FilePathOrContent(ctx.get());
	unnamed->contentType = newValue(ctx.get(), ns1__enum_1__fileContentBase64);
	unnamed->__item = base64EncodeWide(L"x");
	EXPECT_EQ(CXmlTranslator::getFilePathOrContent(unnamed, folder), L"");
	ns1__FilePathOrContent* text = soap_new_ns1__FilePathOrContent(ctx.get());
	text->contentType = newValue(ctx.get(), ns1__enum_1__fileContentText);
	text->__item = L"<svg/>";
	EXPECT_EQ(CXmlTranslator::getFilePathOrContent(text, folder), L"<svg/>");
	EXPECT_EQ(CXmlTranslator::getFilePathOrContent(nullptr, folder), L"");
}

TEST_F(XmlTranslatorTest, SmallConversionsLeaveEmptyTextsOut)
{
	CSoapContext ctx(kConfigGraphWriteMode);
	EXPECT_EQ(CXmlTranslator::getOptionalString(ctx.get(), L""), nullptr);
	std::wstring* text = CXmlTranslator::getOptionalString(ctx.get(), L"Zürich");
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(*text, L"Zürich");
	EXPECT_EQ(CXmlTranslator::getString(text), L"Zürich");
	EXPECT_EQ(CXmlTranslator::getString(nullptr), L"");
	bool* flag = CXmlTranslator::getOptionalBool(ctx.get(), false);
	ASSERT_NE(flag, nullptr);
	EXPECT_FALSE(*flag);
	for (std::int32_t m = -2; m <= 5; ++m) {
		const std::int32_t expected = m >= 1 && m <= 3 ? m : 0;
		EXPECT_EQ(CXmlTranslator::getSshAuthenticationMethod(m), expected);
		EXPECT_EQ(CXmlTranslator::getXmlSshAuthenticationMethod(m), expected);
	}

	// The current authentication form from its three parts.
	ns1__UserPropertyAuthentication3* auth = soap_new_ns1__UserPropertyAuthentication3(ctx.get());
	CXmlTranslator::getUserPropertyAuthentication(ctx.get(), auth, CXmlSshAuthentication{1, 1, L"attr"},
		MfaOptions{true, false, true, kMfaPolicyNever}, 1, false);
	ASSERT_NE(auth->priority, nullptr);
	EXPECT_EQ(*auth->priority, ns1__UserPropertyPriority__group);
	ASSERT_NE(auth->ssh, nullptr);
	EXPECT_EQ(auth->ssh->publicKey.size(), 1u);
	ASSERT_NE(auth->mfa, nullptr);
	ASSERT_NE(auth->mfa->requiredFTP, nullptr);
	EXPECT_TRUE(*auth->mfa->requiredFTP);
}

} // namespace
