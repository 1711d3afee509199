// The data file frame on real files: replace-on-write through a temporary
// file, a save that fails midway or cannot get a temporary file, all-or-
// nothing strict reads, the rules for missing and unreadable files (backup
// before defaults, never defaults over a file that could not be copied),
// the writer sets' modes and the string forms.

#include "XmlSerializers/XmlSerializers/DataFileFrame.h"

#include "tests/XmlSerializers/Schema/SchemaTestSupport.h"
#include "tests/shared/Common/LogTestAppender.h"

#include <gtest/gtest.h>

#include "shared/Common/CharConvert.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

using namespace serialize;
using schematest::readFile;
using schematest::writeFile;

namespace {

// The domain data of the test file: group names, kept as a list of groups.
using Names = std::vector<std::wstring>;
using Frame = CDataFileFrame<ns1__groupList, Names>;

CDataFileDescription describe(DataFileWriterSet set = DataFileWriterSet::GraphIndented)
{
	CDataFileDescription d;
	d.fileWritePrefix = L"Groups file write error : ";
	d.streamWritePrefix = L"Groups serialize XML to stream error: ";
	d.streamReadPrefix = L"Groups serialize XML from stream error: ";
	d.fileReadPrefix = L"Groups file read error : ";
	d.missingMessage = L"The groups file does not exist";
	d.writerSet = set;
	return d;
}

Frame makeFrame(CDataFileDescription description)
{
	return Frame(
		std::move(description),
		[](soap* ctx, const Names& names, ns1__groupList& root) {
			for (const std::wstring& name : names) {
				ns1__groupMember* member = soap_new_ns1__groupMember(ctx);
				if (!member)
					return false;
				member->name = name;
				root.group.push_back(member);
			}
			return true;
		},
		[](const ns1__groupList& root, Names& names) {
			for (const ns1__groupMember* member : root.group)
				names.push_back(member->name);
			return true;
		});
}

// Passes `limit` bytes on to the file, then fails every further write: a
// disk that fills up in the middle of a document.
class FailAfterBuffer : public std::streambuf {
public:
	FailAfterBuffer(std::streambuf* target, std::size_t limit) : m_target(target), m_left(limit) {}

protected:
	int_type overflow(int_type c) override
	{
		if (traits_type::eq_int_type(c, traits_type::eof()))
			return traits_type::not_eof(c);
		if (m_left == 0)
			return traits_type::eof();
		--m_left;
		return m_target->sputc(traits_type::to_char_type(c));
	}
	std::streamsize xsputn(const char* s, std::streamsize n) override
	{
		const std::streamsize passed = std::min<std::streamsize>(n, static_cast<std::streamsize>(m_left));
		m_target->sputn(s, passed);
		m_left -= static_cast<std::size_t>(passed);
		return passed;
	}

private:
	std::streambuf* m_target;
	std::size_t m_left;
};

std::vector<std::string> filesIn(const std::string& dir)
{
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(dir))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

// A second file whose records carry enumerations: stored password forms.
using Forms = std::vector<int>;
using FormFrame = CDataFileFrame<ns1__passwordList, Forms>;

FormFrame makeFormFrame()
{
	return FormFrame(
		describe(),
		[](soap* ctx, const Forms& forms, ns1__passwordList& root) {
			for (int form : forms) {
				ns1__Password* password = soap_new_ns1__Password(ctx);
				if (!password)
					return false;
				password->type = static_cast<enum ns1__PasswordType>(form);
				password->value = L"00";
				root.password.push_back(password);
			}
			return true;
		},
		[](const ns1__passwordList& root, Forms& forms) {
			for (const ns1__Password* password : root.password)
				forms.push_back(static_cast<int>(password->type));
			return true;
		});
}

class DataFileFrameTest : public schematest::TempDirTest {
protected:
	std::wstring wpath(const std::string& name) const { return convert::Utf8ToWide(path(name)); }
};

TEST_F(DataFileFrameTest, FirstSaveCreatesTheFileAndLaterSavesReplaceItWhole)
{
	const Frame frame = makeFrame(describe());
	const std::wstring target = wpath("groups.xml");
	ASSERT_TRUE(frame.toFile(Names{L"alpha", L"Zürich"}, target));
	EXPECT_EQ(filesIn(dir()), std::vector<std::string>{"groups.xml"});

	Names read{L"stale"};
	CDataFileReadResult result = frame.fromFile(target, read);
	EXPECT_TRUE(result.loaded());
	EXPECT_TRUE(result.ok);
	EXPECT_EQ(read, (Names{L"alpha", L"Zürich"}));

	ASSERT_TRUE(frame.toFile(Names{L"beta"}, target));
	EXPECT_EQ(filesIn(dir()), std::vector<std::string>{"groups.xml"}) << "no temporary file is left";
	result = frame.fromFile(target, read);
	EXPECT_TRUE(result.loaded());
	EXPECT_EQ(read, Names{L"beta"});
	// The file writer indents: one group per line.
	const std::string text = readFile(path("groups.xml"));
	EXPECT_NE(text.find("\n\t<ns1:group name=\"beta\">"), std::string::npos) << text;
}

TEST_F(DataFileFrameTest, SaveThatFailsMidwayLeavesTheTargetByteIdenticalAndNoTemporaryFile)
{
	const Frame frame = makeFrame(describe());
	const std::wstring target = wpath("groups.xml");
	ASSERT_TRUE(frame.toFile(Names{L"good"}, target));
	const std::string before = readFile(path("groups.xml"));

	// A document large enough to be written in several pieces.
	Names many;
	for (int i = 0; i < 5000; ++i)
		many.push_back(L"group-" + std::to_wstring(i));
	for (std::size_t limit : {std::size_t{0}, std::size_t{10}, std::size_t{70000}}) {
		SCOPED_TRACE(limit);
		const bool saved = dataFileFrame::writeFile(frame.description(), target, [&](std::ostream& out) {
			FailAfterBuffer failing(out.rdbuf(), limit);
			std::ostream limited(&failing);
			return frame.toStream(many, limited, true);
		});
		EXPECT_FALSE(saved);
		EXPECT_EQ(readFile(path("groups.xml")), before);
		EXPECT_EQ(filesIn(dir()), std::vector<std::string>{"groups.xml"});
	}
	// The same writer without the failing stream succeeds.
	EXPECT_TRUE(frame.toFile(many, target));
	Names read;
	EXPECT_TRUE(frame.fromFile(target, read).loaded());
	EXPECT_EQ(read.size(), 5000u);
}

TEST_F(DataFileFrameTest, SaveWithoutATemporaryFileFailsAndLeavesTheTargetAlone)
{
	// Nothing can be created beside this existing file, not even by root.
	const std::wstring target = L"/proc/self/comm";
	std::ifstream in("/proc/self/comm");
	std::string before;
	std::getline(in, before);
	ASSERT_FALSE(before.empty());

	const Frame frame = makeFrame(describe());
	EXPECT_FALSE(frame.toFile(Names{L"x"}, target));
	std::ifstream again("/proc/self/comm");
	std::string after;
	std::getline(again, after);
	EXPECT_EQ(after, before);
}

TEST_F(DataFileFrameTest, StrictReadFailuresCarryTheRuntimeCodeAndChangeNothing)
{
	const Frame frame = makeFrame(describe());
	struct Case {
		const char* document;
		int error;
	} cases[] = {
		{"<quillmar><group name=\"a\"/><unknown/></quillmar>", SOAP_TAG_MISMATCH},
		{"<quillmar><group/></quillmar>", -1},
		{"<quillmar><group name=\"a\">", -1},
		{"", -1},
		{"<other><group name=\"a\"/></other>", SOAP_TAG_MISMATCH},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.document);
		writeFile(path("groups.xml"), c.document);
		const std::string before = readFile(path("groups.xml"));
		Names store{L"kept"};
		const CDataFileReadResult result = frame.fromFile(wpath("groups.xml"), store);
		EXPECT_EQ(result.status, CDataFileReadResult::Unparsable);
		EXPECT_FALSE(result.ok);
		EXPECT_FALSE(result.loaded());
		if (c.error >= 0)
			EXPECT_EQ(result.soapError, c.error);
		else
			EXPECT_NE(result.soapError, SOAP_OK);
		EXPECT_EQ(store, Names{L"kept"}) << "a failed read leaves the store as it was";
		EXPECT_EQ(readFile(path("groups.xml")), before);
		// No backup kind and no defaults: the file is never rewritten, and the
		// owner is told not to save over it.
		EXPECT_FALSE(result.safeToSave());
		EXPECT_FALSE(result.defaultsSaved);
		EXPECT_EQ(filesIn(dir()), std::vector<std::string>{"groups.xml"});
	}

