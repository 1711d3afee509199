// The MIME map file: the built-in table, round trips through a real file
// validated against the generated schema, the reader's extension rules, and
// what a missing or unreadable file leaves.

#include "XmlSerializers/XmlSerializers/MimeXMLSerializer.h"

#include "shared/Common/CharConvert.h"
#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using schematest::readFile;
using schematest::writeFile;
using MimeMap = CMimeXMLSerializer::MimeMap;

constexpr char kMimeHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
							 "<quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\" version=\"1.0\">";

std::string mimeDocument(const std::string& mappings)
{
	return std::string(kMimeHead) + "<ns1:mime>" + mappings + "</ns1:mime></quillmar>\n";
}

std::string mimeMappingElement(const std::string& extension, const std::string& type)
{
	return "<ns1:mapping><ns1:fileExt>" + extension + "</ns1:fileExt><ns1:mimeType>" + type +
		   "</ns1:mimeType></ns1:mapping>";
}

// The extensions of the written file, in file order.
std::vector<std::string> writtenExtensions(const std::string& text)
{
	std::vector<std::string> extensions;
	const std::string open = "<ns1:fileExt>";
	for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
		const std::size_t begin = at + open.size();
		extensions.push_back(text.substr(begin, text.find('<', begin) - begin));
	}
	return extensions;
}

class MimeXMLSerializerTest : public schematest::TempDirTest {
protected:
	std::wstring wpath(const std::string& name) const { return convert::Utf8ToWide(path(name)); }
};

TEST_F(MimeXMLSerializerTest, TheBuiltInTableKeepsPagesAndScriptsAsPlainText)
{
	MimeMap mappings{{L"stale", L"x/y"}};
	CMimeXMLSerializer::setDefaultMappings(mappings);
	EXPECT_EQ(mappings.size(), 75U);
	EXPECT_EQ(mappings.count(L"stale"), 0U);
	const std::pair<const wchar_t*, const wchar_t*> expected[] = {
		{L"html", L"text/plain"}, {L"htm", L"text/plain"}, {L"js", L"text/plain"},
		{L"jpg", L"image/jpeg"}, {L"woff2", L"application/font-woff2"}, {L"7z", L"application/x-7z-compressed"},
		{L"mpe", L"video/mpeg"}, {L"pem", L"application/x-x509-user-cert"},
		{L"pptx", L"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
	};
	for (const auto& [extension, type] : expected)
		EXPECT_EQ(mappings[extension], type) << convert::WideToUtf8(extension);
}

TEST_F(MimeXMLSerializerTest, TheDefaultsRoundTripInExtensionOrderAndValidate)
{
	MimeMap defaults;
	CMimeXMLSerializer::setDefaultMappings(defaults);
	ASSERT_TRUE(CMimeXMLSerializer::serializeXMLToFile(defaults, wpath("mimemapping.xml")));

	const std::string text = readFile(path("mimemapping.xml"));
	const std::vector<std::string> extensions = writtenExtensions(text);
	ASSERT_EQ(extensions.size(), 75U);
	EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
	EXPECT_EQ(extensions.front(), "7z");
	EXPECT_EQ(extensions.back(), "zip");
	EXPECT_NE(text.find("version=\"1.0\""), std::string::npos);
	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), path("mimemapping.xml"), "MimeMappingType", messages), 0)
		<< messages;

	MimeMap read;
	ASSERT_TRUE(CMimeXMLSerializer::serializeXMLFromFile(wpath("mimemapping.xml"), read));
	EXPECT_EQ(read, defaults);
}

TEST_F(MimeXMLSerializerTest, AnEmptyTypeIsWrittenAsAnEmptyElementAndReadBack)
{
	const MimeMap mappings{{L"bin", L""}, {L"woff2", L"application/font-woff2"}};
	ASSERT_TRUE(CMimeXMLSerializer::serializeXMLToFile(mappings, wpath("mimemapping.xml")));
	std::string messages;
	EXPECT_EQ(schematest::validateWithXmllint(dir(), path("mimemapping.xml"), "MimeMappingType", messages), 0)
		<< messages;
	MimeMap read;
	ASSERT_TRUE(CMimeXMLSerializer::serializeXMLFromFile(wpath("mimemapping.xml"), read));
	EXPECT_EQ(read, mappings);
}

