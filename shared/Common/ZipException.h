#pragma once
// What a zip archive operation throws when the archive itself fails: its
// data are corrupt, the password is wrong, or the archive cannot be written.

#include <exception>
#include <string>

class CZipException : public std::exception {
public:
    // cause: libzip's error code (ZIP_ER_*); fileName: the archive's path.
    CZipException(int cause, std::wstring description, std::wstring fileName);

    int GetCause() const { return m_cause; }
    const std::wstring& GetErrorDescription() const { return m_description; }
    const std::wstring& GetFileName() const { return m_fileName; }
    const char* what() const noexcept override { return m_narrowDescription.c_str(); }

private:
    int m_cause;
    std::wstring m_description;
    std::wstring m_fileName;
    std::string m_narrowDescription;
};
