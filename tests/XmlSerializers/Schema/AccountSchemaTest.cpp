// The account records of the configuration schema (value-and-priority
// wrappers, protocols, SSH keys, second factors, passwords, group lists,
// directories and permission sets) through real files: round trips, the
// exact XML they write, strict reading with the runtime's error codes,
// graph-mode sharing and validity against the generated XML schema.

#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace serialize;
using schematest::readDocument;
using schematest::readFile;
using schematest::writeDocument;
using schematest::writeFile;

namespace {

template <class T>
T* newValue(soap* s, T value)
{
	T* p = static_cast<T*>(soap_malloc(s, sizeof(T)));
	*p = value;
	return p;
}

std::wstring* newText(soap* s, const std::wstring& text)
{
	std::wstring* p = soap_new_std__wstring(s);
	*p = text;
	return p;
}

// Validates a written file with xmllint against a schema that imports the
// generated ns1.xsd (its path comes from the build) and declares the root.
int validate(const std::string& dir, const std::string& document, const std::string& rootType, std::string& messages)
{
	const std::string wrapper = dir + "/account-root.xsd";
	writeFile(wrapper,
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		"<schema xmlns=\"http://www.w3.org/2001/XMLSchema\"\n"
		"  xmlns:ns1=\"http://schemas.quillmar.net/common\">\n"
		"  <import namespace=\"http://schemas.quillmar.net/common\" schemaLocation=\"" QUILLMAR_SCHEMA_XSD "\"/>\n"
		"  <element name=\"quillmar\" type=\"ns1:" + rootType + "\"/>\n"
		"</schema>\n");
	const std::string log = dir + "/xmllint-account.log";
	const std::string command =
		"xmllint --noout --nonet --schema '" + wrapper + "' '" + document + "' >'" + log + "' 2>&1";
	const int status = std::system(command.c_str());
	messages = readFile(log);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AccountSchemaTest : public schematest::TempDirTest {
protected:
	// Writes the document in graph mode and reads it back strictly into `back`.
	template <class Doc>
	void roundTrip(Doc& doc, CSoapContext& writeCtx, CSoapContext& readCtx, Doc& back, std::string& text)
	{
		const std::string file = path("doc.xml");
		ASSERT_EQ(writeDocument(file, writeCtx, doc), SOAP_OK);
		text = readFile(file);
		ASSERT_EQ(readDocument(file, readCtx, back), SOAP_OK) << text;
	}

	// Reads the text strictly as the given root type; returns the runtime's code.
	template <class Doc>
	int readText(const std::string& text, soap_mode mode = kConfigReadMode)
	{
		const std::string file = path("in.xml");
		writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text);
		CSoapContext ctx(mode);
		Doc doc;
		return readDocument(file, ctx, doc);
	}
};

TEST_F(AccountSchemaTest, ValueAndPriorityWrappersRoundTripAndEmptyOnesReadAsAbsent)
{
	CSoapContext w(kConfigGraphWriteMode);
	{
		ns1__UserPropertyString doc;
		doc.soap_default(w.get());
		doc.value = newText(w.get(), L"10.0.0.1,192.168.*.*,Zürich");
		doc.priority = newValue(w.get(), ns1__UserPropertyPriority__group);
		CSoapContext r(kConfigReadMode);
		ns1__UserPropertyString back;
		std::string text;
		roundTrip(doc, w, r, back, text);
		ASSERT_NE(back.value, nullptr);
		EXPECT_EQ(*back.value, L"10.0.0.1,192.168.*.*,Zürich");
		ASSERT_NE(back.priority, nullptr);
		EXPECT_EQ(*back.priority, ns1__UserPropertyPriority__group);
		EXPECT_NE(text.find("priority=\"group\""), std::string::npos) << text;
	}
	{
		ns1__UserPropertyDateTime doc;
		doc.soap_default(w.get());
		doc.value = newValue<time_t>(w.get(), 1700000000);
		doc.priority = newValue(w.get(), ns1__UserPropertyPriority__user);
		CSoapContext r(kConfigReadMode);
		ns1__UserPropertyDateTime back;
		std::string text;
		roundTrip(doc, w, r, back, text);
		ASSERT_NE(back.value, nullptr);
		EXPECT_EQ(*back.value, 1700000000);
		EXPECT_NE(text.find("value=\"2023-11-14T22:13:20Z\""), std::string::npos) << text;
	}
	{
		ns1__UserPropertyULong doc;
		doc.soap_default(w.get());
		doc.value = newValue<ULONG64>(w.get(), 18446744073709551615ULL);
		CSoapContext r(kConfigReadMode);
		ns1__UserPropertyULong back;
		std::string text;
		roundTrip(doc, w, r, back, text);
		ASSERT_NE(back.value, nullptr);
		EXPECT_EQ(*back.value, 18446744073709551615ULL);
		EXPECT_EQ(back.priority, nullptr);
	}
	{
		ns1__UserPropertyInt doc;
		doc.soap_default(w.get());
		doc.value = newValue(w.get(), -7);
		doc.priority = newValue(w.get(), ns1__UserPropertyPriority__group);
		CSoapContext r(kConfigReadMode);
		ns1__UserPropertyInt back;
		std::string text;
		roundTrip(doc, w, r, back, text);
		ASSERT_NE(back.value, nullptr);
		EXPECT_EQ(*back.value, -7);
	}

	// Boolean texts and numbers, and an element with neither attribute.
	struct BoolCase {
		const char* element;
		int error;
		int value; // -1: absent
		int priority;
	} cases[] = {
		{"<quillmar value=\"0\" priority=\"1\"/>", SOAP_OK, 0, 1},
		{"<quillmar value=\"true\" priority=\"group\"/>", SOAP_OK, 1, 1},
		{"<quillmar/>", SOAP_OK, -1, -1},
		{"<quillmar value=\"yes\"/>", SOAP_TYPE, -1, -1},
		{"<quillmar priority=\"2\"/>", SOAP_TYPE, -1, -1},
		{"<quillmar priority=\"\"/>", SOAP_EMPTY, -1, -1},
		{"<quillmar value=\"\"/>", SOAP_EMPTY, -1, -1},
	};
	for (const BoolCase& c : cases) {
		SCOPED_TRACE(c.element);
		const std::string file = path("bool.xml");
		writeFile(file, c.element);
		CSoapContext r(kConfigReadMode);
		ns1__UserPropertyBool back;
		ASSERT_EQ(readDocument(file, r, back), c.error);
		if (c.error != SOAP_OK)
			continue;
		if (c.value < 0) {
			EXPECT_EQ(back.value, nullptr);
		} else {
			ASSERT_NE(back.value, nullptr);
			EXPECT_EQ(*back.value, c.value == 1);
		}
		if (c.priority < 0) {
			EXPECT_EQ(back.priority, nullptr);
		} else {
			ASSERT_NE(back.priority, nullptr);
			EXPECT_EQ(static_cast<int>(*back.priority), c.priority);
		}
	}
}

TEST_F(AccountSchemaTest, ProtocolsAreAlwaysWrittenAllFiveAndEachIsRequired)
{
	CSoapContext w(kConfigGraphWriteMode);
	ns1__ProtocolsAllowed doc;
	doc.soap_default(w.get());
	CSoapContext r(kConfigReadMode);
	ns1__ProtocolsAllowed back;
	std::string text;
	roundTrip(doc, w, r, back, text);
	for (const char* name : {"ftp", "ftps", "sftp", "http", "https"})
		EXPECT_NE(text.find(std::string(" ") + name + "=\"false\""), std::string::npos) << name << text;
	EXPECT_EQ(text.find("priority"), std::string::npos);

	EXPECT_EQ(readText<ns1__ProtocolsAllowed>(
				  "<quillmar priority=\"group\" ftp=\"1\" ftps=\"false\" sftp=\"true\" http=\"0\" https=\"1\"/>"),
		SOAP_OK);
	// A missing flag fails the strict read; without strict reading it is false.
	const std::string missingHttps = "<quillmar ftp=\"1\" ftps=\"false\" sftp=\"true\" http=\"0\"/>";
	EXPECT_NE(readText<ns1__ProtocolsAllowed>(missingHttps), SOAP_OK);
	EXPECT_EQ(readText<ns1__ProtocolsAllowed>(missingHttps, SOAP_XML_IGNORENS | SOAP_C_UTFSTRING), SOAP_OK);
}

TEST_F(AccountSchemaTest, AuthenticationSettingsWithKeysAndSecondFactorRoundTrip)
{
	CSoapContext w(kConfigGraphWriteMode);
	ns1__UserPropertyAuthentication3 doc;
	doc.soap_default(w.get());
	doc.priority = newValue(w.get(), ns1__UserPropertyPriority__user);
	doc.ssh = soap_new_ns1__SshAuthentication(w.get());
	doc.ssh->method = newValue(w.get(), ns1__AuthenticationMethod__password_USCOREor_USCOREpublic_USCOREkey);
	const std::vector<std::pair<ns1__AuthenticationMethodContentType, std::wstring>> keys = {
		{ns1__AuthenticationMethodContentType__filePath, L"/srv/keys/alice.pub"},
		{ns1__AuthenticationMethodContentType__fileContentBase64, L"c3NoLWVkMjU1MTkgQUFBQQ=="},
		{ns1__AuthenticationMethodContentType__directoryAttribute, L""},
		{ns1__AuthenticationMethodContentType__fileContent, L"ssh-ed25519 AAAA <&> comment"},
	};
	for (const auto& [type, text] : keys) {
		ns1__SshPublicKey* key = soap_new_ns1__SshPublicKey(w.get());
		key->contentType = newValue(w.get(), type);
		key->__item = text;
		doc.ssh->publicKey.push_back(key);
	}
	doc.mfa = soap_new_ns1__MultiFactorAuthenticationSettings(w.get());
	doc.mfa->allowed = newValue(w.get(), true);
	doc.mfa->required = newValue(w.get(), false);
	doc.mfa->MFAPolicySSH = newValue(w.get(), ns1__MFAEnforcementPolicy__required);
	doc.mfa->requiredFTP = newValue(w.get(), true);

	CSoapContext r(kConfigReadMode);
	ns1__UserPropertyAuthentication3 back;
	std::string text;
	roundTrip(doc, w, r, back, text);
	EXPECT_NE(text.find("method=\"password_or_public_key\""), std::string::npos) << text;
	EXPECT_NE(text.find("<ns1:publicKey contentType=\"directoryAttribute\"/>"), std::string::npos) << text;
	EXPECT_NE(text.find("MFAPolicySSH=\"required\""), std::string::npos) << text;
	EXPECT_EQ(text.find("requiredSSH"), std::string::npos) << text;

	ASSERT_NE(back.ssh, nullptr);
	ASSERT_EQ(back.ssh->publicKey.size(), keys.size());
	for (std::size_t i = 0; i < keys.size(); ++i) {
		SCOPED_TRACE(i);
		ASSERT_NE(back.ssh->publicKey[i]->contentType, nullptr);
		EXPECT_EQ(*back.ssh->publicKey[i]->contentType, keys[i].first);
		EXPECT_EQ(back.ssh->publicKey[i]->__item, keys[i].second);
	}
	ASSERT_NE(back.mfa, nullptr);
	ASSERT_NE(back.mfa->MFAPolicySSH, nullptr);
	EXPECT_EQ(*back.mfa->MFAPolicySSH, ns1__MFAEnforcementPolicy__required);
	EXPECT_EQ(back.mfa->requiredSSH, nullptr);
	ASSERT_NE(back.mfa->requiredFTP, nullptr);
	EXPECT_TRUE(*back.mfa->requiredFTP);

	// An SSH element without keys: the method only, an empty key list.
	EXPECT_EQ(readText<ns1__UserPropertyAuthentication3>("<quillmar><ssh method=\"public_key\"/></quillmar>"),
		SOAP_OK);
}

TEST_F(AccountSchemaTest, OlderAuthenticationFormsRoundTrip)
{
	CSoapContext w(kConfigGraphWriteMode);
	ns1__UserPropertyAuthentication2 doc;
	doc.soap_default(w.get());
	doc.priority = newValue(w.get(), ns1__UserPropertyPriority__group);
	doc.twoFactor = soap_new_ns1__MultiFactorAuthentication(w.get());
	doc.twoFactor->type = newValue(w.get(), ns1__MultiFactorAuthenticationType__totpHmacSha256);
	doc.twoFactor->status = newValue(w.get(), ns1__MultiFactorAuthenticationStatus__lockedOut);
	doc.twoFactor->validated = newValue(w.get(), false);
	doc.twoFactor->value = soap_new_ns1__MultiFactorAuthenticationValue(w.get());
	doc.twoFactor->value->format = ns1__MultiFactorAuthenticationValueFormat__base32;
	doc.twoFactor->value->prot = newValue(w.get(), ns1__MultiFactorAuthenticationValueEncryption__simple);
	doc.twoFactor->value->key = L"C0FFEE";

	CSoapContext r(kConfigReadMode);
	ns1__UserPropertyAuthentication2 back;
	std::string text;
	roundTrip(doc, w, r, back, text);
	EXPECT_NE(text.find("<ns1:value format=\"base32\" prot=\"simple\" key=\"C0FFEE\"/>"), std::string::npos) << text;
	ASSERT_NE(back.twoFactor, nullptr);
	EXPECT_EQ(back.twoFactor->failedAttempts, nullptr);
	ASSERT_NE(back.twoFactor->validated, nullptr);
	EXPECT_FALSE(*back.twoFactor->validated);
	ASSERT_NE(back.twoFactor->value, nullptr);
	EXPECT_EQ(back.twoFactor->value->format, ns1__MultiFactorAuthenticationValueFormat__base32);
	EXPECT_EQ(back.twoFactor->value->key, L"C0FFEE");
	EXPECT_TRUE(back.twoFactor->value->__item.empty());
	EXPECT_EQ(back.ssh, nullptr);

	// The oldest form: the key as the element's text.
	ns1__UserPropertyAuthentication oldest;
	oldest.soap_default(w.get());
	oldest.method = newValue(w.get(), ns1__AuthenticationMethod__public_USCOREkey);
	oldest.contentType = newValue(w.get(), ns1__AuthenticationMethodContentType__filePath);
	oldest.__item = L"/home/alice/.ssh/id.pub";
	CSoapContext r2(kConfigReadMode);
	ns1__UserPropertyAuthentication oldBack;
	roundTrip(oldest, w, r2, oldBack, text);
	EXPECT_EQ(oldBack.__item, L"/home/alice/.ssh/id.pub");
	ASSERT_NE(oldBack.method, nullptr);
	EXPECT_EQ(*oldBack.method, ns1__AuthenticationMethod__public_USCOREkey);
	EXPECT_EQ(oldBack.priority, nullptr);

	// The secret's format and key are required.
	EXPECT_NE(readText<ns1__MultiFactorAuthentication>("<quillmar><value key=\"K\"/></quillmar>"), SOAP_OK);
	EXPECT_NE(readText<ns1__MultiFactorAuthentication>("<quillmar><value format=\"base16\"/></quillmar>"), SOAP_OK);
}

TEST_F(AccountSchemaTest, PasswordsAndHistoryRoundTrip)
{
	CSoapContext w(kConfigGraphWriteMode);
	ns1__passwordList doc;
	doc.soap_default(w.get());
	ns1__Password* first = soap_new_ns1__Password(w.get());
	first->type = ns1__PasswordType__pbkdf2HmacSha256;
	first->value = L"00AB";
	first->i = newValue(w.get(), 5000);
	first->lastChange = newValue<time_t>(w.get(), 86400);
	first->noExpire = newValue(w.get(), true);
	ns1__Password* second = soap_new_ns1__Password(w.get());
	second->type = ns1__PasswordType__md5;
	second->value = L"FF";
	doc.password = {first, second};

	CSoapContext r(kConfigReadMode);
	ns1__passwordList back;
	std::string text;
	roundTrip(doc, w, r, back, text);
	ASSERT_EQ(back.password.size(), 2u);
	EXPECT_EQ(back.password[0]->type, ns1__PasswordType__pbkdf2HmacSha256);
	EXPECT_EQ(back.password[0]->value, L"00AB");
	ASSERT_NE(back.password[0]->i, nullptr);
	EXPECT_EQ(*back.password[0]->i, 5000);
	ASSERT_NE(back.password[0]->lastChange, nullptr);
	EXPECT_EQ(*back.password[0]->lastChange, 86400);
	EXPECT_EQ(back.password[1]->type, ns1__PasswordType__md5);
	EXPECT_EQ(back.password[1]->i, nullptr);
	EXPECT_EQ(back.password[1]->noExpire, nullptr);

	struct Case {
		const char* text;
		int error;
	} cases[] = {
		{"<quillmar><password type=\"6\" value=\"AA\"/></quillmar>", SOAP_OK},
		{"<quillmar><password type=\"7\" value=\"AA\"/></quillmar>", SOAP_TYPE},
		{"<quillmar><password type=\"\" value=\"AA\"/></quillmar>", SOAP_EMPTY},
		{"<quillmar><password type=\"Plain\" value=\"AA\"/></quillmar>", SOAP_TYPE},
		{"<quillmar><password type=\"sha1\" value=\"AA\" i=\"many\"/></quillmar>", SOAP_TYPE},
		{"<quillmar><password/></quillmar>", -1},        // required attributes missing
		{"<quillmar><password value=\"AA\"/></quillmar>", -1},
		{"<quillmar/>", SOAP_OK},                         // an empty history
		{"<quillmar><group name=\"x\"/></quillmar>", SOAP_TAG_MISMATCH},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		const int error = readText<ns1__passwordList>(c.text);
		if (c.error < 0)
			EXPECT_NE(error, SOAP_OK);
		else
			EXPECT_EQ(error, c.error);
	}
}

TEST_F(AccountSchemaTest, GroupListsKeepDocumentOrderAndNeedNames)
{
	const std::string file = path("groups.xml");
	writeFile(file, "<quillmar><ns1:group xmlns:ns1=\"urn:any\" name=\"zeta\"/><group name=\"alpha\"/>"
					"<x:group xmlns:x=\"urn:other\" name=\"Mü\"/></quillmar>");
	CSoapContext r(kConfigReadMode);
	ns1__groupList back;
	ASSERT_EQ(readDocument(file, r, back), SOAP_OK);
	ASSERT_EQ(back.group.size(), 3u);
	EXPECT_EQ(back.group[0]->name, L"zeta");
	EXPECT_EQ(back.group[1]->name, L"alpha");
	EXPECT_EQ(back.group[2]->name, L"Mü");

	EXPECT_NE(readText<ns1__groupList>("<quillmar><group/></quillmar>"), SOAP_OK);
}

TEST_F(AccountSchemaTest, DirectoriesRoundTripWithTheirPermissionSets)
{
	CSoapContext w(kConfigGraphWriteMode);
	ns1__directoryList doc;
	doc.soap_default(w.get());
	ns1__VirtualDirectory* withRights = soap_new_ns1__VirtualDirectory(w.get());
	withRights->name = L"home";
	withRights->path = L"/srv/ftp/%USER%";
	withRights->permissions = soap_new_ns1__DirectoryPermissions(w.get());
	withRights->permissions->download = newValue(w.get(), true);
	withRights->permissions->delete_ = newValue(w.get(), false);
	withRights->permissions->shareUpload = newValue(w.get(), true);
	ns1__VirtualDirectory* bare = soap_new_ns1__VirtualDirectory(w.get());
	bare->name = L"";
	bare->path = L"/data";
	doc.root = {withRights, bare};

	CSoapContext r(kConfigReadMode);
	ns1__directoryList back;
	std::string text;
	roundTrip(doc, w, r, back, text);
	EXPECT_NE(text.find("<ns1:permissions download=\"true\" delete=\"false\" shareUpload=\"true\">"),
		std::string::npos)
		<< text;
	EXPECT_NE(text.find("<ns1:name/>"), std::string::npos) << text;
	ASSERT_EQ(back.root.size(), 2u);
	EXPECT_EQ(back.root[0]->path, L"/srv/ftp/%USER%");
	ASSERT_NE(back.root[0]->permissions, nullptr);
	ASSERT_NE(back.root[0]->permissions->delete_, nullptr);
	EXPECT_FALSE(*back.root[0]->permissions->delete_);
	EXPECT_EQ(back.root[0]->permissions->upload, nullptr);
	// A null permission set is written as an empty element and reads back
	// as a set without any attribute.
	ASSERT_NE(back.root[1]->permissions, nullptr);
	EXPECT_EQ(back.root[1]->permissions->download, nullptr);
	EXPECT_EQ(back.root[1]->permissions->delete_, nullptr);
	EXPECT_EQ(back.root[1]->name, L"");

	struct Case {
		const char* text;
		int error;
	} cases[] = {
		{"<quillmar><root><permissions/><path>/p</path><name>n</name></root></quillmar>", SOAP_OK},
		{"<quillmar/>", SOAP_OK},
		{"<quillmar><root><name>n</name><permissions/></root></quillmar>", SOAP_OCCURS},
		{"<quillmar><root/></quillmar>", SOAP_OCCURS},
		{"<quillmar><root><name>n</name><name>m</name><path>/p</path><permissions/></root></quillmar>",
			SOAP_TAG_MISMATCH},
		{"<quillmar><root><name>n</name><path>/p</path><permissions upload=\"maybe\"/></root></quillmar>",
			SOAP_TYPE},
		{"<quillmar><root><name>n</name><path>/p</path><permissions/><extra/></root></quillmar>",
			SOAP_TAG_MISMATCH},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(readText<ns1__directoryList>(c.text), c.error);
	}
}

TEST_F(AccountSchemaTest, SharedPasswordInGraphModeIsWrittenOnceAndReadsBackAsOneObject)
{
	const std::string file = path("graph.xml");
	{
		CSoapContext w(kConfigGraphWriteMode);
		ns1__passwordList doc;
		doc.soap_default(w.get());
		ns1__Password* shared = soap_new_ns1__Password(w.get());
		shared->type = ns1__PasswordType__sha512;
		shared->value = L"ABCDEF";
		doc.password = {shared, shared};
		ASSERT_EQ(writeDocument(file, w, doc), SOAP_OK);
	}
	const std::string text = readFile(file);
	EXPECT_EQ(text.find("value=\"ABCDEF\""), text.rfind("value=\"ABCDEF\"")) << text;
	EXPECT_NE(text.find(" id=\""), std::string::npos) << text;
	EXPECT_NE(text.find(" ref=\""), std::string::npos) << text;

	CSoapContext r(kConfigReadMode);
	ns1__passwordList back;
	ASSERT_EQ(readDocument(file, r, back), SOAP_OK) << text;
	ASSERT_EQ(back.password.size(), 2u);
	EXPECT_EQ(back.password[0], back.password[1]);
	EXPECT_EQ(back.password[1]->value, L"ABCDEF");

	// Tree mode writes it in full twice, with no id.
	CSoapContext t(kConfigTreeWriteMode);
	ns1__passwordList tree;
	tree.soap_default(t.get());
	ns1__Password* shared = soap_new_ns1__Password(t.get());
	shared->value = L"ABCDEF";
	tree.password = {shared, shared};
	ASSERT_EQ(writeDocument(file, t, tree), SOAP_OK);
	const std::string treeText = readFile(file);
	EXPECT_NE(treeText.find("value=\"ABCDEF\""), treeText.rfind("value=\"ABCDEF\"")) << treeText;
	EXPECT_EQ(treeText.find(" id=\""), std::string::npos) << treeText;
}

TEST_F(AccountSchemaTest, WrittenRecordsValidateAgainstTheGeneratedSchema)
{
	CSoapContext w(kConfigGraphWriteMode | SOAP_XML_INDENT);
	const std::string file = path("valid.xml");

	ns1__UserPropertyAuthentication3 auth;
	auth.soap_default(w.get());
	auth.priority = newValue(w.get(), ns1__UserPropertyPriority__group);
	auth.ssh = soap_new_ns1__SshAuthentication(w.get());
	auth.ssh->method = newValue(w.get(), ns1__AuthenticationMethod__public_USCOREkey);
	ns1__SshPublicKey* key = soap_new_ns1__SshPublicKey(w.get());
	key->contentType = newValue(w.get(), ns1__AuthenticationMethodContentType__filePath);
	key->__item = L"/k.pub";
	auth.ssh->publicKey.push_back(key);
	auth.mfa = soap_new_ns1__MultiFactorAuthenticationSettings(w.get());
	auth.mfa->MFAPolicySSH = newValue(w.get(), ns1__MFAEnforcementPolicy__ifEnabled);
	ASSERT_EQ(writeDocument(file, w, auth), SOAP_OK);
	std::string messages;
	EXPECT_EQ(validate(dir(), file, "UserPropertyAuthentication3", messages), 0) << messages;

	ns1__directoryList dirs;
	dirs.soap_default(w.get());
	ns1__VirtualDirectory* d = soap_new_ns1__VirtualDirectory(w.get());
	d->name = L"n";
	d->path = L"/p";
	d->permissions = soap_new_ns1__DirectoryPermissions(w.get());
	d->permissions->renameDirs = newValue(w.get(), true);
	dirs.root.push_back(d);
	ASSERT_EQ(writeDocument(file, w, dirs), SOAP_OK);
	EXPECT_EQ(validate(dir(), file, "directoryList", messages), 0) << messages;

	ns1__UserPropertyAuthentication2 older;
	older.soap_default(w.get());
	older.twoFactor = soap_new_ns1__MultiFactorAuthentication(w.get());
	older.twoFactor->failedAttempts = newValue(w.get(), 3);
	older.twoFactor->value = soap_new_ns1__MultiFactorAuthenticationValue(w.get());
	older.twoFactor->value->key = L"K";
	ASSERT_EQ(writeDocument(file, w, older), SOAP_OK);
	EXPECT_EQ(validate(dir(), file, "UserPropertyAuthentication2", messages), 0) << messages;

	ns1__ProtocolsAllowed protocols;
	protocols.soap_default(w.get());
	protocols.sftp = true;
	ASSERT_EQ(writeDocument(file, w, protocols), SOAP_OK);
	EXPECT_EQ(validate(dir(), file, "ProtocolsAllowed", messages), 0) << messages;

	// The check has teeth: a required attribute taken out fails validation.
	std::string text = readFile(file);
	const auto at = text.find(" sftp=\"true\"");
	ASSERT_NE(at, std::string::npos) << text;
	text.erase(at, std::string(" sftp=\"true\"").size());
	writeFile(file, text);
	EXPECT_NE(validate(dir(), file, "ProtocolsAllowed", messages), 0) << messages;
}

} // namespace
