#pragma once
// The records of a CSV file and the interface through which the readers hand
// each record to its consumer (the account, IP list, guest list, address
// book and security question importers).

#include <string>
#include <vector>

// The character that encloses a field (and, doubled, stands for itself in it).
constexpr wchar_t kCsvQuote = L'"';

// One row: its fields in order. Rows of one table may differ in length.
using CsvRecord = std::vector<std::wstring>;
using CsvTable = std::vector<CsvRecord>;

class CCsvLineProcessor {
public:
    virtual ~CCsvLineProcessor() = default;

    // Called once per data record, in file order. The readers go on
    // whatever it returns.
    virtual bool processLine(const CsvRecord& fields) = 0;
};
