#include "shared/Common/CsvFormulaGuard.h"
#include "shared/Common/CsvReader.h"
#include "shared/Common/CsvWriter.h"

#include "shared/Common/CharConvert.h"
#include "tests/shared/Common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logmanager.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Collects every record a reader hands over.
class Collector : public CCsvLineProcessor {
public:
    bool processLine(const CsvRecord& fields) override {
        records.push_back(fields);
        return false; // the readers go on whatever this says
    }
    CsvTable records;
};

std::string utf8(const std::wstring& text) { return convert::WideToUtf8(text); }

CsvRecord split(const std::wstring& line) {
    CsvRecord fields{L"left over"};
    splitCsvLine(line, fields);
    return fields;
}

// Runs a Python program with the path as its argument and returns what it prints.
std::string runPython(const std::string& program, const std::string& path) {
    const std::string command = "python3 -c '" + program + "' '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("popen failed");
    std::string output;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    if (::pclose(pipe) != 0)
        throw std::runtime_error("python failed: " + output);
    return output;
}

// ------------------------------------------------------------- formula guard

TEST(CsvFormulaGuard, WritingGuardsFormulaStartsAndReadingTakesTheGuardOff) {
    struct Case {
        std::wstring value, written;
    };
    const Case cases[] = {
        {L"=SUM(A1:A2)", L"'=SUM(A1:A2)"},
        {L"-42", L"'-42"},
        {L"@cmd", L"'@cmd"},
        {L"+1 555", L"'+1 555"},
        {L"plain", L"plain"},
        {L"", L""},
        {L"a=b", L"a=b"},
        {L"'", L"'"},
        {L"'a", L"'a"},
        {L"''", L"''"},
        // A value that looks guarded itself gets one more apostrophe, so it
        // reads back unchanged.
        {L"'=x", L"''=x"},
        {L"''-1", L"'''-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeCsvFormula(c.value), c.written) << utf8(c.value);
        EXPECT_EQ(unescapeCsvFormula(c.written), c.value) << utf8(c.value);
    }
    EXPECT_TRUE(isCsvFormulaStart(L'='));
    EXPECT_TRUE(isCsvFormulaStart(L'+'));
    EXPECT_FALSE(isCsvFormulaStart(L'\''));
    EXPECT_FALSE(isCsvFormulaStart(L'#'));
    // What another program guarded reads back without the apostrophe.
    EXPECT_EQ(unescapeCsvFormula(L"'=1"), L"=1");
    EXPECT_EQ(unescapeCsvFormula(L"'x"), L"'x");
}

// ------------------------------------------------------------------- writer

TEST(CsvWriter, WritesQuotedDoubledGuardedFieldsAfterTheHeader) {
    const CCsvWriter writer({L"Name", L"Say \"hi\"", L"=Total"});
    std::wostringstream out;
    const CsvTable table{
        {L"alice", L"she said \"yes\"", L"-12"},
        {},
        {L"a,b", L"", L"@x"},
        {L"only"},
    };
    ASSERT_TRUE(writer.writeCSVLine(out, table));
    EXPECT_EQ(out.str(), L"\"Name\",\"Say \"hi\"\",\"=Total\"\n"
                         L"\"alice\",\"she said \"\"yes\"\"\",\"'-12\"\n"
                         L"\"a,b\",\"\",\"'@x\"\n"
                         L"\"only\"\n");
}

TEST(CsvWriter, NoHeadersAndEmptyRecordsWriteNothing) {
    const CCsvWriter writer({});
    std::wostringstream out;
    ASSERT_TRUE(writer.writeCSVLine(out, {{}, {}}));
    EXPECT_EQ(out.str(), L"");
}

TEST(CsvWriter, ReportsABadStream) {
    const CCsvWriter writer({L"h"});
    std::wostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(writer.writeCSVLine(out, {{L"x"}}));
}

TEST(CsvWriter, FileStartsWithBomAndEndsLinesWithCrLf) {
    logtest::TempDir dir;
    const auto path = dir.path() / "out.csv";
    const CCsvWriter writer({L"Name", L"City"});
    ASSERT_TRUE(writer.writeCSVFile(path.wstring(), {{L"J\u00fcrgen", L"K\u00f6ln"}, {L"\U0001F600", L"-5"}}, L""));
    EXPECT_EQ(logtest::readFile(path), "\xEF\xBB\xBF\"Name\",\"City\"\r\n"
                                       "\"J\xC3\xBCrgen\",\"K\xC3\xB6ln\"\r\n"
                                       "\"\xF0\x9F\x98\x80\",\"'-5\"\r\n");

    // Writing again truncates; an empty table without headers leaves the mark.
    ASSERT_TRUE(CCsvWriter({}).writeCSVFile(path.wstring(), {}, L""));
    EXPECT_EQ(logtest::readFile(path), "\xEF\xBB\xBF");
}

TEST(CsvWriter, LargeTablesAreWrittenWhole) {
    logtest::TempDir dir;
    const auto path = dir.path() / "big.csv";
    CsvTable table;
    for (int i = 0; i < 5000; ++i)
        table.push_back({std::to_wstring(i), std::wstring(static_cast<std::size_t>(i % 97), L'\u00e9')});
    ASSERT_TRUE(CCsvWriter({L"n", L"text"}).writeCSVFile(path.wstring(), table, L""));
    Collector collector;
    ASSERT_TRUE(readCsvFile(path.wstring(), &collector));
    EXPECT_EQ(collector.records, table);
}

class CsvWriterLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log4cxx::LogManager::resetConfiguration();
        m_appender = std::make_shared<logtest::CapturingAppender>();
        log4cxx::Logger::getRootLogger()->addAppender(m_appender);
    }
    void TearDown() override { log4cxx::LogManager::resetConfiguration(); }

    std::vector<std::wstring> messages() const {
        std::vector<std::wstring> result;
        for (const auto& event : m_appender->events()) {
            std::wstring text;
            log4cxx::helpers::Transcoder::encode(event->getMessage(), text);
            EXPECT_EQ(event->getLoggerName(), LOG4CXX_STR("server"));
            result.push_back(text);
        }
        return result;
    }

    std::shared_ptr<logtest::CapturingAppender> m_appender;
};