	// The stream form: an unknown attribute is let through, an unknown child
	// element is not.
	const Frame streamFrame = makeFrame(describe());
	for (const auto& [text, code] : std::vector<std::pair<std::string, int>>{
			 {"<quillmar><group name=\"a\" extra=\"1\"/></quillmar>", SOAP_OK},
			 {"<quillmar><group name=\"a\"><x/></group></quillmar>", SOAP_TAG_MISMATCH}}) {
		SCOPED_TRACE(text);
		std::istringstream in(text);
		Names store{L"kept"};
		int error = -1;
		EXPECT_EQ(streamFrame.fromStream(in, store, &error), code == SOAP_OK);
		EXPECT_EQ(error, code);
	}
}

TEST_F(DataFileFrameTest, UnparsableFileIsCopiedAsideBeforeDefaultsReplaceIt)
{
	CDataFileDescription description = describe();
	description.backupKind = L"groups";
	description.defaultsMessage = L"Unable to load groups file - setting defaults and saving to file";
	const Frame frame = makeFrame(description);
	const std::string broken = "<quillmar><group name=\"a\"></quillmar>";
	writeFile(path("groups.xml"), broken);

	Names store{L"default-group"};
	const CDataFileReadResult result = frame.fromFile(wpath("groups.xml"), store);
	EXPECT_EQ(result.status, CDataFileReadResult::Unparsable);
	EXPECT_FALSE(result.ok);
	EXPECT_TRUE(result.backedUp);
	EXPECT_TRUE(result.defaultsSaved);
	EXPECT_TRUE(result.safeToSave());
	EXPECT_EQ(result.backupPath, wpath("groups.xml.1.backup"));
	EXPECT_EQ(readFile(path("groups.xml.1.backup")), broken);
	EXPECT_EQ(store, Names{L"default-group"});

	Names reread;
	EXPECT_TRUE(frame.fromFile(wpath("groups.xml"), reread).loaded());
	EXPECT_EQ(reread, Names{L"default-group"});
}

