#include "shared/File/SaveTempFile.h"

#include "shared/File/FileAttributes.h"
#include "shared/File/FileSystem.h"

CSaveTempFile::CSaveTempFile(std::wstring targetPath, std::wstring tempPath)
    : m_targetPath(std::move(targetPath)), m_tempPath(std::move(tempPath)) {}

CSaveTempFile::~CSaveTempFile() {
    if (m_tempPath.empty())
        return;
    const DWORD attributes = getFileAttributes(m_tempPath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        deleteFile(m_tempPath);
}