TEST_F(CsvWriterLogTest, AFileThatCannotBeOpenedIsLoggedWithTheCallersText) {
    logtest::TempDir dir;
    const auto path = dir.path() / "missing" / "out.csv";
    EXPECT_FALSE(CCsvWriter({L"h"}).writeCSVFile(path.wstring(), {{L"x"}}, L"Export: "));
    const auto logged = messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], L"Export: Unable to open CSV file for writing: No such file or directory");
}

TEST_F(CsvWriterLogTest, AFileHeldByAnotherWriterIsNotOpenedNorTruncated) {
    logtest::TempDir dir;
    const auto path = dir.path() / "held.csv";
    logtest::writeFile(path, "content");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(CCsvWriter({L"h"}).writeCSVFile(path.wstring(), {{L"x"}}, L""));
    ::close(holder);
    EXPECT_EQ(logtest::readFile(path), "content");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(CCsvWriter({L"h"}).writeCSVFile(path.wstring(), {{L"x"}}, L""));
}

TEST_F(CsvWriterLogTest, AFailedFinalWriteIsLoggedWithThePath) {
    // Writes to /dev/full fail with ENOSPC once the buffer is flushed.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // Nothing to write but the byte-order mark: the flush at the close fails.
    EXPECT_FALSE(CCsvWriter({}).writeCSVFile(L"/dev/full", {}, L"Report: "));
    auto logged = messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], L"Report: The file did not end in a good state: /dev/full");

    // A line end flushes each line, so a failing line makes writing fail:
    // false without a further line.
    EXPECT_FALSE(CCsvWriter({}).writeCSVFile(L"/dev/full", {{L"x"}}, L"Report: "));
    EXPECT_EQ(messages().size(), 1u);
}

