#pragma once
// CSaveTempFile: one save through a temporary file. It owns the temporary
// file: when the record goes and its temporary path still names a file (the
// save failed before the file took the target's place), that file is deleted.

#include <string>

class CSaveTempFile {
public:
    explicit CSaveTempFile(std::wstring targetPath, std::wstring tempPath = std::wstring());
    ~CSaveTempFile();
    CSaveTempFile(const CSaveTempFile&) = delete;
    CSaveTempFile& operator=(const CSaveTempFile&) = delete;

    // The temporary path when there is one, else the target path.
    const std::wstring& getWritePath() const { return m_tempPath.empty() ? m_targetPath : m_tempPath; }
    const std::wstring& getTargetPath() const { return m_targetPath; }
    const std::wstring& getTempPath() const { return m_tempPath; }
    // Called once the temporary file has become the target.
    void clearTempPath() { m_tempPath.clear(); }

private:
    std::wstring m_targetPath;
    std::wstring m_tempPath;
};
