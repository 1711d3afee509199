#include "shared/Common/CsvReader.h"

#include "shared/Common/CharConvert.h"
#include "shared/Common/CsvFileStream.h"
#include "shared/Common/CsvFormulaGuard.h"

namespace {

constexpr wchar_t kComma = L',';

bool isLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }

void finishField(std::wstring& field, std::vector<std::wstring>& fields) {
    fields.push_back(unescapeCsvFormula(std::move(field)));
    field.clear();
}

// Reads one line of bytes without its end (LF, CR or CR LF). False when the
// stream ends, or fails, before a character was read.
bool readLine(std::istream& in, std::string& line) {
    line.clear();
    bool readAny = false;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            return readAny;
        readAny = true;
        if (c == '\n')
            return true;
        if (c == '\r') {
            if (in.peek() == '\n')
                in.get();
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

} // namespace

void splitCsvLine(const std::wstring& line, std::vector<std::wstring>& fields) {
    fields.clear();
    std::wstring field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size() && line[i] != L'\0'; ++i) {
        const wchar_t c = line[i];
        if (quoted) {
            if (c != kCsvQuote)
                field.push_back(c);
            else if (i + 1 < line.size() && line[i + 1] == kCsvQuote)
                field.push_back(line[++i]);
            else
                quoted = false;
        } else if (c == kCsvQuote) {
            if (field.empty())
                quoted = true;
            else
                field.push_back(c);
        } else if (c == kComma) {
            finishField(field, fields);
        } else if (isLineEnd(c)) {
            break;
        } else {
            field.push_back(c);
        }
    }
    finishField(field, fields);
}

bool readCsvStream(std::istream& in, CCsvLineProcessor& processor, bool firstLineIsHeader) {
    std::string line;
    bool skipLine = firstLineIsHeader;
    while (readLine(in, line)) {
        if (skipLine) {
            skipLine = false;
            continue;
        }
        std::vector<std::wstring> fields;
        splitCsvLine(convert::MbToWide(line, CP_UTF8), fields);
        processor.processLine(fields);
    }
    return in.eof() && !in.bad();
}

bool readCsvFile(const std::wstring& path, CCsvLineProcessor* processor) {
    if (processor == nullptr)
        return false;
    platform::UniqueFd fd = csvfile::openForReading(path, csvfile::Sharing::Exclusive);
    if (!fd)
        return false;
    csvfile::ReadBuf buffer(std::move(fd));
    std::istream in(&buffer);
    return readCsvStream(in, *processor, true);
}

bool readCsvHeaderLine(const std::wstring& path, std::wstring& line, std::vector<std::wstring>& fields) {
    line.clear();
    platform::UniqueFd fd = csvfile::openForReading(path, csvfile::Sharing::SharedRead);
    if (!fd)
        return false;
    csvfile::ReadBuf buffer(std::move(fd));
    std::istream in(&buffer);
    std::string bytes;
    if (!readLine(in, bytes))
        return false;
    line = convert::MbToWide(bytes, CP_UTF8);
    splitCsvLine(line, fields);
    return true;
}

void parseCsvText(const std::wstring& text, CsvTable& table) {
    table.clear();
    CsvRecord record;
    std::wstring field;
    bool quoted = false;
    bool afterLineEnd = false;
    for (const wchar_t c : text) {
        const bool lineEnd = !quoted && isLineEnd(c);
        if (c == kCsvQuote) {
            quoted = !quoted;
        } else if (c == kComma && !quoted) {
            finishField(field, record);
        } else if (lineEnd) {
            if (!afterLineEnd) {
                finishField(field, record);
                table.push_back(std::move(record));
                record.clear();
            }
        } else {
            field.push_back(c);
        }
        afterLineEnd = lineEnd;
    }
    if (!field.empty())
        finishField(field, record);
    if (!record.empty())
        table.push_back(std::move(record));
}
