#pragma once
// The guard against spreadsheet formulas in CSV files. A field that a
// spreadsheet would take for a formula ("=", "-", "@" or "+" first) is
// written with an apostrophe in front, and the reader takes that apostrophe
// off again.
//
// A value that itself begins with apostrophes followed by a formula
// character ("'=x") gets one more apostrophe when written, and the reader
// takes exactly one off, so every value reads back as it was written.

#include <string>

// One of "=", "-", "@" and "+".
bool isCsvFormulaStart(wchar_t c);

// The value with an apostrophe in front when a spreadsheet would read it as
// a formula (or when it is a guarded form itself: apostrophes, then a
// formula character).
std::wstring escapeCsvFormula(std::wstring value);

// The field without its guard: one leading apostrophe removed when the
// field has at least two characters and the apostrophe is followed by a
// formula character (or by further apostrophes and then one).
std::wstring unescapeCsvFormula(std::wstring field);
