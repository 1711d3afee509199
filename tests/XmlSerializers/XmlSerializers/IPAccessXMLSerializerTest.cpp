// The IP access list file: single and range entries with their times, block
// lengths and notes through a real file validated against the generated
// schema, the reader's rules for the older time form and for missing parts,
// and what an unreadable file leaves.

#include "XmlSerializers/XmlSerializers/IPAccessXMLSerializer.h"

#include "shared/Common/CharConvert.h"
#include "shared/Net/IPAccessManager.h"
#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using schematest::readFile;
using schematest::writeFile;

constexpr char kIpListHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
						 "<quillmar xmlns=\"http://schemas.quillmar.net/common\">";

std::string listDocument(const std::string& mode, const std::string& items)
{
	return std::string(kIpListHead) + "<blockList version=\"1\" mode=\"" + mode + "\">" + items + "</blockList></quillmar>\n";
}

CIpAccessEntry ipEntry(IpAccessType type, const wchar_t* from, const wchar_t* to, std::int64_t since,
	std::int32_t minutes, const wchar_t* note)
{
	CIpAccessEntry e(type, CIPAddress(from), to ? CIPAddress(to) : CIPAddress());
	e.setBlockedSince(since);
	e.setBlockFor(minutes);
	e.setNote(note);
	return e;
}

void expectSameEntries(const std::vector<CIpAccessEntry>& read, const std::vector<CIpAccessEntry>& wanted)
{
	ASSERT_EQ(read.size(), wanted.size());
	for (std::size_t i = 0; i < wanted.size(); ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(read[i].getType(), wanted[i].getType());
		EXPECT_EQ(read[i].getAddress().toString(), wanted[i].getAddress().toString());
		if (wanted[i].isRange()) {
			EXPECT_EQ(read[i].getAddressTo().toString(), wanted[i].getAddressTo().toString());
		}
		EXPECT_EQ(read[i].getBlockedSince(), wanted[i].getBlockedSince());
		EXPECT_EQ(read[i].getBlockFor(), wanted[i].getBlockFor());
		EXPECT_EQ(read[i].getNote(), wanted[i].getNote());
	}
}

class IPAccessXMLSerializerTest : public schematest::TempDirTest {
protected:
	std::wstring wpath(const std::string& name) const { return convert::Utf8ToWide(path(name)); }
};

TEST_F(IPAccessXMLSerializerTest, EntriesRoundTripThroughAFileThatValidates)
{
	const std::vector<CIpAccessEntry> wanted = {
		ipEntry(IpAccessType::Single, L"192.0.2.7", nullptr, 1700000000, 30, L"Auto-blocked : too many failed logins"),
		ipEntry(IpAccessType::Range, L"10.0.0.1", L"10.0.0.255", 1600000000, CIpAccessEntry::kBlockForever, L""),
		ipEntry(IpAccessType::Single, L"2001:db8::5", nullptr, 1500000000, CIpAccessEntry::kNeverBlock, L"office & <lab>"),
		ipEntry(IpAccessType::Range, L"2001:db8::1", L"2001:db8::ff", 0, 0, L"zero"),
	};
	for (const bool denyListed : {true, false}) {
		SCOPED_TRACE(denyListed);
		CIPAccessManager manager;
		manager.setDenyListed(denyListed);
		for (const CIpAccessEntry& e : wanted)
			ASSERT_EQ(manager.addEntry(e, false), kIpEntryAdded);
		ASSERT_TRUE(CIPAccessXMLSerializer::serializeXMLToFile(manager, wpath("ip_access_2.0.xml")));

		std::string messages;
		EXPECT_EQ(schematest::validateWithXmllint(dir(), path("ip_access_2.0.xml"), "IpAccessType", messages), 0)
			<< messages;
		const std::string text = readFile(path("ip_access_2.0.xml"));
		EXPECT_NE(text.find(denyListed ? "mode=\"denyListed\"" : "mode=\"allowListed\""), std::string::npos);
		EXPECT_EQ(text.find("time="), std::string::npos) << "the older time form is never written";

		CIPAccessManager read;
		read.setDenyListed(!denyListed);
		const CDataFileReadResult result = CIPAccessXMLSerializer::readFile(wpath("ip_access_2.0.xml"), read);
		ASSERT_TRUE(result.loaded());
		EXPECT_EQ(read.isDenyListed(), denyListed);
		expectSameEntries(read.getEntries(), wanted);
	}
}

TEST_F(IPAccessXMLSerializerTest, TheBlockTimeComesFromDateThenTimeThenTheMomentOfReading)
{
	struct Case {
		const char* name;
		const char* blockedSince;
		std::int64_t expected; // -1: the moment of reading
	};
	const Case cases[] = {
		{"date and time", "<blockedSince date=\"2020-01-02T03:04:05Z\" time=\"42\"/>", 1577934245},
		{"date alone", "<blockedSince date=\"2020-01-02T03:04:05Z\"/>", 1577934245},
		{"time alone", "<blockedSince time=\"1234567890\"/>", 1234567890},
		{"neither", "<blockedSince/>", -1},
		{"no element", "", -1},
	};
	for (const Case& c : cases) {
		const std::string item =
			std::string("<item type=\"single\"><address>192.0.2.1</address>") + c.blockedSince + "</item>";
		CIPAccessManager read;
		const std::int64_t before = std::time(nullptr);
		ASSERT_TRUE(CIPAccessXMLSerializer::serializeXMLFromString(
			convert::Utf8ToWide(listDocument("denyListed", item)), read))
			<< c.name;
		const std::int64_t after = std::time(nullptr);
		ASSERT_EQ(read.getEntries().size(), 1U) << c.name;
		const CIpAccessEntry got = read.getEntries().front();
		if (c.expected < 0) {
			EXPECT_GE(got.getBlockedSince(), before) << c.name;
			EXPECT_LE(got.getBlockedSince(), after) << c.name;
		} else {
			EXPECT_EQ(got.getBlockedSince(), c.expected) << c.name;
		}
		// Without blockFor an entry holds for ever; without note it has none.
		EXPECT_EQ(got.getBlockFor(), CIpAccessEntry::kBlockForever) << c.name;
		EXPECT_TRUE(got.getNote().empty()) << c.name;
	}
}

