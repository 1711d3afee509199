#pragma once
// The result of opening a data file for reading. Callers count every value
// below LoadFailed as success.

namespace xmlSerializer {

enum XmlOpenResult : int {
    Success = 0,
    FileNotFound = 3, // no file at the path; whatever the caller holds is unchanged
    LoadFailed = 4,   // the file cannot be opened or parsed, or its content read
    Exception = 5,    // the XML engine failed before the file could be judged
};

} // namespace xmlSerializer