// ------------------------------------------------------------------ reading

TEST(CsvReader, SplitsLinesByTheDialect) {
    struct Case {
        std::wstring line;
        CsvRecord fields;
    };
    const Case cases[] = {
        {L"a,b,c", {L"a", L"b", L"c"}},
        {L"\"a,b\",c", {L"a,b", L"c"}},
        {L"\"say \"\"hi\"\"\",x", {L"say \"hi\"", L"x"}},
        {L"\"abc\"def,g", {L"abcdef", L"g"}},            // text after the closing quote
        {L"ab\"c\",d", {L"ab\"c\"", L"d"}},              // a quote inside a begun field is literal
        {L"", {L""}},                                    // an empty line is one empty field
        {L"a,", {L"a", L""}},                            // a last comma gives an empty field
        {L",", {L"", L""}},
        {L"\"unbalanced,still one", {L"unbalanced,still one"}},
        {L"a,b\r\nc,d", {L"a", L"b"}},                   // a line end ends the record
        {L"a,b\rc", {L"a", L"b"}},
        {std::wstring(L"a,b\0c,d", 7), {L"a", L"b"}},    // as does a NUL
        {L"\"'=1\",'-2,'x,'", {L"=1", L"-2", L"'x", L"'"}},
        {L"\"\",\"\"", {L"", L""}},
        {L"\"\"\"\"", {L"\""}},
        {L"\uFEFF\"Name\",x", {L"\uFEFF\"Name\"", L"x"}}, // a BOM is kept, the quote is then literal
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.line), c.fields) << utf8(c.line);
}

TEST(CsvReader, StreamHandsOverEveryLineWithEveryLineEnd) {
    std::istringstream in("header,x\r\na,1\nb,2\rc,3\r\n\r\nlast");
    Collector collector;
    EXPECT_TRUE(readCsvStream(in, collector, true));
    const CsvTable expected{{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}, {L""}, {L"last"}};
    EXPECT_EQ(collector.records, expected);

    std::istringstream again("h\r\nx\r\n");
    Collector all;
    EXPECT_TRUE(readCsvStream(again, all, false));
    EXPECT_EQ(all.records, (CsvTable{{L"h"}, {L"x"}}));
}

TEST(CsvReader, HeaderOnlyAndEmptyStreams) {
    std::istringstream headerOnly("\"Name\",\"Mail\"\r\n");
    Collector none;
    EXPECT_TRUE(readCsvStream(headerOnly, none, true));
    EXPECT_TRUE(none.records.empty());

    std::istringstream empty("");
    EXPECT_TRUE(readCsvStream(empty, none, false));
    EXPECT_TRUE(none.records.empty());
}

TEST(CsvReader, StreamDecodesUtf8) {
    std::istringstream in("J\xC3\xBCrgen,\xE2\x82\xAC\n");
    Collector collector;
    ASSERT_TRUE(readCsvStream(in, collector, false));
    EXPECT_EQ(collector.records, (CsvTable{{L"J\u00fcrgen", L"\u20ac"}}));
}

// A buffer that gives some text and then fails.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(std::string text) : m_text(std::move(text)) {
        setg(m_text.data(), m_text.data(), m_text.data() + m_text.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("device error"); }

private:
    std::string m_text;
};

TEST(CsvReader, ReadErrorReturnsFalseAfterHandingOverWhatWasRead) {
    FailingBuf buffer("h\na,1\nb,2\n");
    std::istream in(&buffer);
    Collector collector;
    EXPECT_FALSE(readCsvStream(in, collector, true));
    EXPECT_EQ(collector.records, (CsvTable{{L"a", L"1"}, {L"b", L"2"}}));
}