TEST_F(IPAccessXMLSerializerTest, MissingPartsAndRepeatsReadAsTheListSays)
{
	CIPAccessManager manager;
	manager.setDenyListed(false);
	manager.addAddress(CIPAddress(L"198.51.100.1"), false);

	// No list: empty, the mode kept.
	ASSERT_TRUE(CIPAccessXMLSerializer::serializeXMLFromString(
		convert::Utf8ToWide(std::string(kIpListHead) + "</quillmar>"), manager));
	EXPECT_TRUE(manager.getEntries().empty());
	EXPECT_FALSE(manager.isDenyListed());

	// A repeated item is one entry, the first one; the mode as a number.
	const std::string repeated =
		"<item type=\"single\"><address>192.0.2.9</address><blockFor minutes=\"5\"/><note>first</note></item>"
		"<item type=\"1\"><addressFrom>10.1.0.0</addressFrom><addressTo>10.1.0.9</addressTo></item>"
		"<item type=\"single\"><address>192.0.2.9</address><blockFor minutes=\"9\"/><note>second</note></item>";
	ASSERT_TRUE(CIPAccessXMLSerializer::serializeXMLFromString(convert::Utf8ToWide(listDocument("0", repeated)), manager));
	EXPECT_TRUE(manager.isDenyListed());
	const std::vector<CIpAccessEntry> entries = manager.getEntries();
	ASSERT_EQ(entries.size(), 2U);
	EXPECT_EQ(entries[0].getNote(), L"first");
	EXPECT_EQ(entries[0].getBlockFor(), 5);
	EXPECT_TRUE(entries[1].isRange());
	EXPECT_EQ(entries[1].getAddressTo().toString(), L"10.1.0.9");
}

TEST_F(IPAccessXMLSerializerTest, ADocumentThatBreaksTheSchemaLeavesTheListAsItWas)
{
	const std::string item = "<item type=\"single\"><address>192.0.2.1</address></item>";
	const std::string documents[] = {
		std::string(kIpListHead) + "<blockList mode=\"denyListed\">" + item + "</blockList></quillmar>", // no version
		std::string(kIpListHead) + "<blockList version=\"1\">" + item + "</blockList></quillmar>",       // no mode
		listDocument("2", item),
		listDocument("", item),
		listDocument("denyListed", "<item><address>192.0.2.1</address></item>"),                       // no type
		listDocument("denyListed", "<item type=\"single\"><blockFor/></item>"),                         // no minutes
		listDocument("denyListed", "<item type=\"single\"><address>a</address><colour/></item>"),       // unknown
		std::string(kIpListHead) + "<blockList version=\"one\" mode=\"denyListed\"/></quillmar>",
	};
	for (const std::string& document : documents) {
		CIPAccessManager manager;
		manager.addAddress(CIPAddress(L"203.0.113.3"), false);
		EXPECT_FALSE(CIPAccessXMLSerializer::serializeXMLFromString(convert::Utf8ToWide(document), manager)) << document;
		ASSERT_EQ(manager.getEntries().size(), 1U) << document;
		EXPECT_EQ(manager.getEntries().front().getAddress().toString(), L"203.0.113.3");
	}
	// Any float is a version.
	CIPAccessManager manager;
	EXPECT_TRUE(CIPAccessXMLSerializer::serializeXMLFromString(
		convert::Utf8ToWide(std::string(kIpListHead) + "<blockList version=\"2.5\" mode=\"allowListed\"/></quillmar>"),
		manager));
	EXPECT_FALSE(manager.isDenyListed());
}

TEST_F(IPAccessXMLSerializerTest, AMissingFileIsNotCreatedAndAnUnreadableOneIsCopiedAsideAndKept)
{
	CIPAccessManager manager;
	manager.addAddress(CIPAddress(L"203.0.113.3"), false);
	CDataFileReadResult result = CIPAccessXMLSerializer::readFile(wpath("ip_access_2.0.xml"), manager);
	EXPECT_EQ(result.status, CDataFileReadResult::Missing);
	EXPECT_TRUE(result.ok);
	EXPECT_FALSE(std::filesystem::exists(path("ip_access_2.0.xml")));
	EXPECT_EQ(manager.getEntries().size(), 1U);

	const std::string corrupt = "this is not XML";
	writeFile(path("ip_access_2.0.xml"), corrupt);
	result = CIPAccessXMLSerializer::readFile(wpath("ip_access_2.0.xml"), manager);
	EXPECT_EQ(result.status, CDataFileReadResult::Unparsable);
	EXPECT_TRUE(result.backedUp);
	EXPECT_FALSE(result.defaultsSaved);
	EXPECT_EQ(readFile(path("ip_access_2.0.xml.1.backup")), corrupt);
	EXPECT_EQ(readFile(path("ip_access_2.0.xml")), corrupt);
	EXPECT_EQ(manager.getEntries().size(), 1U);
}

} // namespace
