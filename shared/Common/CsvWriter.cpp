#include "shared/Common/CsvWriter.h"

#include "shared/Common/CsvFileStream.h"
#include "shared/Common/CsvFormulaGuard.h"
#include "shared/Common/ErrnoText.h"
#include "shared/Common/StringUtil.h"
#include "shared/Common/xlogger.h"

#include <cerrno>

namespace {

constexpr std::wstring_view kSeparator = L",";

// Header cells are quoted as they are: no doubling, no guard.
std::wstring headerCell(const std::wstring& name) { return kCsvQuote + name + kCsvQuote; }

std::wstring dataCell(const std::wstring& value) {
    std::wstring cell = value;
    replaceAll(cell, L"\"", L"\"\"");
    return kCsvQuote + escapeCsvFormula(std::move(cell)) + kCsvQuote;
}

void writeRow(std::wostream& out, const std::vector<std::wstring>& cells) {
    out << joinStrings(cells, kSeparator) << std::endl;
}

} // namespace

CCsvWriter::CCsvWriter(std::vector<std::wstring> headers) : m_headers(std::move(headers)) {}

bool CCsvWriter::writeCSVLine(std::wostream& out, const CsvTable& table) const {
    if (!m_headers.empty()) {
        std::vector<std::wstring> cells;
        cells.reserve(m_headers.size());
        for (const auto& name : m_headers)
            cells.push_back(headerCell(name));
        writeRow(out, cells);
    }
    for (const auto& record : table) {
        if (record.empty())
            continue;
        std::vector<std::wstring> cells;
        cells.reserve(record.size());
        for (const auto& value : record)
            cells.push_back(dataCell(value));
        writeRow(out, cells);
    }
    return out.good();
}

bool CCsvWriter::writeCSVFile(const std::wstring& path, const CsvTable& table, const std::wstring& logPrefix) const {
    const log4cxx::LoggerPtr log = log4cxx::XLogger::getLogger(L"server");
    platform::UniqueFd fd = csvfile::openForWriting(path);
    if (!fd) {
        std::wstring reason;
        errnoText(reason, errno);
        XLOG_ERROR(log, logPrefix << L"Unable to open CSV file for writing: " << reason);
        return false;
    }
    csvfile::Utf8WriteBuf buffer(std::move(fd));
    std::wostream out(&buffer);
    const bool written = writeCSVLine(out, table);
    const bool closed = buffer.close();
    if (!written)
        return false;
    if (!closed) {
        XLOG_ERROR(log, logPrefix << L"The file did not end in a good state: " << path);
        return false;
    }
    return true;
}