TEST_F(DataFileFrameTest, MissingFileRulesKeepWriteEmptyOrFail)
{
	const std::wstring target = wpath("missing.xml");
	{
		const Frame frame = makeFrame(describe());
		Names store{L"kept"};
		const CDataFileReadResult result = frame.fromFile(target, store);
		EXPECT_EQ(result.status, CDataFileReadResult::Missing);
		EXPECT_TRUE(result.ok);
		EXPECT_TRUE(result.safeToSave());
		EXPECT_EQ(store, Names{L"kept"});
		EXPECT_FALSE(std::filesystem::exists(path("missing.xml")));
	}
	{
		CDataFileDescription description = describe();
		description.missing = DataFileMissing::WriteEmpty;
		const Frame frame = makeFrame(description);
		Names store{L"dropped"};
		const CDataFileReadResult result = frame.fromFile(target, store);
		EXPECT_TRUE(result.ok);
		EXPECT_TRUE(store.empty());
		ASSERT_TRUE(std::filesystem::exists(path("missing.xml")));
		Names reread{L"x"};
		EXPECT_TRUE(frame.fromFile(target, reread).loaded());
		EXPECT_TRUE(reread.empty());
		std::filesystem::remove(path("missing.xml"));
	}
	{
		CDataFileDescription description = describe();
		description.missing = DataFileMissing::FailToOpen;
		const Frame frame = makeFrame(description);
		Names store{L"kept"};
		const CDataFileReadResult result = frame.fromFile(target, store);
		EXPECT_FALSE(result.ok);
		EXPECT_EQ(store, Names{L"kept"});
	}
}