TEST(CsvReader, FileReaderSkipsTheHeader) {
    logtest::TempDir dir;
    const auto path = dir.path() / "in.csv";
    logtest::writeFile(path, "\xEF\xBB\xBF\"Name\",\"Mail\"\r\n\"bob\",\"b@x\"\r\n\"'+7\",\"\"\r\n");
    Collector collector;
    ASSERT_TRUE(readCsvFile(path.wstring(), &collector));
    EXPECT_EQ(collector.records, (CsvTable{{L"bob", L"b@x"}, {L"+7", L""}}));

    EXPECT_FALSE(readCsvFile(path.wstring(), nullptr));
    EXPECT_FALSE(readCsvFile((dir.path() / "none.csv").wstring(), &collector));
    // A folder opens but cannot be read.
    EXPECT_FALSE(readCsvFile(dir.path().wstring(), &collector));
}

TEST(CsvReader, HeaderLineKeepsTheByteOrderMark) {
    logtest::TempDir dir;
    const auto path = dir.path() / "in.csv";
    logtest::writeFile(path, "\xEF\xBB\xBFName,Mail\r\nbob,b@x\r\n");
    std::wstring line = L"old";
    std::vector<std::wstring> fields;
    ASSERT_TRUE(readCsvHeaderLine(path.wstring(), line, fields));
    EXPECT_EQ(line, L"\uFEFFName,Mail");
    EXPECT_EQ(fields, (std::vector<std::wstring>{L"\uFEFFName", L"Mail"}));

    const auto empty = dir.path() / "empty.csv";
    logtest::writeFile(empty, "");
    EXPECT_FALSE(readCsvHeaderLine(empty.wstring(), line, fields));
    EXPECT_TRUE(line.empty());
    EXPECT_FALSE(readCsvHeaderLine((dir.path() / "none.csv").wstring(), line, fields));
}

TEST(CsvReader, ParseTextAllowsQuotedLineEndsAndSkipsBlankLines) {
    struct Case {
        std::wstring text;
        CsvTable table;
    };
    const Case cases[] = {
        {L"a,b\r\nc,d\r\n", {{L"a", L"b"}, {L"c", L"d"}}},
        {L"a,b\n\n\nc", {{L"a", L"b"}, {L"c"}}},
        {L"\"multi\r\nline\",x\ny", {{L"multi\r\nline", L"x"}, {L"y"}}},
        {L"\"a,b\",'=c", {{L"a,b", L"=c"}}},
        {L"\ra", {{L""}, {L"a"}}},
        {L"say \"\"hi\"\"", {{L"say hi"}}},   // no doubled-quote escape here
        {L"a,", {{L"a"}}},                     // an empty last field is dropped at the end
        {L"", {}},
    };
    for (const auto& c : cases) {
        CsvTable table{{L"left over"}};
        parseCsvText(c.text, table);
        EXPECT_EQ(table, c.table) << utf8(c.text);
    }
}

// ---------------------------------------------------- other programs' CSV

const CsvTable kAwkwardTable{
    {L"plain", L"with,comma", L"with \"quotes\""},
    {L"=1+2", L"-3", L"@home"},
    {L"+49 30", L"'=kept", L""},
    {L"\u00e9t\u00e9", L"\u65e5\u672c", L"\U0001F600"},
};

TEST(CsvInterop, PythonReadsWhatTheWriterWrites) {
    logtest::TempDir dir;
    const auto path = dir.path() / "for-python.csv";
    ASSERT_TRUE(CCsvWriter({L"A", L"B", L"C"}).writeCSVFile(path.wstring(), kAwkwardTable, L""));

    // Python's reader sees the guard apostrophes; everything else exactly.
    const std::string program =
        "import csv, json, sys\n"
        "with open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\") as f:\n"
        "    print(json.dumps(list(csv.reader(f)), ensure_ascii=True))\n";
    const std::string output = runPython(program, path.string());
    const std::string expected =
        "[[\"A\", \"B\", \"C\"], "
        "[\"plain\", \"with,comma\", \"with \\\"quotes\\\"\"], "
        "[\"'=1+2\", \"'-3\", \"'@home\"], "
        "[\"'+49 30\", \"''=kept\", \"\"], "
        "[\"\\u00e9t\\u00e9\", \"\\u65e5\\u672c\", \"\\ud83d\\ude00\"]]\n";
    EXPECT_EQ(output, expected);
}

