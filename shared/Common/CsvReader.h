#pragma once
// The CSV readers of the program's dialect (see CsvWriter.h). Lines end at
// LF, CR or CR LF and are decoded from UTF-8; a byte-order mark is kept (as
// U+FEFF at the start of the first field). A quoted field ends with its
// line. Malformed input never fails a read: what could be read is kept.

#include "shared/Common/CsvLineProcessor.h"

#include <istream>
#include <string>
#include <vector>

// Splits one line (without its line end) into fields, clearing the list
// first. A doubled quote inside quotes is one quote; a quote in a field that
// has already begun is literal; text after a closing quote belongs to the
// same field; a CR, LF or NUL ends the line. Each field loses its formula
// guard. A line always gives at least one field.
void splitCsvLine(const std::wstring& line, std::vector<std::wstring>& fields);

// Hands every line of the stream, split, to the processor, skipping the
// first line when it is a header. True when the stream was read to its end,
// false when a read error stopped it (after every line read before it was
// handed over).
bool readCsvStream(std::istream& in, CCsvLineProcessor& processor, bool firstLineIsHeader);

// readCsvStream over a file held exclusively while it is read, its first
// line taken as a header. False for a null processor or a file that cannot
// be opened.
bool readCsvFile(const std::wstring& path, CCsvLineProcessor* processor);

// The first line of the file (decoded, line cleared first) and its fields.
// False when the file cannot be opened or is empty.
bool readCsvHeaderLine(const std::wstring& path, std::wstring& line, std::vector<std::wstring>& fields);

// A simpler whole-text reader, clearing the table first: a quote toggles
// quoting and is dropped (no doubled-quote escape), so quoted fields may
// hold commas and line ends; blank lines and CR LF add no records.
void parseCsvText(const std::wstring& text, CsvTable& table);