TEST_F(DataFileFrameTest, LoadStateRefusesSavesOverAFileThatWasNotLoaded)
{
	const Frame frame = makeFrame(describe());
	const std::string broken = "<quillmar><group name=\"precious\"></quillmar>";
	writeFile(path("groups.xml"), broken);
	CDataFileLoadState state;
	Names store;
	state.record(frame.fromFile(wpath("groups.xml"), store));
	EXPECT_FALSE(state.mayOverwrite());
	EXPECT_FALSE(frame.toFile(Names{L"new"}, wpath("groups.xml"), state));
	EXPECT_EQ(readFile(path("groups.xml")), broken);

	// Once the file reads, saves go through again.
	writeFile(path("groups.xml"), "<quillmar><group name=\"fixed\"/></quillmar>");
	state.record(frame.fromFile(wpath("groups.xml"), store));
	EXPECT_TRUE(state.mayOverwrite());
	EXPECT_TRUE(frame.toFile(Names{L"new"}, wpath("groups.xml"), state));
	EXPECT_TRUE(frame.fromFile(wpath("groups.xml"), store).loaded());
	EXPECT_EQ(store, Names{L"new"});
}

TEST_F(DataFileFrameTest, GraphWriterWritesASharedRecordOnceAndItReadsBackAsOne)
{
	// One password object stands twice in the history.
	const FormFrame frame(
		describe(DataFileWriterSet::GraphIndented),
		[](soap* ctx, const Forms&, ns1__passwordList& root) {
			ns1__Password* shared = soap_new_ns1__Password(ctx);
			shared->type = ns1__PasswordType__sha512;
			shared->value = L"ABCD";
			root.password = {shared, shared};
			return true;
		},
		[](const ns1__passwordList& root, Forms& forms) {
			forms.push_back(static_cast<int>(root.password.size()));
			forms.push_back(root.password.size() == 2 && root.password[0] == root.password[1] ? 1 : 0);
			return true;
		});
	ASSERT_TRUE(frame.toFile(Forms{}, wpath("history.xml")));
	const std::string text = readFile(path("history.xml"));
	EXPECT_EQ(text.find("value=\"ABCD\""), text.rfind("value=\"ABCD\"")) << text;
	EXPECT_NE(text.find(" ref=\""), std::string::npos) << text;
	Forms read;
	ASSERT_TRUE(frame.fromFile(wpath("history.xml"), read).loaded());
	EXPECT_EQ(read, (Forms{2, 1}));
}

TEST_F(DataFileFrameTest, FileThatDoesNotOpenIsNeverOverwrittenWithDefaults)
{
	// A folder where the file should be: it exists, cannot be read as a
	// document and cannot be copied aside.
	std::filesystem::create_directory(path("groups.xml"));
	CDataFileDescription description = describe();
	description.backupKind = L"groups";
	description.defaultsMessage = L"setting defaults";
	const Frame frame = makeFrame(description);
	Names store{L"default"};
	const CDataFileReadResult result = frame.fromFile(wpath("groups.xml"), store);
	EXPECT_FALSE(result.ok);
	EXPECT_FALSE(result.loaded());
	EXPECT_FALSE(result.safeToSave());
	EXPECT_FALSE(result.defaultsSaved);
	EXPECT_TRUE(std::filesystem::is_directory(path("groups.xml")));
}