TEST(CsvInterop, PythonWrittenCsvReadsBackWithTheGuardTakenOff) {
    logtest::TempDir dir;
    const auto path = dir.path() / "from-python.csv";
    // Python quotes every field, doubles quotes, guards formula starts and
    // writes CR LF with a BOM, like the program's own writer.
    const std::string program =
        "import csv, sys\n"
        "rows = [[\"A\", \"B\", \"C\"],\n"
        "        [\"plain\", \"with,comma\", \"with \\\"quotes\\\"\"],\n"
        "        [\"=1+2\", \"-3\", \"@home\"],\n"
        "        [\"+49 30\", \"\\x27=kept\", \"\"],\n"
        "        [\"\\u00e9t\\u00e9\", \"\\u65e5\\u672c\", \"\\U0001F600\"]]\n"
        "def guard(v):\n"
        "    return \"\\x27\" + v if v.lstrip(\"\\x27\")[:1] in (\"=\", \"-\", \"@\", \"+\") and v.lstrip(\"\\x27\") else v\n"
        "with open(sys.argv[1], \"w\", encoding=\"utf-8-sig\", newline=\"\") as f:\n"
        "    w = csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator=\"\\r\\n\")\n"
        "    w.writerow(rows[0])\n"
        "    for r in rows[1:]:\n"
        "        w.writerow([guard(v) for v in r])\n";
    runPython(program, path.string());

    Collector collector;
    ASSERT_TRUE(readCsvFile(path.wstring(), &collector));
    EXPECT_EQ(collector.records, kAwkwardTable);

    // And the program's writer produces the very same bytes.
    const auto ours = dir.path() / "ours.csv";
    ASSERT_TRUE(CCsvWriter({L"A", L"B", L"C"}).writeCSVFile(ours.wstring(), kAwkwardTable, L""));
    EXPECT_EQ(logtest::readFile(ours), logtest::readFile(path));
}

TEST(CsvInterop, PythonMinimalQuotingReadsToo) {
    logtest::TempDir dir;
    const auto path = dir.path() / "minimal.csv";
    const std::string program =
        "import csv, sys\n"
        "with open(sys.argv[1], \"w\", encoding=\"utf-8\", newline=\"\") as f:\n"
        "    w = csv.writer(f)\n"
        "    w.writerows([[\"h1\", \"h2\"], [\"a\", \"b,c\"], [\"\", \"say \\\"x\\\"\"], [\"1.5\", \"\"]])\n";
    runPython(program, path.string());
    Collector collector;
    ASSERT_TRUE(readCsvFile(path.wstring(), &collector));
    EXPECT_EQ(collector.records, (CsvTable{{L"a", L"b,c"}, {L"", L"say \"x\""}, {L"1.5", L""}}));
}

// A line end inside a field: other readers keep the field whole (the writer
// writes it as CR LF, as every line end in a file); the program's line
// readers end the record at the line end, and only parseCsvText keeps
// quoted line ends.
TEST(CsvInterop, LineEndsInsideFields) {
    logtest::TempDir dir;
    const auto path = dir.path() / "multiline.csv";
    ASSERT_TRUE(CCsvWriter({L"note", L"n"}).writeCSVFile(path.wstring(), {{L"two\nlines", L"1"}}, L""));
    const std::string program =
        "import csv, json, sys\n"
        "with open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\") as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n";
    EXPECT_EQ(runPython(program, path.string()), "[[\"note\", \"n\"], [\"two\\r\\nlines\", \"1\"]]\n");

    Collector collector;
    ASSERT_TRUE(readCsvFile(path.wstring(), &collector));
    EXPECT_EQ(collector.records, (CsvTable{{L"two"}, {L"lines\"", L"1"}}));

    CsvTable table;
    parseCsvText(L"\"two\r\nlines\",\"1\"\r\n", table);
    EXPECT_EQ(table, (CsvTable{{L"two\r\nlines", L"1"}}));
}

} // namespace
