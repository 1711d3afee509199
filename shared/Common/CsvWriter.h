#pragma once
// CCsvWriter: writes a table in the program's one CSV dialect: every field in
// double quotes with inner double quotes doubled, "," between fields, the
// formula guard on data fields (CsvFormulaGuard.h), a header row first when
// the writer has header names. Files are UTF-8 with a byte-order mark and
// CR LF line ends. Writing does not change the writer, so several threads
// may use one writer at once.

#include "shared/Common/CsvLineProcessor.h"

#include <ostream>
#include <string>
#include <vector>

class CCsvWriter {
public:
    // No header names: no header row.
    explicit CCsvWriter(std::vector<std::wstring> headers);

    // Writes the header row (if any) and every record, each line ended with
    // std::endl. A record without fields writes nothing. Returns whether the
    // stream is still good.
    bool writeCSVLine(std::wostream& out, const CsvTable& table) const;

    // Creates or truncates the file, held exclusively while it is written.
    // False, with one ERROR line on "server" that starts with logPrefix, when
    // it cannot be opened or the last flush or close fails; false without a
    // line when writing itself failed.
    bool writeCSVFile(const std::wstring& path, const CsvTable& table, const std::wstring& logPrefix) const;

private:
    std::vector<std::wstring> m_headers;
};