TEST_F(DataFileFrameTest, WriterSetsChooseGraphOrTreeNamespaceFormAndIndentation)
{
	struct Case {
		DataFileWriterSet set;
		bool indent;
		soap_mode expected;
	} cases[] = {
		{DataFileWriterSet::GraphDefaultNamespace, false,
			SOAP_ENC_PLAIN | SOAP_C_UTFSTRING | SOAP_XML_GRAPH | SOAP_XML_DEFAULTNS},
		{DataFileWriterSet::TreeDefaultNamespace, true,
			SOAP_ENC_PLAIN | SOAP_C_UTFSTRING | SOAP_XML_TREE | SOAP_XML_DEFAULTNS | SOAP_XML_INDENT},
		{DataFileWriterSet::Graph, false, SOAP_ENC_PLAIN | SOAP_C_UTFSTRING | SOAP_XML_GRAPH},
		{DataFileWriterSet::Graph, true, SOAP_ENC_PLAIN | SOAP_C_UTFSTRING | SOAP_XML_GRAPH | SOAP_XML_INDENT},
		{DataFileWriterSet::GraphIndented, false,
			SOAP_ENC_PLAIN | SOAP_C_UTFSTRING | SOAP_XML_GRAPH | SOAP_XML_INDENT},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(static_cast<int>(c.set));
		EXPECT_EQ(dataFileWriteMode(c.set, c.indent), c.expected);
	}

	// Prefixed and default-namespace documents both read back.
	for (DataFileWriterSet set : {DataFileWriterSet::GraphDefaultNamespace, DataFileWriterSet::Graph}) {
		const Frame frame = makeFrame(describe(set));
		std::ostringstream out;
		ASSERT_TRUE(frame.toStream(Names{L"a", L"b"}, out, false));
		const std::string text = out.str();
		if (set == DataFileWriterSet::Graph)
			EXPECT_NE(text.find("<ns1:group name=\"a\">"), std::string::npos) << text;
		else
			EXPECT_NE(text.find("<group xmlns=\"http://schemas.quillmar.net/common\" name=\"a\">"),
				std::string::npos)
				<< text;
		EXPECT_EQ(text.find('\n', text.find("<quillmar")), std::string::npos) << "not indented: " << text;
		std::istringstream in(text);
		Names back;
		EXPECT_TRUE(frame.fromStream(in, back));
		EXPECT_EQ(back, (Names{L"a", L"b"}));
	}
}

TEST_F(DataFileFrameTest, StringFormsRoundTripAndLeaveTheOutputAloneOnFailure)
{
	const Frame frame = makeFrame(describe(DataFileWriterSet::Graph));
	std::wstring text;
	ASSERT_TRUE(frame.toString(Names{L"東京", L"a&b"}, text));
	EXPECT_NE(text.find(L"name=\"東京\""), std::wstring::npos);
	EXPECT_NE(text.find(L"a&amp;b"), std::wstring::npos);
	Names back;
	ASSERT_TRUE(frame.fromString(text, back));
	EXPECT_EQ(back, (Names{L"東京", L"a&b"}));

	Names kept{L"kept"};
	int error = SOAP_OK;
	EXPECT_FALSE(frame.fromString(L"<quillmar><bogus/></quillmar>", kept, &error));
	EXPECT_EQ(error, SOAP_TAG_MISMATCH);
	EXPECT_EQ(kept, Names{L"kept"});

	// A build that runs out of memory writes nothing and fails.
	const Frame failing(describe(), [](soap*, const Names&, ns1__groupList&) { return false; },
		[](const ns1__groupList&, Names&) { return true; });
	std::wstring untouched = L"old";
	EXPECT_FALSE(failing.toString(Names{L"a"}, untouched));
	EXPECT_EQ(untouched, L"old");
}