TEST_F(MimeXMLSerializerTest, ReadingLowerCasesExtensionsAndKeepsTheFirstMapping)
{
	struct Case {
		const char* name;
		std::string mappings;
		MimeMap expected;
	};
	const Case cases[] = {
		{"jpg in capitals with image/jpg", mimeMappingElement("JPG", "image/jpg"), {{L"jpg", L"image/jpeg"}}},
		{"jpeg with image/jpg", mimeMappingElement("jpeg", "image/jpg"), {{L"jpeg", L"image/jpeg"}}},
		{"the type in capitals stays", mimeMappingElement("JPG", "IMAGE/JPG"), {{L"jpg", L"IMAGE/JPG"}}},
		{"image/jpg of another extension stays", mimeMappingElement("png", "image/jpg"), {{L"png", L"image/jpg"}}},
		{"two mappings for png", mimeMappingElement("PNG", "image/x-first") + mimeMappingElement("png", "image/png"),
			{{L"png", L"image/x-first"}}},
		{"an empty list", "", {}},
	};
	for (const Case& c : cases) {
		MimeMap read{{L"old", L"x/old"}};
		EXPECT_TRUE(CMimeXMLSerializer::serializeXMLFromString(convert::Utf8ToWide(mimeDocument(c.mappings)), read))
			<< c.name;
		EXPECT_EQ(read, c.expected) << c.name;
	}
}

TEST_F(MimeXMLSerializerTest, ADocumentThatBreaksTheSchemaLeavesTheMapAsItWas)
{
	const std::string documents[] = {
		std::string(kMimeHead) + "</quillmar>",                                         // no ns1:mime
		mimeDocument("<ns1:mapping><ns1:fileExt>png</ns1:fileExt></ns1:mapping>"),    // no type
		mimeDocument("<ns1:mapping><ns1:mimeType>a/b</ns1:mimeType></ns1:mapping>"),  // no extension
		mimeDocument("<ns1:mapping><ns1:fileExt>a</ns1:fileExt><ns1:fileExt>b</ns1:fileExt>"
					 "<ns1:mimeType>a/b</ns1:mimeType></ns1:mapping>"),               // a second extension
		"<?xml version=\"1.0\"?><quillmar xmlns:ns1=\"http://schemas.quillmar.net/common\"><ns1:mime/></quillmar>",
	};
	for (const std::string& document : documents) {
		MimeMap read{{L"old", L"x/old"}};
		EXPECT_FALSE(CMimeXMLSerializer::serializeXMLFromString(convert::Utf8ToWide(document), read)) << document;
		EXPECT_EQ(read, (MimeMap{{L"old", L"x/old"}})) << document;
	}
}

TEST_F(MimeXMLSerializerTest, AMissingFileIsCreatedWithTheDefaults)
{
	MimeMap read;
	const CDataFileReadResult result = CMimeXMLSerializer::readFile(wpath("mimemapping.xml"), read);
	EXPECT_EQ(result.status, CDataFileReadResult::Missing);
	EXPECT_FALSE(result.ok);
	EXPECT_TRUE(result.defaultsSaved);
	EXPECT_EQ(read.size(), 75U);
	EXPECT_EQ(writtenExtensions(readFile(path("mimemapping.xml"))).size(), 75U);
}

TEST_F(MimeXMLSerializerTest, AnUnreadableFileIsCopiedAsideAndNeverWritten)
{
	const std::string whole = mimeDocument(mimeMappingElement("png", "image/png"));
	const std::string corrupt = whole.substr(0, whole.size() / 2); // cut short
	writeFile(path("mimemapping.xml"), corrupt);
	MimeMap read{{L"old", L"x/old"}};
	const CDataFileReadResult result = CMimeXMLSerializer::readFile(wpath("mimemapping.xml"), read);
	EXPECT_EQ(result.status, CDataFileReadResult::Unparsable);
	EXPECT_TRUE(result.backedUp);
	EXPECT_FALSE(result.defaultsSaved);
	EXPECT_EQ(result.backupPath, wpath("mimemapping.xml.1.backup"));
	EXPECT_EQ(readFile(path("mimemapping.xml.1.backup")), corrupt);
	EXPECT_EQ(readFile(path("mimemapping.xml")), corrupt);
	// The table in force is the built-in one.
	EXPECT_EQ(read.size(), 75U);
}

} // namespace
