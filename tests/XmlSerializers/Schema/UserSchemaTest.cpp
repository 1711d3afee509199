// The user and group records of the configuration schema, through real
// files: required children written empty when unset and read back as empty
// objects, optional members left out, attributes in the records' order,
// strict reading of a missing required child, and validity against the
// generated XML schema.

#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace serialize;
using schematest::readDocument;
using schematest::readFile;
using schematest::writeDocument;
using schematest::writeFile;

namespace {

class UserSchemaTest : public schematest::TempDirTest {};

TEST_F(UserSchemaTest, AUserWithOnlyItsRequiredChildrenWritesThemEmptyAndReadsThemBackAsObjects)
{
	const std::string file = path("users.xml");
	{
		CSoapContext ctx(kConfigGraphWriteMode);
		ns1__UserAccountType doc;
		doc.soap_default(ctx.get());
		doc.profiles = soap_new_ns1__profiles(ctx.get());
		ns1__user* user = soap_new_ns1__user(ctx.get());
		user->name = soap_new_std__wstring(ctx.get());
		*user->name = L"zoë";
		user->password = soap_new_ns1__Password(ctx.get());
		user->password->type = ns1__PasswordType__sha256;
		user->password->value = L"AB";
		doc.profiles->user.push_back(user); // oldPasswords stays null
		ASSERT_EQ(writeDocument(file, ctx, doc), SOAP_OK);
	}
	const std::string xml = readFile(file);
	EXPECT_NE(xml.find("<ns1:user name=\"zoë\">"), std::string::npos) << xml;
	EXPECT_NE(xml.find("<ns1:oldPasswords"), std::string::npos) << xml;
	EXPECT_EQ(xml.find("rootList"), std::string::npos) << xml;
	EXPECT_EQ(xml.find("version=\"2"), std::string::npos) << xml;
	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), file, "UserAccountType", messages), 0) << messages;

	CSoapContext ctx(kConfigReadMode);
	ns1__UserAccountType doc;
	ASSERT_EQ(readDocument(file, ctx, doc), SOAP_OK);
	ASSERT_NE(doc.profiles, nullptr);
	ASSERT_EQ(doc.profiles->user.size(), 1U);
	const ns1__user* user = doc.profiles->user[0];
	ASSERT_NE(user->oldPasswords, nullptr);
	EXPECT_TRUE(user->oldPasswords->password.empty());
	EXPECT_EQ(user->rootList, nullptr);
	EXPECT_EQ(user->authenticationSettings, nullptr);
	EXPECT_EQ(user->password->type, ns1__PasswordType__sha256);
	EXPECT_EQ(*user->name, L"zoë");
}

TEST_F(UserSchemaTest, AGroupWithoutDirectoriesWritesAnEmptyRootListAndItsVersionReadsAsAFloat)
{
	const std::string file = path("groups.xml");
	{
		CSoapContext ctx(kConfigGraphWriteMode);
		ns1__GroupAccountType doc;
		doc.soap_default(ctx.get());
		doc.groups = soap_new_ns1__groups(ctx.get());
		doc.groups->version = static_cast<float*>(soap_malloc(ctx.get(), sizeof(float)));
		*doc.groups->version = 2.0F;
		ns1__group* group = soap_new_ns1__group(ctx.get());
		group->maxLoginsAllowed = static_cast<int*>(soap_malloc(ctx.get(), sizeof(int)));
		*group->maxLoginsAllowed = -1;
		doc.groups->group.push_back(group); // rootList stays null
		ASSERT_EQ(writeDocument(file, ctx, doc), SOAP_OK);
	}
	const std::string xml = readFile(file);
	EXPECT_NE(xml.find("version=\"2\""), std::string::npos) << xml;
	EXPECT_NE(xml.find("<ns1:group maxLoginsAllowed=\"-1\">"), std::string::npos) << xml;
	EXPECT_NE(xml.find("<ns1:rootList"), std::string::npos) << xml;
	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), file, "GroupAccountType", messages), 0) << messages;

	CSoapContext ctx(kConfigReadMode);
	ns1__GroupAccountType doc;
	ASSERT_EQ(readDocument(file, ctx, doc), SOAP_OK);
	ASSERT_EQ(doc.groups->group.size(), 1U);
	ASSERT_NE(doc.groups->group[0]->rootList, nullptr);
	EXPECT_TRUE(doc.groups->group[0]->rootList->root.empty());
	EXPECT_EQ(doc.groups->group[0]->name, nullptr);
	EXPECT_FLOAT_EQ(*doc.groups->version, 2.0F);
}

TEST_F(UserSchemaTest, StrictReadingRefusesAMissingRequiredChildAndAcceptsAnyOrderAndPrefix)
{
	const struct {
		const char* what;
		std::string document;
		int error;
	} cases[] = {
		{"a user without oldPasswords",
		 "<quillmar><profiles><user><password type=\"plain\" value=\"x\"/></user></profiles></quillmar>", SOAP_OCCURS},
		{"an empty user", "<quillmar><profiles><user name=\"u\"/></profiles></quillmar>", SOAP_OCCURS},
		{"a group without rootList", "<quillmar><groups><group name=\"g\"/></groups></quillmar>", SOAP_OCCURS},
		{"children in another order, with a prefix",
		 "<quillmar xmlns:q=\"urn:other\"><q:profiles version=\"2.0\"><q:user><q:oldPasswords/>"
		 "<q:password type=\"md5\" value=\"00\"/></q:user></q:profiles></quillmar>",
		 SOAP_OK},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string file = path("doc.xml");
		writeFile(file, c.document);
		CSoapContext ctx(kConfigReadMode);
		if (c.document.find("<groups>") != std::string::npos) {
			ns1__GroupAccountType doc;
			EXPECT_EQ(readDocument(file, ctx, doc), c.error);
		} else {
			ns1__UserAccountType doc;
			EXPECT_EQ(readDocument(file, ctx, doc), c.error);
		}
	}
}

} // namespace