TEST_F(DataFileFrameTest, BadEnumerationTextsFailWithTheRuntimeCodesAndLeaveStoreAndFileAlone)
{
	const FormFrame frame = makeFormFrame();
	const std::wstring target = wpath("forms.xml");
	ASSERT_TRUE(frame.toFile(Forms{5, 6}, target));
	Forms store;
	ASSERT_TRUE(frame.fromFile(target, store).loaded());
	ASSERT_EQ(store, (Forms{5, 6}));

	struct Case {
		const char* document;
		int error;
	} cases[] = {
		{"<quillmar><password type=\"\" value=\"00\"/></quillmar>", SOAP_EMPTY},
		{"<quillmar><password type=\"PBKDF2\" value=\"00\"/></quillmar>", SOAP_TYPE},
		{"<quillmar><password type=\"7\" value=\"00\"/></quillmar>", SOAP_TYPE},
		{"<quillmar><password type=\"sha1\" value=\"00\"/><oldPasswords/></quillmar>", SOAP_TAG_MISMATCH},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.document);
		writeFile(path("bad.xml"), c.document);
		Forms kept{1};
		const CDataFileReadResult result = frame.fromFile(wpath("bad.xml"), kept);
		EXPECT_EQ(result.soapError, c.error);
		EXPECT_FALSE(result.loaded());
		EXPECT_EQ(kept, Forms{1});
		EXPECT_EQ(readFile(path("bad.xml")), c.document);
	}
}

TEST_F(DataFileFrameTest, FailuresAreLoggedWithTheFilesPrefixesAndTheRuntimeCode)
{
	logtest::LogCapture capture(L"server", log4cxx::Level::getDebug());
	const Frame frame = makeFrame(describe());
	Names store;
	EXPECT_TRUE(frame.fromFile(wpath("absent.xml"), store).ok);
	EXPECT_EQ(capture.count(L"INFO The groups file does not exist"), 1u);

	writeFile(path("groups.xml"), "<quillmar><bogus/></quillmar>");
	EXPECT_FALSE(frame.fromFile(wpath("groups.xml"), store).ok);
	EXPECT_TRUE(capture.anyStartsWith(L"ERROR Groups serialize XML from stream error: 3 : "));

	std::ostringstream sink;
	sink.setstate(std::ios::badbit);
	EXPECT_FALSE(frame.toStream(Names{L"a"}, sink, false));
	EXPECT_TRUE(capture.anyStartsWith(L"ERROR Groups serialize XML to stream error: "));

	EXPECT_FALSE(frame.toFile(Names{L"a"}, wpath("no-such-folder/groups.xml")));
	EXPECT_TRUE(capture.anyStartsWith(L"ERROR Groups file write error : "));

	// Timed files log the seconds of each save and read at DEBUG.
	CDataFileDescription timed = describe();
	timed.fileWriteTimePrefix = L"Groups serialize to file time:  ";
	timed.fileReadTimePrefix = L"Groups serialize from file time:  ";
	const Frame timedFrame = makeFrame(timed);
	capture.clear();
	ASSERT_TRUE(timedFrame.toFile(Names{L"a"}, wpath("timed.xml")));
	ASSERT_TRUE(timedFrame.fromFile(wpath("timed.xml"), store).loaded());
	EXPECT_TRUE(capture.anyStartsWith(L"DEBUG Groups serialize to file time:  "));
	EXPECT_TRUE(capture.anyStartsWith(L"DEBUG Groups serialize from file time:  "));
	capture.clear();
	ASSERT_TRUE(frame.toFile(Names{L"a"}, wpath("untimed.xml")));
	EXPECT_EQ(capture.size(), 0u) << "a file without a time prefix is not timed";
}

} // namespace
